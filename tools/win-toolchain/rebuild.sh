#!/bin/sh
# Rebuilds qtbase with Direct2D / DirectWrite 3 and installs it over a copy of an existing prefix
# (the project's previous archive, BASE_ARCHIVE), whose other libraries (Qt SVG, QCoro, QtKeychain,
# rlottie, qrcodegen, zlib, nlohmann json) were built against the same Qt 6.4.2 and stay as they are.
# Run as root on Debian 12 (amd64); the result is $WORK/quorvel-win64-toolchain.tar.zst.
#   BASE_ARCHIVE=/path/to/quorvel-win64-toolchain.tar.zst tools/win-toolchain/rebuild.sh
set -e
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=${WORK:-/var/tmp/quorvel-win}
export WORK
BASE_ARCHIVE=${BASE_ARCHIVE:?the archive whose prefix the new qtbase is installed over}
mkdir -p "$WORK"
rm -rf "$WORK/qt6-mingw"
zstd -dc "$BASE_ARCHIVE" | tar -x -C "$WORK"
test -f "$WORK/qt6-mingw/lib/cmake/Qt6/qt.toolchain.cmake"
QTBASE_ONLY_GUI=1 "$HERE/build-qtbase.sh"
"$HERE/finalize-prefix.sh"
tar -C "$WORK" --sort=name --owner=0 --group=0 --numeric-owner -cf - qt6-mingw \
  | zstd -19 -T2 > "$WORK/quorvel-win64-toolchain.tar.zst"
