#!/usr/bin/env bash
# Debian's real Plasma on Wayland (tests/support/with-plasma-wayland.sh), what Ostavel learns from
# KWin. Idle time: without input for the idle threshold work stops, after the natural break on top
# the work time starts again from the full duration, and input brings work back. Full screen: a
# native Wayland window (weston's terminal) full screen on either output holds the break back, and
# the break comes once none is full screen any more; our own cover never counts and stays out of
# task managers. Neither KWin's nor plasmashell's log holds a line about us.
#
#   plasma-activity.sh OSTAVEL STORE_DEFAULTS ARTIFACT_DIR
set -u
ostavel="$1"
store_defaults="$2"
artifacts="$3"
mkdir -p "$artifacts"
rm -f "$artifacts"/*.log
# shellcheck source=../support/e2e-lib.sh
source "$(dirname "$0")/../support/e2e-lib.sh"
# shellcheck source=../support/plasma-lib.sh
source "$(dirname "$0")/../support/plasma-lib.sh"
session_log="$XDG_DATA_HOME/Ostavel/session.log"
show_on_failure ostavel "$artifacts/ostavel-*.log"
show_on_failure session "$session_log"
show_on_failure kwin "$OSTAVEL_KWIN_LOG"
show_on_failure plasmashell "$OSTAVEL_PLASMASHELL_LOG"
kwin_start=$(plasma_kwin_log_lines)
shell_start=$(plasma_shell_log_lines)

# The session log of the running Ostavel only: it keeps the lines of earlier runs.
run_start=0
logged() { tail -n +"$((run_start + 1))" "$session_log" 2>/dev/null | grep -q "$1"; }
logged_times() { tail -n +"$((run_start + 1))" "$session_log" 2>/dev/null | grep -c "$1"; }
start_ostavel() { # LOG-NAME CONFIGURATION
    "$store_defaults" --bool com.ostavel.onboardingCompleted=true \
        --bool com.ostavel.menuBarHintShown=true --configuration "$2" ||
        fail "could not store the configuration"
    run_start=0
    [ -f "$session_log" ] && run_start=$(wc -l <"$session_log")
    plasma_start_ostavel "$ostavel" "$artifacts/ostavel-$1.log"
}

# Our tray item's bus name, its tooltip (the countdown while working) and its menu, as the panel
# reads them.
bus_name=""
find_bus_name() {
    local name pid
    for name in $(gdbus call --session --dest org.kde.StatusNotifierWatcher \
        --object-path /StatusNotifierWatcher --method org.freedesktop.DBus.Properties.Get \
        org.kde.StatusNotifierWatcher RegisteredStatusNotifierItems 2>/dev/null | grep -o ':[0-9.]*'); do
        pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null |
            grep -o '[0-9]\+' | tail -1)
        [ "$pid" = "$ostavel_pid" ] && bus_name="$name" && return 0
    done
    return 1
}
tooltip_seconds() {
    gdbus call --session --dest "$bus_name" --object-path /StatusNotifierItem \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem ToolTip 2>/dev/null |
        grep -o "'[0-9]\+s'" | tr -d "'s"
}
menu_event() { # ID EVENT
    gdbus call --session --dest "$bus_name" --object-path /MenuBar \
        --method com.canonical.dbusmenu.Event -- "$1" "$2" '<0>' 0 >/dev/null
}
menu_layout() {
    gdbus call --session --dest "$bus_name" --object-path /MenuBar \
        --method com.canonical.dbusmenu.GetLayout -- 0 -1 '[]' 2>/dev/null
}
menu_shows() { menu_layout | grep -qF "'label': <'$1'>"; }
menu_click() {
    local id
    id=$(menu_layout | grep -o "([0-9]\+, {[^{}]*'label': <'$1'>" | grep -o '^([0-9]\+' | tr -d '(')
    [ -n "$id" ] && menu_event 0 opened && menu_event "$id" clicked && menu_event 0 closed
}

# Idle time. The pointer stays inside the desktop, away from the panel; each nudge is input.
plasma_pointer_to 600 300
nudge() { plasma_input r1,0 r-1,0; }
working_for() { nudge && [ "$(tooltip_seconds)" -le "$1" ] 2>/dev/null; }
start_ostavel idle '{"workDurationSeconds":12,"preAlertDurationSeconds":3,
    "cursorAlertDurationSeconds":0,"breakDurationSeconds":5,"idleThresholdSeconds":2,
    "naturalBreakSeconds":2,"tickIntervalSeconds":0.25,"longBreakEnabled":false,
    "sendAnonymousCrashReports":false}'
wait_for 20 find_bus_name || fail "our tray item did not register"
grep -q "Idle time from Wayland ext_idle_notifier_v1" "$artifacts/ostavel-idle.log" ||
    fail "the idle time does not come from KWin's idle notifications"
# Some seconds of work, so that a work time carried over would show.
wait_for 20 working_for 8 || fail "no work counted while input came: $(tooltip_seconds)"
wait_for 10 logged "Working → Idle" || fail "no idleness without input"
# The status panel in the menu, as the panel asks for it when it opens the menu: input would end
# the natural break.
menu_event 0 opened || fail "the menu would not open"
wait_for 10 menu_shows "On a natural break" || fail "no natural break: $(menu_layout)"
menu_event 0 closed
[ "$(logged_times "Idle → Working")" = 1 ] || fail "back to work without input"
comes_back() { nudge && logged_times "Idle → Working" | grep -qx 2; }
wait_for 10 comes_back || fail "input did not bring work back"
restarted() { nudge && left=$(tooltip_seconds) && [ "$left" -ge 10 ] 2>/dev/null; }
wait_for 5 restarted || fail "the natural break did not restart the work time: ${left:-no} seconds left"
logged "Pre-Alert\|On Break" && fail "a break came"
idle_run=$ostavel_pid
menu_click "Quit Ostavel" || fail "no Quit in the menu: $(menu_layout)"
wait_for 10 bash -c "! kill -0 $ostavel_pid 2>/dev/null" || fail "Quit did not quit"

# Full screen. The reports our KWin script sends, as the bus carries them.
dbus-monitor --session "type='method_call',member='Report'" >"$artifacts/kwin-reports.log" 2>&1 &
pids+=($!)
on_window() { # PID JS-STATEMENT-ON-c
    plasma_kwin_eval "workspace.clientList().filter(c => c.pid === $1).map(c => { $2; return 1; }).length" |
        grep -qx 1
}
# The last report our script sent, as one line of JSON.
last_report() { grep -A1 "member=Report" "$artifacts/kwin-reports.log" | grep '^   string' |
    tail -1 | sed 's/^   string "\(.*\)"$/\1/'; }
reports() { last_report | grep -q "$1"; }
window_at() { echo "\"pid\":$1,\"x\":$2,\"y\":0,\"width\":1280,\"height\":800"; }
# One terminal is full screen already when Ostavel starts, so a short work time is enough.
weston-terminal --fullscreen >"$artifacts/terminal1.log" 2>&1 &
terminal1=$!
pids+=("$terminal1")
full_screen() { plasma_kwin_eval "workspace.clientList().filter(c => c.pid === $1 && c.fullScreen).length" | grep -qx 1; }
wait_for 10 full_screen "$terminal1" || fail "the first terminal is not full screen"
start_ostavel fullscreen '{"workDurationSeconds":6,"preAlertDurationSeconds":2,
    "cursorAlertDurationSeconds":1,"breakDurationSeconds":4,"idleThresholdSeconds":600,
    "naturalBreakSeconds":900,"longBreakEnabled":false,"sendAnonymousCrashReports":false}'
ostavel_log="$artifacts/ostavel-fullscreen.log"
wait_for 10 reports "$(window_at "$terminal1" 0)" || fail "no report of the first terminal: $(last_report)"
on_window "$terminal1" "workspace.sendClientToScreen(c, 1)" || fail "cannot move the terminal"
wait_for 10 reports "$(window_at "$terminal1" 1280)" ||
    fail "the terminal did not go to the second output: $(last_report)"
weston-terminal --fullscreen >"$artifacts/terminal2.log" 2>&1 &
terminal2=$!
pids+=("$terminal2")
wait_for 10 reports "$(window_at "$terminal2" 0)" || fail "no report of the second terminal: $(last_report)"
wait_for 10 logged "Idle → Working" || fail "work never started"

# Held back by the terminal on the second output, which comes first in KWin's list.
wait_for 20 logged "Working → Break Blocked" || fail "the break was not held back"
detected() { grep -q "Fullscreen detected: .* (PID $1), bounds: 1280.000000x800.000000" "$ostavel_log"; }
wait_for 5 detected "$terminal1" || fail "the terminal on the second output was not seen"
# Then by the one on the first output alone; then by none once it leaves full screen.
kill "$terminal1"
wait_for 10 detected "$terminal2" || fail "the terminal on the first output was not seen"
logged "Break Blocked → Pre-Alert" && fail "released while a terminal was full screen"
on_window "$terminal2" "c.fullScreen = false" || fail "cannot end the terminal's full screen"
wait_for 10 logged "Break Blocked → Pre-Alert" || fail "the break stayed held back: $(last_report)"
wait_for 10 logged "Pre-Alert → On Break" || fail "no break"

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
wait_for 10 logged "On Break → Idle" || fail "the break did not end"
grep "Fullscreen detected: .* (PID $ostavel_pid)" "$ostavel_log" && fail "our own window counted"
grep -q "KWin reports no full-screen windows" "$ostavel_log" && fail "our script did not load"
kill -0 "$ostavel_pid" 2>/dev/null || fail "ostavel exited"

# Nothing of ours in the desktop's logs; KWin names a Wayland client it drops by its PID.
plasma_kwin_log_since "$kwin_start" >"$artifacts/kwin.log"
plasma_shell_log_since "$shell_start" >"$artifacts/plasmashell.log"
if grep -in "ostavel\|dbusmenu\|StatusNotifier\|XCB error\|js:\|typeerror\|referenceerror\|QMetaProperty\|(pid $idle_run)\|(pid $ostavel_pid)" \
    "$artifacts/kwin.log" "$artifacts/plasmashell.log"; then
    fail "the desktop logged the lines above"
fi
echo "Plasma: idleness stopped work and a natural break restarted it; full-screen Wayland windows on either output held the break, our cover did not"
