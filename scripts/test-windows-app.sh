#!/usr/bin/env bash
# The real Windows executable as a new user meets it: build-win/bin/quorvel.exe
# under Wine with the Windows platform plugin (not offscreen), against the
# stand-in service, on a 1280×720 screen (a 1920×1080 screen at 150 %), several
# launches in a row, each from a fresh profile:
#   onboarding → "Начать" → sign-in → "Войти через Telegram" (confirmed at the
#   stand-in service) → the shell: the home tab with its header, orb, caption
#   and a country chip wider than its texts, then every other tab.
# The app is started with --report-views FILE (an option only tests use): it
# writes what it shows, view by view (src/app/view_report.h); this script reads
# that file, clicks through xdotool, and keeps screenshots of each launch's
# tabs and picker in $QV_APP_SHOTS (when set).
#
#   scripts/test-windows-app.sh [LAUNCHES]   (default 5; QV_APP_LAUNCHES too)
#
# Run by scripts/test-windows.sh after the suite, inside its Wine prefix. On
# its own it needs build-win (scripts/build-windows.sh) and
# build-win-host/bin/quorvel-devserver, and makes its own prefix and display.
# The Windows build talks to http://127.0.0.1:8787: that port must be free.
set -uo pipefail
cd "$(dirname "$0")/.."

launches=${1:-${QV_APP_LAUNCHES:-5}}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
exe=${QV_APP_EXE:-build-win/bin/quorvel.exe}
devserver=build-win-host/bin/quorvel-devserver
for f in "$exe" "$devserver"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "test-windows-app: $f is missing" >&2; exit 1; }
done
for tool in xdotool curl; do
  command -v "$tool" >/dev/null || { echo "test-windows-app: $tool is needed" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quorvel-app-test.XXXXXX)
own_prefix=""
xvfb_pid=""
devserver_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$devserver_pid" ] && kill "$devserver_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  if [ -n "$own_prefix" ]; then
    WINEPREFIX=$own_prefix "$wineserver" -k 2>/dev/null
    rm -rf "$own_prefix"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The display of the prefix (test-windows.sh's, 1280×720), or one of its own
# of that size: a Wine prefix takes its screens from the display it first ran on.
if [ -z "${DISPLAY:-}" ] || [ -z "${WINEPREFIX:-}" ]; then
  display_file=$work/display
  Xvfb -displayfd 3 -screen 0 "${QV_APP_SCREEN:-1280x720}x24" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  export DISPLAY=:$(tr -dc 0-9 <"$display_file")
  unset WINEPREFIX
fi

export WINEDEBUG=-all
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=};winebrowser.exe=d"
if [ -z "${WINEPREFIX:-}" ]; then
  own_prefix=$(mktemp -d /tmp/quorvel-app-wine.XXXXXX)
  export WINEPREFIX=$own_prefix
  timeout 300 "$wine" wineboot --init >/dev/null 2>&1 && timeout 120 "$wineserver" -w
fi

if curl -s -m 2 -o /dev/null http://127.0.0.1:8787/ 2>/dev/null; then
  echo "test-windows-app: something already answers on 127.0.0.1:8787; the Windows build talks to that port" >&2
  exit 1
fi
# Appended to, so that the file can be emptied between launches.
"$devserver" --port 8787 --state "$work/state.json" --reset >>"$work/devserver.out" 2>&1 &
devserver_pid=$!
for _ in $(seq 100); do
  grep -q 'http://127.0.0.1:8787' "$work/devserver.out" 2>/dev/null && break
  sleep 0.1
done
origin=http://127.0.0.1:8787

report=$work/report.txt
failures=0
fail() {
  echo "FAIL (launch $launch): $*"
  if [ -f "$report" ]; then
    echo "--- what the app showed:"
    sed 's/^/    /' "$report"
  fi
  return 1
}

# The report's line of the view named (object name or accessible name) $1.
view() {
  awk -F'\t' -v n="$1" '$1 == "view" && ($2 == n || $7 == n) { print; exit }' "$report" 2>/dev/null
}
# Waits up to $2 seconds (under Wine everything is slower) until the
# report has a line matching the extended regex $1.
await() {
  local deadline=$((SECONDS + ${2:-60}))
  while [ $SECONDS -lt $deadline ]; do
    grep -Eq "$1" "$report" 2>/dev/null && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.3
  done
  return 1
}
# Waits until the view $1 is shown whole: at least $2×$3 pixels, inside the
# views around it (a scroll area's viewport, the window), fully faded in. With
# $5 = holder (a view that holds others: a screen, a tab) its size only.
await_view() {
  local name=$1 min_w=${2:-2} min_h=${3:-2} deadline=$((SECONDS + ${4:-30})) holder=${5:-} line
  while [ $SECONDS -lt $deadline ]; do
    line=$(view "$name")
    if [ -n "$line" ] && awk -F'\t' -v w="$min_w" -v h="$min_h" -v holder="$holder" '{
        split($4, r, ","); split($5, u, ",");
        exit !(r[3] >= w && r[4] >= h && (holder != "" || (u[1] >= w && u[2] >= h)) && $6 >= 0.99) }' <<<"$line"; then
      return 0
    fi
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.3
  done
  return 1
}
click() {
  local line x y
  line=$(view "$1")
  [ -n "$line" ] || return 1
  read -r x y < <(awk -F'\t' '{ split($4, r, ","); printf "%d %d\n", r[1] + r[3] / 2, r[2] + r[4] / 2 }' <<<"$line")
  xdotool mousemove "$x" "$y" sleep 0.2 click 1
}

