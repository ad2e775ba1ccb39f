#!/usr/bin/env bash
# Runs a Windows program under Wine.
#
#   scripts/run-under-wine.sh [--qtest] [--stand-in-tools] program.exe [args...]
#
# - WINEPREFIX: the one given is used (and set up when new); without one a
#   fresh prefix is made for this run and removed after it.
# - No display: a private Xvfb is started for the run.
# - Wine drops every QT_* variable of the Unix environment; it hands WINEQT_x
#   over as QT_x. So each QT_x here is passed on as WINEQT_x, and the platform
#   is offscreen unless QT_QPA_PLATFORM says otherwise.
# - A crashing program can exit 0 under Wine: with --qtest the run counts as
#   passed only when QtTest's "Totals: … 0 failed" line is printed (and the
#   exit status is 0). EXPECT='regex' sets another success line.
# - --stand-in-tools: the stand-in netsh and PowerShell of build-win/simcore go
#   into the prefix's system folder, where the tunnel engine starts them from
#   (Wine's own answer otherwise, and a connect fails after its time-outs).
set -uo pipefail

expect=${EXPECT:-}
qtest=""
tools=""
while [ $# -gt 0 ]; do
  case $1 in
    --qtest)
      expect='^Totals: .* 0 failed'
      qtest=yes
      shift
      ;;
    --stand-in-tools)
      tools=$(cd "$(dirname "$0")/.." && pwd)/build-win/simcore
      shift
      ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ]; then
  echo "usage: $0 [--qtest] [--stand-in-tools] program.exe [args...]" >&2
  exit 2
fi
if [ -n "$tools" ] && [ ! -f "$tools/netsh.exe" ]; then
  echo "run-under-wine: $tools/netsh.exe is missing (scripts/build-windows.sh builds it)" >&2
  exit 2
fi

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

cleanup_prefix=""
xvfb_pid=""
out=$(mktemp /tmp/run-under-wine.XXXXXX)
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  if [ -n "$cleanup_prefix" ]; then
    "$wineserver" -k 2>/dev/null
    rm -rf "$cleanup_prefix"
  fi
  rm -f "$out"
}
trap cleanup EXIT

export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts; a caller's own overrides (native stand-ins
# of system programs) are kept.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX=$(mktemp -d /tmp/wineprefix.XXXXXX)
  cleanup_prefix=$WINEPREFIX
fi
export WINEPREFIX

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display and writes its number to descriptor 3.
  display_file=$(mktemp /tmp/run-under-wine-display.XXXXXX)
  Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  display=$(tr -dc 0-9 <"$display_file")
  rm -f "$display_file"
  if [ -z "$display" ]; then
    echo "run-under-wine: Xvfb did not start" >&2
    exit 1
  fi
  export DISPLAY=:$display
fi

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot --init >/dev/null 2>&1
  "$wineserver" -w
fi

if [ -n "$tools" ]; then
  system32=$WINEPREFIX/drive_c/windows/system32
  cp "$tools/netsh.exe" "$system32/netsh.exe"
  mkdir -p "$system32/WindowsPowerShell/v1.0"
  cp "$tools/powershell.exe" "$system32/WindowsPowerShell/v1.0/powershell.exe"
  # A native program by that name wins over Wine's builtin one.
  export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;netsh.exe,powershell.exe=n"
fi

export WINEQT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for name in ${!QT_@}; do
  [ "$name" = QT_QPA_PLATFORM ] && continue
  export "WINE$name=${!name}"
done

if [ -n "$qtest" ]; then
  # QtTest writes its log with OutputDebugString when the program has no
  # console, as under Wine with the output in a file: have it write a file.
  log=$(mktemp /tmp/run-under-wine-log.XXXXXX)
  "$wine" "$@" -o "Z:${log//\//\\},txt" >"$out" 2>&1
  rc=$?
  cat "$log" >>"$out"
  rm -f "$log"
else
  "$wine" "$@" >"$out" 2>&1
  rc=$?
fi
# Wine's console output ends lines with CR LF.
tr -d '\r' <"$out"
if [ -n "$expect" ] && ! tr -d '\r' <"$out" | grep -Eq "$expect"; then
  echo "run-under-wine: the line /$expect/ was not printed (exit status $rc): failed" >&2
  [ "$rc" -ne 0 ] || rc=1
fi
exit $rc
