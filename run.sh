#!/usr/bin/env bash
# Builds the viewer and starts it. Usage: ./run.sh
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)" --target DICOMViewer
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the viewer under a virtual X server (xvfb-run)."
  echo "To see it, run it on a desktop, or e.g.: xvfb-run -a -s '-screen 0 1280x1024x24' build/viewer/DICOMViewer"
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build/viewer/DICOMViewer
fi
exec build/viewer/DICOMViewer
