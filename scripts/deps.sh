#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the viewer need (only what is missing).
#   scripts/deps.sh          what the build, the tests and the viewer need
#   scripts/deps.sh --bench  also DCMTK and GDCM, the peers of the benchmark (bench/run.sh),
#                            with their programs that compress its inputs (dcmcjpeg, dcmcjpls,
#                            dcmcrle, gdcmconv), and hyperfine for bench/tool_vs_dcm2pnm.sh
set -euo pipefail
packages=(build-essential cmake g++ clang-14 libclang-rt-14-dev googletest libgtest-dev
          libbenchmark-dev clang-format qt6-base-dev libgl-dev xvfb xauth fonts-liberation
          fonts-dejavu-core zlib1g-dev libjpeg62-turbo-dev libpng-dev libcharls-dev libopenjp2-7-dev
          libopenjph-dev libicu-dev)
# Glyphs for text in the files' own scripts: Japanese (IPA Gothic), Chinese and Korean (WenQuanYi
# Micro Hei), Arabic, Hebrew, Greek and Cyrillic (DejaVu Sans, above); the package recommends them.
packages+=(fonts-ipafont-gothic fonts-wqy-microhei)
# Packaging: dpkg-shlibdeps, pkg-config for the installed-tree check, the desktop files' checks.
packages+=(dpkg-dev pkgconf desktop-file-utils libxml2-utils)
if [ "${1:-}" = "--bench" ]; then
  packages+=(libdcmtk-dev libgdcm-dev dcmtk libgdcm-tools hyperfine)
fi
missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
