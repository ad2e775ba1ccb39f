#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer (warnings are errors), checks the formatting,
# and runs every test inside a private D-Bus session with an unlocked keyring.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
build=build-test

echo "== format check"
scripts/format.sh --check

echo "== configure and build ($build, sanitizers on)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON \
  -DQUORVEL_BACKEND_ORIGIN=http://127.0.0.1:8787 >/dev/null
cmake --build "$build" -j "$jobs"

if [ -d fuzz ]; then
  echo "== fuzz targets (clang, libFuzzer)"
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DQUORVEL_BUILD_FUZZ=ON -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzz-all
fi

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

echo "== tests"
# A private session bus with an unlocked keyring: the real secure storage.
# Its keyring files live in a fresh folder, so no keyring left by an earlier
# run (with another password) is in the way.
keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
mkdir -p "$keyring_home/data" && mkdir -m 700 -p "$keyring_home/run"
XDG_DATA_HOME="$keyring_home/data" XDG_RUNTIME_DIR="$keyring_home/run" dbus-run-session -- bash -c '
  echo -n quorvel-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  # The daemon answers a moment after it forks; wait until a secret can be stored.
  for _ in $(seq 100); do
    echo -n probe | secret-tool store --label=quorvel-probe quorvel probe 2>/dev/null && break
    sleep 0.1
  done
  secret-tool clear quorvel probe 2>/dev/null || true
  ctest --test-dir "'"$build"'" --output-on-failure -j "'"$jobs"'"
'

if [ -d fuzz ]; then
  echo "== fuzzing (short runs)"
  for f in build-fuzz/fuzz/fuzz-*; do
    [ -x "$f" ] || continue
    corpus="fuzz/corpus/$(basename "$f")"
    mkdir -p "build-fuzz/corpus-$(basename "$f")"
    # fuzz/<name>.args holds a target's own options, if it has any.
    args="fuzz/$(basename "$f").args"
    # shellcheck disable=SC2046
    "$f" -max_total_time=20 -timeout=5 -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ \
      $( [ -f "$args" ] && cat "$args" ) \
      "build-fuzz/corpus-$(basename "$f")" \
      $( [ -d "$corpus" ] && echo "$corpus" ) 2>&1 | tail -2
  done
fi
echo "== all tests passed"
