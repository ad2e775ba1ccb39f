#!/usr/bin/env bash
# The Windows run of the test suite: cross-builds the Windows executables
# (scripts/build-windows.sh) and runs every test under Wine, through CTest
# with scripts/run-under-wine.sh as the emulator: one fresh WINEPREFIX for the
# run, a private Xvfb, the offscreen platform, and a test counts as passed
# only when QtTest printed its "Totals: … 0 failed" line.
#
# The stand-in service is a Linux program (Qt HttpServer is not part of the
# Windows build): it is built for this host into build-win-host, started once
# for the run, and the tests under Wine reach it on 127.0.0.1 (its origin in
# QV_DEVSERVER_ORIGIN).
#
#   scripts/test-windows.sh [ctest arguments, e.g. -R test_windows_engine]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-windows.sh

echo "== the stand-in service for this host (build-win-host)"
cmake -S . -B build-win-host -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF \
  -DQUORVEL_BUILD_BENCH=OFF $(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) >/dev/null
cmake --build build-win-host -j "$(nproc)" --target quorvel-devserver
devserver_pid=""
echo "== tests under Wine"
WINEPREFIX=$(mktemp -d /tmp/quorvel-wine.XXXXXX)
export WINEPREFIX
xvfb_pid=""
devserver_dir=$(mktemp -d)
cleanup() {
  WINEPREFIX=$WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ -n "$devserver_pid" ]; then kill "$devserver_pid" 2>/dev/null || true; fi
  rm -rf "$devserver_dir"
}
trap cleanup EXIT

# One display for the whole run, the size of a 1920×1080 screen at 150 %
# (the app's own test below runs on it; the suite draws offscreen).
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$display_file" ] && break
  sleep 0.1
done
export DISPLAY=:$(tr -dc 0-9 <"$display_file")
rm -f "$display_file"

# One stand-in service for the run, on a free port; each test's fixture sets
# it back to its seeded state (tests/support reads QV_DEVSERVER_ORIGIN).
build-win-host/bin/quorvel-devserver --port 0 --state "$devserver_dir/state.json" >"$devserver_dir/out" 2>&1 &
devserver_pid=$!
origin=""
for _ in $(seq 100); do
  origin=$(grep -Eom1 'http://127\.0\.0\.1:[0-9]+' "$devserver_dir/out" || true)
  [ -n "$origin" ] && break
  sleep 0.1
done
if [ -z "$origin" ]; then
  echo "The stand-in service did not start:" >&2
  cat "$devserver_dir/out" >&2
  exit 1
fi
export QV_DEVSERVER_ORIGIN=$origin
echo "stand-in service on $origin"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# Set up the prefix once, before the first test: the first boot of a prefix
# (wineboot) takes long and now and then hangs on a busy machine. Each try is
# bounded; a failed one is thrown away with its prefix and tried afresh. Then
# one persistent wineserver serves every test of the run, and a first program
# shows that the prefix runs programs.
prefix_ready=""
for try in 1 2 3; do
  if timeout 300 "$wine" wineboot --init >/dev/null 2>&1 && timeout 120 "$wineserver" -w; then
    "$wineserver" -p # stays up until the clean-up ends it
    if timeout 120 "$wine" cmd /c echo wine-ready 2>/dev/null | tr -d '\r' | grep -qx wine-ready; then
      prefix_ready=yes
      break
    fi
  fi
  echo "The Wine prefix did not come up (try $try); starting again with a fresh one." >&2
  "$wineserver" -k 2>/dev/null || true
  sleep 2
  rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
done
if [ -z "$prefix_ready" ]; then
  echo "Wine could not set up a prefix." >&2
  exit 1
fi

# The engine starts netsh and PowerShell from the system folder on Windows:
# in this throw-away prefix that is where the stand-ins go (Wine's own stubs
# are replaced), so an end-to-end test can go through those default paths.
system32=$WINEPREFIX/drive_c/windows/system32
cp build-win/simcore/netsh.exe "$system32/netsh.exe"
mkdir -p "$system32/WindowsPowerShell/v1.0"
cp build-win/simcore/powershell.exe "$system32/WindowsPowerShell/v1.0/powershell.exe"
# A native program by that name wins over a builtin one.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;netsh.exe,powershell.exe=n"

# One at a time: the tests share the one stand-in service.
started=$SECONDS
status=0
ctest --test-dir build-win --output-on-failure "$@" || status=$?
if [ "$status" -eq 0 ]; then
  echo "== the tests ran under Wine in $((SECONDS - started)) s"
else
  echo "== the tests ran under Wine in $((SECONDS - started)) s; some FAILED (ctest status $status)"
fi

# The real executable under the Windows platform plugin, as a user starts it
# (not when only some tests were asked for).
if [ $# -eq 0 ]; then
  echo "== quorvel.exe under Wine with the Windows platform"
  started=$SECONDS
  app_status=0
  scripts/test-windows-app.sh || app_status=$?
  echo "== the app's launches ran in $((SECONDS - started)) s$([ "$app_status" -eq 0 ] || echo '; some FAILED')"
  [ "$status" -ne 0 ] || status=$app_status
fi
exit "$status"
