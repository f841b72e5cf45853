#!/usr/bin/env bash
# Debian's real KWin, headless under Wayland on two outputs with XWayland: a full-screen native
# Wayland window (weston's terminal) on either output holds the break back, and the break comes
# once none is full screen any more. Our own full-screen cover never counts, and KWin's log holds
# no line about our script or our windows.
#
#   kwin-fullscreen.sh OSTAVEL STORE_DEFAULTS ARTIFACT_DIR
set -u
ostavel="$1"
store_defaults="$2"
artifacts="$3"
mkdir -p "$artifacts"
rm -f "$artifacts"/kwin-*
support="$(cd "$(dirname "$0")/../support" && pwd)"
# shellcheck source=../support/private-root.sh
source "$support/private-root.sh"
root="" # set by private_root
private_root ostavel-kwin
export HOME="$root/home"
# shellcheck source=../support/e2e-lib.sh
source "$support/e2e-lib.sh"
# e2e-lib keeps its own list of processes; the private root stops them all.
trap 'cleanup; stop_private_root' EXIT
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS
export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland
kwin_log="$artifacts/kwin-compositor.log"
show_on_failure ostavel "$artifacts/kwin-ostavel.log"
show_on_failure kwin "$kwin_log"

cat >"$root/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$root/runtime</listen>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow eavesdrop="true"/>
  </policy>
</busconfig>
CONF
exec {afd}<> <(:)
dbus-daemon --config-file="$root/bus.conf" --nofork --nopidfile --print-address="$afd" \
    >"$root/dbus.log" 2>&1 &
pids+=($!)
read -r -t 10 DBUS_SESSION_BUS_ADDRESS <&"$afd" || fail "the session bus did not start"
exec {afd}<&-
export DBUS_SESSION_BUS_ADDRESS
dbus-monitor --session "type='method_call',member='Report'" >"$artifacts/kwin-reports.log" 2>&1 &
pids+=($!)

# Debian's binary carries cap_sys_resource, which a container may not grant: a copy has none.
cp /usr/bin/kwin_wayland "$root/kwin_wayland" || fail "cannot copy kwin_wayland"
# KWin starts this once its Wayland and X11 displays are up, with their names in its environment.
cat >"$root/session.sh" <<'SESSION'
#!/bin/sh
dbus-update-activation-environment --all
echo "$$" >"$1.pid"
env >"$1.part" && mv "$1.part" "$1"
exec sleep 300
SESSION
chmod +x "$root/session.sh"
"$root/kwin_wayland" --virtual --xwayland --socket "ostavel-kwin-$$" --width 1280 --height 800 \
    --output-count 2 "$root/session.sh $root/session.env" >"$kwin_log" 2>&1 &
pids+=($!)
kwin_pid=$!
kwin_up() { [ -f "$root/session.env" ] || ! kill -0 "$kwin_pid" 2>/dev/null; }
wait_for 30 kwin_up && [ -f "$root/session.env" ] || fail "KWin did not start"
for variable in DISPLAY WAYLAND_DISPLAY XAUTHORITY; do
    value=$(sed -n "s/^$variable=//p" "$root/session.env")
    [ -n "$value" ] && export "$variable=$value"
done
[ -n "${DISPLAY:-}" ] && [ -n "${WAYLAND_DISPLAY:-}" ] || fail "KWin gave no displays"
read -r session_child <"$root/session.env.pid" && pids+=("$session_child")

# run_kwin_script NAME JS: a script of the test's own, run once in KWin.
run_kwin_script() {
    printf '%s\n' "$2" >"$root/$1.js"
    gdbus call --session -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.loadScript \
        "$root/$1.js" "$1" >/dev/null &&
        gdbus call --session -d org.kde.KWin -o /Scripting -m org.kde.kwin.Scripting.start \
            >/dev/null
}
on_window() { # PID JS-STATEMENT-ON-c
    run_kwin_script "test-$RANDOM" "workspace.clientList().forEach(function (c) {
        if (c.pid === $1) { $2; } });"
}

"$store_defaults" --bool com.ostavel.onboardingCompleted=true --configuration \
    '{"workDurationSeconds":14,"preAlertDurationSeconds":3,"cursorAlertDurationSeconds":2,
      "breakDurationSeconds":5,"idleThresholdSeconds":600,"naturalBreakSeconds":900,
      "longBreakEnabled":false,"sendAnonymousCrashReports":false}' ||
    fail "could not store the configuration"