run_launch() {
  # A new user: no settings, no saved sign-in, a service that knows no one.
  rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Quorvel "$report"
  "$wine" reg delete 'HKCU\Software\Wine\Credential Manager' /f >/dev/null 2>&1
  curl -s -X POST "$origin/dev/reset" >/dev/null
  : >"$work/devserver.out"

  WINEQT_QPA_PLATFORM=windows "$wine" "$exe" --report-views "Z:${report}" >"$work/app.out" 2>&1 &
  app_pid=$!

  await $'^screen\tonb$' 120 || { fail "no onboarding"; return 1; }
  await_view "Начать" 100 30 || { fail "onboarding has no \"Начать\" button"; return 1; }
  click "Начать"
  await $'^screen\tlogin$' 60 || { fail "\"Начать\" did not lead to sign-in"; return 1; }
  await_view "Войти через Telegram" 100 30 || { fail "sign-in has no Telegram button"; return 1; }
  click "Войти через Telegram"
  local confirm="" deadline=$((SECONDS + 60))
  while [ -z "$confirm" ] && [ $SECONDS -lt $deadline ]; do
    confirm=$(grep -aEom1 'http://127\.0\.0\.1:8787/tg/login\?key=[^ ]+' "$work/devserver.out")
    sleep 0.3
  done
  [ -n "$confirm" ] || { fail "the Telegram sign-in was not started"; return 1; }
  curl -s "$confirm" >/dev/null
  await $'^screen\tshell$' 90 || { fail "no shell after confirming the sign-in"; return 1; }
  await $'^tab\t0$' 10 || { fail "the shell does not start on the VPN tab"; return 1; }

  # The home tab, whole.
  await_view homeTab 300 300 30 holder || { fail "no home tab"; return 1; }
  await_view subscriptionBadgeButton 40 16 || { fail "no header (subscription badge)"; return 1; }
  await_view connectOrb 100 100 || { fail "no orb"; return 1; }
  await_view orbCaption 100 20 || { fail "no caption under the orb"; return 1; }
  await_view countryChip 60 30 || { fail "no country chip"; return 1; }
  local chip
  chip=$(awk -F'\t' '$1 == "chip" { print; exit }' "$report")
  awk -F'\t' '{ exit !($2 > $3 + 40 && $4 >= 30) }' <<<"$chip" || { fail "the chip is not wider than its texts: $chip"; return 1; }
  # The window fits the screen's work area.
  awk -F'\t' '$1 == "window" { split($3, f, ","); split($5, a, ",");
      exit !(f[1] >= a[1] && f[2] >= a[2] && f[1] + f[3] <= a[1] + a[3] && f[2] + f[4] <= a[2] + a[4]) }' "$report" ||
    { fail "the window does not fit the screen: $(grep '^window' "$report")"; return 1; }
  [ -n "${QV_APP_SHOTS:-}" ] && mkdir -p "$QV_APP_SHOTS" && import -window root "$QV_APP_SHOTS/launch-$launch-home.png"

  # The picker opens from the chip.
  click countryChip
  await_view "serverRow:auto" 100 30 || { fail "the chip did not open the server picker"; return 1; }
  [ -n "${QV_APP_SHOTS:-}" ] && import -window root "$QV_APP_SHOTS/launch-$launch-picker.png"
  # Closed by a click on the dimmed window above it.
  local top
  top=$(awk -F'\t' '$1 == "window" { split($2, r, ","); printf "%d %d\n", r[1] + r[3] / 2, r[2] + 12; exit }' "$report")
  xdotool mousemove $top sleep 0.2 click 1
  local deadline=$((SECONDS + 20))
  while [ -n "$(view "serverRow:auto")" ] && [ $SECONDS -lt $deadline ]; do sleep 0.3; done
  [ -z "$(view "serverRow:auto")" ] || { fail "the picker did not close"; return 1; }

  # Every other tab, from the rail.
  local tab name
  for tab in 1 2 3; do
    case $tab in 1) name=subscriptionTab ;; 2) name=supportTab ;; 3) name=profileTab ;; esac
    sleep 0.5
    click "nav:rail:$tab" || { fail "no rail entry $tab"; return 1; }
    await $'^tab\t'$tab'$' 20 || { fail "the rail entry $tab did not open its tab"; return 1; }
    await_view "$name" 300 300 30 holder || { fail "no $name"; return 1; }
    [ -n "${QV_APP_SHOTS:-}" ] && sleep 1 && import -window root "$QV_APP_SHOTS/launch-$launch-$name.png"
  done
  kill -0 "$app_pid" 2>/dev/null || { fail "the app ended"; return 1; }
  return 0
}

for launch in $(seq "$launches"); do
  started=$SECONDS
  if run_launch; then
    echo "PASS launch $launch of $launches ($((SECONDS - started)) s)"
  else
    failures=$((failures + 1))
    [ -s "$work/app.out" ] && sed 's/^/    app: /' "$work/app.out" | tail -20
  fi
  kill "$app_pid" 2>/dev/null
  wait "$app_pid" 2>/dev/null
  app_pid=""
done

if [ "$failures" -gt 0 ]; then
  echo "test-windows-app: $failures of $launches launches failed"
  exit 1
fi
echo "test-windows-app: all $launches launches passed"
