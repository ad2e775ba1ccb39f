#!/usr/bin/env bash
# Cross-builds the Windows executables: the app (build-win/bin/quorvel.exe),
# the tests and the stand-in core (build-win/simcore), all statically linked,
# with MinGW-w64 against the static Qt 6.4 prefix of the project's toolchain
# archive. Installs what is missing (the cross compilers and Wine) and unpacks
# the toolchain into build-win/toolchain when it is not there yet.
#
#   scripts/build-windows.sh [target...]     (default: everything)
#   scripts/build-windows.sh --find-toolchain (prints the archive's path)
#
# The archive is the file named by QV_WIN_TOOLCHAIN, or else the project's own
# tools/win-toolchain/quorvel-win64-toolchain.tar.zst (see TOOLCHAIN.md there),
# or else the first quorvel-win64-toolchain.tar.zst found in the folders beside
# the project's (and, for a clone of a local repository, beside that
# repository's). The toolchain is unpacked again whenever the archive changes.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-win
find_archive() {
  local dir
  if [ -f tools/win-toolchain/quorvel-win64-toolchain.tar.zst ]; then
    echo tools/win-toolchain/quorvel-win64-toolchain.tar.zst
    return
  fi
  for dir in .. "$(git config --get remote.origin.url 2>/dev/null || true)"; do
    [ -n "$dir" ] && [ -d "$dir" ] || continue
    [ "$dir" = .. ] || dir=$dir/..
    find "$dir" -maxdepth 4 -name quorvel-win64-toolchain.tar.zst -print -quit 2>/dev/null | grep . && return
  done
  return 0
}
archive=${QV_WIN_TOOLCHAIN:-$(find_archive)}
prefix=$build/toolchain/qt6-mingw

# --find-toolchain: only print where the archive is (fails when it is not found).
if [ "${1:-}" = --find-toolchain ]; then
  [ -f "$archive" ] && echo "$archive"
  exit
fi

scripts/install-deps.sh --windows

# The marker holds the checksum of the archive that was unpacked: another
# archive (a rebuilt toolchain) replaces the unpacked prefix. Its files get the
# time of unpacking (tar -m), not their times in the archive, so everything
# built against the previous prefix is built again, even when the archive is
# older than the last build.
if [ -f "$archive" ]; then
  sum=$(sha256sum "$archive" | cut -d' ' -f1)
  if [ "$(cat "$build/toolchain/.unpacked" 2>/dev/null)" != "$sum" ]; then
    echo "== unpacking $archive into $build/toolchain"
    rm -rf "$build/toolchain"
    mkdir -p "$build/toolchain"
    zstd -dc "$archive" | tar -x -m -C "$build/toolchain"
    echo "$sum" >"$build/toolchain/.unpacked"
  fi
elif [ ! -f "$build/toolchain/.unpacked" ]; then
  echo "The Windows toolchain archive is missing: ${archive:-quorvel-win64-toolchain.tar.zst} (set QV_WIN_TOOLCHAIN to its path)." >&2
  exit 1
fi
[ -f "$prefix/lib/cmake/Qt6/qt.toolchain.cmake" ] || {
  echo "$prefix does not hold the Qt toolchain file; remove $build/toolchain and run again." >&2
  exit 1
}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

echo "== configure ($build, MinGW-w64, static Qt)"
cmake --preset windows-mingw "${launcher[@]}" >/dev/null

echo "== build"
if [ $# -gt 0 ]; then
  cmake --build "$build" -j "$(nproc)" --target "$@"
else
  cmake --build "$build" -j "$(nproc)"
fi
