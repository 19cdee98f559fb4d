#!/usr/bin/env bash
# Builds the Debian packages from a built tree with CPack, checks what they hold and what they
# depend on, unpacks them into a temporary root and runs dicomtool from there on a sample.
# Usage: packaging/check-deb.sh [BUILD_DIR]   (default build; configured and built already)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-deb: $*" >&2; exit 1; }

# Debian's paths (/usr, the multiarch library folder); nothing is rebuilt for it.
cmake -S . -B "$build" -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j2 >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
rm -rf "$build/packages"
(cd "$build" && cpack -G DEB -B "$build/packages" >/dev/null)
arch=$(dpkg --print-architecture)
deb="$build/packages/dicomviewer_${version}_${arch}.deb"
dev="$build/packages/dicomviewer-dev_${version}_${arch}.deb"
[ -f "$deb" ] && [ -f "$dev" ] || fail "expected $(basename "$deb") and $(basename "$dev"), got: $(ls "$build/packages")"

# Contents.
has() {  # has PACKAGE PATH...
  local package=$1 listing
  shift
  listing=$(dpkg-deb -c "$package" | awk '{print $6}')
  for path in "$@"; do
    grep -qx "./$path" <<<"$listing" || fail "$(basename "$package") lacks $path"
  done
}
has "$deb" usr/bin/DICOMViewer usr/bin/dicomtool \
  usr/share/applications/dicomviewer.desktop usr/share/mime/packages/dicomviewer-mime.xml \
  usr/share/icons/hicolor/scalable/apps/dicomviewer.svg \
  usr/share/man/man1/DICOMViewer.1 usr/share/man/man1/dicomtool.1
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
has "$dev" usr/include/dicomviewer/decoder/DICOMDecoder.h usr/include/dicomviewer/codecs/DICOMCodecs.h \
  usr/include/dicomviewer/decoder/CharacterSets.h usr/include/dicomviewer/charset/DICOMCharset.h \
  "usr/lib/$multiarch/libdicomdecoder.a" "usr/lib/$multiarch/libdicomcodecs.a" \
  "usr/lib/$multiarch/libdicomcharset.a" "usr/lib/$multiarch/pkgconfig/dicomcharset.pc" \
  "usr/lib/$multiarch/cmake/DICOMDecoder/DICOMDecoderConfig.cmake" \
  "usr/lib/$multiarch/cmake/DICOMDecoder/DICOMDecoderConfigVersion.cmake" \
  "usr/lib/$multiarch/pkgconfig/dicomdecoder.pc" "usr/lib/$multiarch/pkgconfig/dicomcodecs.pc"

# Control fields: the version, dependencies computed by dpkg-shlibdeps (Qt, the C++ library, ICU),
# and the fonts recommended for text in other scripts.
info=$(dpkg-deb -I "$deb")
grep -q "^ Version: $version$" <<<"$info" || fail "no Version: $version in $(basename "$deb")"
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 'libicu[0-9][0-9]*'; do
  grep -q "\b$library\b" <<<"$depends" || fail "Depends lacks $library: $depends"
done
recommends=$(sed -n 's/^ Recommends: //p' <<<"$info")
for font in fonts-ipafont-gothic fonts-wqy-microhei fonts-dejavu-core; do
  grep -q "\b$font\b" <<<"$recommends" || fail "Recommends lacks $font: $recommends"
done
# (Read whole first: grep -q would end the pipe early, and pipefail would count dpkg-deb's SIGPIPE.)
dev_info=$(dpkg-deb -I "$dev")
grep -q "^ Package: dicomviewer-dev$" <<<"$dev_info" || fail "dev package misnamed"
grep -q "^ Depends: .*\blibicu-dev\b" <<<"$dev_info" || fail "dev package does not depend on libicu-dev"

# The desktop files as the desktop's tools read them.
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate packaging/dicomviewer.desktop
fi
if command -v xmllint >/dev/null; then
  xmllint --noout packaging/dicomviewer-mime.xml packaging/dicomviewer.svg
fi

# Unpacked into a temporary root, the programs run from there with the system's Qt.
dpkg -x "$deb" "$work/root"
tool="$work/root/usr/bin/dicomtool"
sample=tests/data/mr_64_16bit_explicit_le.dcm
[ "$("$tool" --version)" = "dicomtool $version" ] || fail "dicomtool --version: $("$tool" --version)"
[ "$("$work/root/usr/bin/DICOMViewer" --version)" = "DICOMViewer $version" ] ||
  fail "DICOMViewer --version: $("$work/root/usr/bin/DICOMViewer" --version)"
cmp <("$tool" "$sample") <("$build/tools/dicomtool" "$sample") || fail "unpacked dicomtool prints other lines"
"$tool" --png "$work/frame.png" "$sample"
[ "$(head -c 8 "$work/frame.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "no PNG written"
echo "Debian packages checked: $(basename "$deb"), $(basename "$dev") (Depends: $depends)"