QT_LOGGING_RULES="com.ostavel.app.*.info=true" "$ostavel" >"$artifacts/kwin-ostavel.log" 2>&1 &
ostavel_pid=$!
pids+=("$ostavel_pid")
session_log="$XDG_DATA_HOME/Ostavel/session.log"
wait_for 15 grep -q "Idle → Working" "$session_log" 2>/dev/null || fail "work never started"

# The last report our script sent, as one line of JSON.
last_report() { grep -A1 "member=Report" "$artifacts/kwin-reports.log" | grep '^   string' |
    tail -1 | sed 's/^   string "\(.*\)"$/\1/'; }
reports() { last_report | grep -q "$1"; }
window_at() { echo "\"pid\":$1,\"x\":$2,\"y\":0,\"width\":1280,\"height\":800"; }

WAYLAND_DISPLAY="$WAYLAND_DISPLAY" weston-terminal --fullscreen >"$root/terminal1.log" 2>&1 &
terminal1=$!
pids+=("$terminal1")
wait_for 10 reports "$(window_at "$terminal1" 0)" || fail "no report of the first terminal: $(last_report)"
on_window "$terminal1" "workspace.sendClientToScreen(c, 1)" || fail "cannot move the terminal"
wait_for 10 reports "$(window_at "$terminal1" 1280)" ||
    fail "the terminal did not go to the second output: $(last_report)"
WAYLAND_DISPLAY="$WAYLAND_DISPLAY" weston-terminal --fullscreen >"$root/terminal2.log" 2>&1 &
terminal2=$!
pids+=("$terminal2")
wait_for 10 reports "$(window_at "$terminal2" 0)" || fail "no report of the second terminal: $(last_report)"

# Held back by the terminal on the second output, which comes first in KWin's list.
wait_for 20 grep -q "Working → Break Blocked" "$session_log" || fail "the break was not held back:
$(cat "$session_log")"
detected() { grep -q "Fullscreen detected: .* (PID $1), bounds: 1280.000000x800.000000" \
    "$artifacts/kwin-ostavel.log"; }
wait_for 5 detected "$terminal1" || fail "the terminal on the second output was not seen"
# Then by the one on the first output alone; then by none once it leaves full screen.
kill "$terminal1"
wait_for 10 detected "$terminal2" || fail "the terminal on the first output was not seen"
grep -q "Break Blocked → Pre-Alert" "$session_log" && fail "released while a terminal was full screen"
on_window "$terminal2" "c.fullScreen = false" || fail "cannot end the terminal's full screen"
wait_for 10 grep -q "Break Blocked → Pre-Alert" "$session_log" ||
    fail "the break stayed held back: $(last_report)"
wait_for 10 grep -q "Pre-Alert → On Break" "$session_log" || fail "no break"

# Our cover is full screen in KWin's eyes, and reported, but never holds anything back. It has
# no place in task managers or pagers, and shows on every desktop.
wait_for 10 reports "\"pid\":$ostavel_pid," || fail "our cover was not reported: $(last_report)"
cover=""
for w in $(xdotool search --onlyvisible --name "^Ostavel Break\$" 2>/dev/null); do
    xprop -id "$w" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN && cover=$w
done
[ -n "$cover" ] || fail "no managed full-screen cover"
state=$(xprop -id "$cover" _NET_WM_STATE _NET_WM_DESKTOP)
for expected in _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_SKIP_PAGER "_NET_WM_DESKTOP(CARDINAL) = 4294967295"; do
    grep -qF "$expected" <<<"$state" || fail "the cover lacks $expected: $state"
done
wait_for 10 grep -q "On Break → Idle" "$session_log" || fail "the break did not end"
cp "$session_log" "$artifacts/kwin-session.log"
grep "Fullscreen detected: .* (PID $ostavel_pid)" "$artifacts/kwin-ostavel.log" &&
    fail "our own window counted"
grep -q "KWin reports no full-screen windows" "$artifacts/kwin-ostavel.log" &&
    fail "our script did not load"

kill -0 "$ostavel_pid" 2>/dev/null || fail "ostavel exited"
if grep -in "ostavel\|js:\|typeerror\|referenceerror\|QMetaProperty\|kwin_scripting" "$kwin_log"; then
    fail "KWin logged the lines above"
fi
echo "KWin: full-screen Wayland windows on either output held the break; our cover did not"
