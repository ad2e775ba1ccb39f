#!/usr/bin/env bash
# The Windows run of the test suite: cross-builds the Windows executables
# (scripts/build-windows.sh) and runs every test under Wine, through CTest
# with scripts/run-under-wine.sh as the emulator: one fresh WINEPREFIX for the
# run, a private Xvfb, the offscreen platform, and a test counts as passed
# only when QtTest printed its "Totals: … 0 failed" line.
#
# The stand-in service is a Linux program (Qt HttpServer is not part of the
# Windows build): it is built for this host into build-win-host, and the tests
# under Wine start it by the path in QV_DEVSERVER_EXE and reach it on
# 127.0.0.1.
#
#   scripts/test-windows.sh [ctest arguments, e.g. -R test_windows_engine]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-windows.sh

echo "== the stand-in service for this host (build-win-host)"
cmake -S . -B build-win-host -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF \
  -DQUORVEL_BUILD_BENCH=OFF $(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) >/dev/null
cmake --build build-win-host -j "$(nproc)" --target quorvel-devserver
# Wine starts a Linux program that a Windows one asks for (with its output
# piped as usual) when the name ends in .exe; a Windows path: Wine's Z: drive
# is the Unix root.
devserver=$PWD/build-win-host/bin/quorvel-devserver.exe
ln -sf quorvel-devserver "$devserver"
export QV_DEVSERVER_EXE="Z:${devserver//\//\\}"

echo "== tests under Wine"
WINEPREFIX=$(mktemp -d /tmp/quorvel-wine.XXXXXX)
export WINEPREFIX
xvfb_pid=""
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# One display for the whole run.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
export DISPLAY=:$(tr -dc 0-9 <"$display_file")
rm -f "$display_file"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -w

ctest --test-dir build-win --output-on-failure -j "$(nproc)" "$@"
