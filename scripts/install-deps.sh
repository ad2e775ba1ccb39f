#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test.
# Idempotent: does nothing when all are present. Nothing is fetched from
# anywhere but Debian's archive.
#
#   scripts/install-deps.sh [--windows]
#
# --windows adds the MinGW-w64 cross compilers and Wine, for the Windows build
# and its test run (scripts/build-windows.sh, scripts/test-windows.sh).
set -euo pipefail

windows=""
for arg in "$@"; do
  case "$arg" in
    --windows) windows=yes ;;
    *)
      echo "usage: $0 [--windows]" >&2
      exit 2
      ;;
  esac
done

packages=(
  # build
  cmake ninja-build g++ pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools qt6-connectivity-dev qt6-httpserver-dev qt6-svg-dev
  qt6-translations-l10n qt6-l10n-tools libgl-dev
  libbenchmark-dev qcoro-qt6-dev nlohmann-json3-dev qtkeychain-qt6-dev librlottie-dev libqrcodegencpp-dev zlib1g-dev
  # fonts shipped with the app are taken from these
  fonts-inter fonts-jetbrains-mono woff2
  # the colour emoji the views draw as text ("⚡", "🌍"); Windows has its own
  fonts-noto-color-emoji
  # tests, fuzzing, formatting, screenshots
  clang clang-format libclang-rt-14-dev
  xvfb xauth xdotool imagemagick dbus dbus-x11 gnome-keyring libsecret-tools
)
if [ -n "$windows" ]; then
  # The Windows build: the cross compilers (posix threads), the unpacker of the
  # toolchain archive, and Wine to run what it builds.
  packages+=(mingw-w64 g++-mingw-w64-x86-64-posix zstd wine64 wine)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
# Another program (unattended upgrades, a second install) may hold the
# package manager's lock: wait for it rather than fail.
apt_wait=(-o DPkg::Lock::Timeout=900)
$SUDO apt-get "${apt_wait[@]}" update -qq
$SUDO apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
