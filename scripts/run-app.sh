#!/usr/bin/env bash
# Installs what is missing, builds the app against the local stand-in service,
# starts that service on 127.0.0.1:8787 and runs the app. On a host other than
# Windows the stand-in core (xray.exe, netsh, powershell of tools/simcore)
# takes the place of the real one.
#
#   scripts/run-app.sh [--reset]
#
# The stand-in service keeps its accounts and tokens in its state file, so the
# next run is still signed in; --reset starts it from the seeded accounts
# (every sign-in ends). Without a desktop session the app runs in a private
# D-Bus session with its own unlocked keyring, kept in
# ~/.local/share/quorvel-run, so its sign-in too outlives the run.
set -euo pipefail
cd "$(dirname "$0")/.."

reset=()
for arg in "$@"; do
  case "$arg" in
    --reset) reset=(--reset) ;;
    *)
      echo "usage: $0 [--reset]" >&2
      exit 2
      ;;
  esac
done

# A window needs a display: say so before anything is installed or built.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<MSG
No display found (DISPLAY and WAYLAND_DISPLAY are empty), so the window cannot be shown.
Run the app in a desktop session, or on a virtual display:
  xvfb-run -a -s "-screen 0 1440x900x24" $0${1:+ $*}
MSG
  exit 2
fi

port=8787
origin="http://127.0.0.1:$port"
build=build-app

# One HTTP request to the port, without curl: prints the answer's body; fails
# when nothing listens. Reads wait at most five seconds.
http() ( # METHOD PATH
  LC_ALL=C
  exec 3<>"/dev/tcp/127.0.0.1/$port" || exit 1
  printf '%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n' "$1" "$2" >&3
  length=0
  while IFS= read -r -t 5 line <&3; do
    line=${line%$'\r'}
    [ -z "$line" ] && break
    case "${line,,}" in content-length:*) length=$((${line#*:})) ;; esac
  done
  body=""
  IFS= read -r -d '' -t 5 -N "$length" body <&3 || true
  printf '%s' "$body"
) 2>/dev/null
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }

# Whatever already listens on the port must be the stand-in service.
use_running=""
if listening; then
  answer=$(http GET / || true)
  if [[ "$answer" == *"Служебный сервер Quorvel"* ]]; then
    use_running=yes
  else
    cat >&2 <<MSG
Port $port on 127.0.0.1 is taken by another program, not the Quorvel stand-in service.
The app is built to talk to $origin: stop that program and run this again.
MSG
    exit 1
  fi
fi

scripts/install-deps.sh

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BACKEND_ORIGIN="$origin" \
  -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target quorvel quorvel-devserver simcore

server_pid=""
keyring_run=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  if [ -n "$keyring_run" ]; then rm -rf "$keyring_run"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ -n "$use_running" ]; then
  echo "The stand-in service already runs on $origin; the app uses it."
  if [ ${#reset[@]} -gt 0 ]; then
    http POST /dev/reset >/dev/null
    echo "It was reset to the seeded accounts (every sign-in ended)."
  fi
else
  "$build/bin/quorvel-devserver" --port "$port" "${reset[@]}" &
  server_pid=$!
  for _ in $(seq 50); do
    if ! kill -0 "$server_pid" 2>/dev/null; then
      server_pid=""
      echo "The stand-in service did not start (see above); $0 --reset starts it afresh." >&2
      exit 1
    fi
    listening && break
    sleep 0.1
  done
  if [[ "$(http GET / || true)" != *"Служебный сервер Quorvel"* ]]; then
    echo "The stand-in service does not answer on $origin." >&2
    exit 1
  fi
fi

# The stand-in core beside the executable, its system tools first on PATH.
cp -f "$build/simcore/xray.exe" "$build/simcore/wintun.dll" "$build/bin/"
export PATH="$PWD/$build/simcore:$PATH"

# A desktop session has its own keyring; use it. Without one (a server, a
# virtual display) there is no unlocked keyring to keep the sign-in in, so the
# app gets a private session bus with a gnome-keyring of its own, unlocked with
# a fixed password; its files stay in the data folder for the next run.
if [ -n "${XDG_CURRENT_DESKTOP:-}" ] || [ -n "${DESKTOP_SESSION:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$build/bin/quorvel"
else
  keyring_data="${XDG_DATA_HOME:-$HOME/.local/share}/quorvel-run"
  keyring_run=$(mktemp -d)
  chmod 700 "$keyring_run"
  mkdir -p "$keyring_data"
  echo "No desktop session: the app keeps its sign-in in a private keyring ($keyring_data/keyrings)."
  dbus-run-session -- bash -c '
    printf %s quorvel-run | XDG_DATA_HOME="$1" XDG_RUNTIME_DIR="$2" \
      gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    # The daemon answers a moment after it forks; wait until a secret can be stored.
    ready=""
    for _ in $(seq 100); do
      if printf probe | secret-tool store --label=quorvel-probe quorvel probe 2>/dev/null; then
        ready=yes
        break
      fi
      sleep 0.1
    done
    secret-tool clear quorvel probe 2>/dev/null || true
    [ -n "$ready" ] || echo "The private keyring did not open; the sign-in will not be kept." >&2
    "$3"
  ' run-app.sh "$keyring_data" "$keyring_run" "$build/bin/quorvel"
fi
