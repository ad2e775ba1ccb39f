#!/usr/bin/env bash
# Installs what is missing, builds the app against the local stand-in service,
# starts that service on 127.0.0.1:8787 and runs the app. On a host other than
# Windows the stand-in core (xray.exe, netsh, powershell of tools/simcore)
# takes the place of the real one.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

port=8787
origin="http://127.0.0.1:$port"
build=build-app

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BACKEND_ORIGIN="$origin" \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorvel quorvel-devserver simcore

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
No display found (DISPLAY and WAYLAND_DISPLAY are empty), so the window cannot be shown.
Run the app in a desktop session, or on a virtual display:
  xvfb-run -a -s "-screen 0 1440x900x24" $0
MSG
  exit 2
fi

# The stand-in service, unless one already answers on the port.
server_pid=""
if ! (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then
  "$build/bin/quorvel-devserver" --port "$port" &
  server_pid=$!
  for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && break
    sleep 0.1
  done
fi
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true; }
trap cleanup EXIT INT TERM

# The stand-in core beside the executable, its system tools first on PATH.
cp -f "$build/simcore/xray.exe" "$build/simcore/wintun.dll" "$build/bin/"
export PATH="$PWD/$build/simcore:$PATH"

"$build/bin/quorvel"
