#!/usr/bin/env bash
# End to end: the real binary on a desktop of two RandR monitors side by side, with openbox and
# xcompmgr, a stored configuration of a few seconds of work, and input from xdotool. Checks the
# pre-alert pill and the cursor panel, then the break overlay on both monitors, and ends the break
# with two Tab presses. Screenshots stay in the artifact folder. Run inside
# tests/support/with-session.sh (x11, wm, dbus, pulse) with a 2560x800 screen.
# OSTAVEL_E2E_SKIP_ALERTS=1 skips the pill and cursor panel checks.
#
#   overlay-e2e.sh OSTAVEL STORE_DEFAULTS ARTIFACT_DIR
set -u
ostavel="$1"
store_defaults="$2"
artifacts="$3"
mkdir -p "$artifacts"
rm -f "$artifacts"/*.png "$artifacts"/*.log
# shellcheck source=../support/e2e-lib.sh
source "$(dirname "$0")/../support/e2e-lib.sh"
session_log="$XDG_DATA_HOME/Ostavel/session.log"
show_on_failure ostavel "$artifacts/ostavel.log"
show_on_failure session "$session_log"

visible() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null; }
visible_count() { visible "$1" | wc -l; }
has_visible() { [ "$(visible_count "$1")" -ge "${2:-1}" ]; }
geometry() { xdotool getwindowgeometry "$1" | awk '/Position/ { p = $2 } /Geometry/ { g = $2 } END { print p " " g }'; }
# Whether every break window has faded in all the way (Qt sets the EWMH opacity property).
covers_opaque() {
    local w
    for w in $(visible "Ostavel Break"); do
        xprop -id "$w" _NET_WM_WINDOW_OPACITY 2>/dev/null | grep -q "= 4294967295$" || return 1
    done
}
# Mean and maximum brightness (0..1) of a region of a screenshot.
brightness() { convert "$1" -crop "$2" +repage -colorspace Gray -format "%[fx:mean] %[fx:maxima]" info:; }

add_monitor left || fail "no RandR monitors"
add_monitor right || fail "no second monitor"
start_compositor "$artifacts/xcompmgr.log"

"$store_defaults" --configuration '{"workDurationSeconds":6,"preAlertDurationSeconds":5,
    "cursorAlertDurationSeconds":4,"breakDurationSeconds":60,"longBreakEnabled":false,
    "sendAnonymousCrashReports":false}' --bool com.ostavel.menuBarHintShown=true \
    --bool com.ostavel.onboardingCompleted=true ||
    fail "could not store the configuration"

xdotool mousemove 600 300
QT_LOGGING_RULES="com.ostavel.app.*.info=true" "$ostavel" >"$artifacts/ostavel.log" 2>&1 &
ostavel_pid=$!
pids=("$ostavel_pid" "${pids[@]}")
wait_for 10 grep -q "Idle → Working" "$session_log" 2>/dev/null || fail "work never started"

if [ "${OSTAVEL_E2E_SKIP_ALERTS:-0}" = 1 ]; then
    echo "SKIPPED: pre-alert pill and cursor panel checks (OSTAVEL_E2E_SKIP_ALERTS=1)"
else
    wait_for 15 has_visible "Ostavel Pre-Alert" || fail "no pre-alert pill"
    # Both are read before the one screenshot: on a loaded machine a picture can take longer than
    # the cursor panel stays.
    pill=$(visible "Ostavel Pre-Alert" | head -1)
    read -r pill_pos _ <<<"$(geometry "$pill")"
    [ "${pill_pos##*,}" -lt 200 ] || fail "the pill is not at the top: $pill_pos"
    wait_for 10 has_visible "Ostavel Cursor Alert" || fail "no cursor panel"
    screenshot "$artifacts/alerts.png" 1280x800+0+0
fi

wait_for 30 has_visible "Ostavel Break" 2 || fail "the overlay did not cover both monitors"
wait_for 5 covers_opaque || fail "the break windows did not fade in"
screenshot "$artifacts/overlay.png"
covers=$(visible "Ostavel Break")
[ "$(echo "$covers" | wc -l)" = 2 ] || fail "expected 2 break windows: $covers"
main=""
for w in $covers; do
    g=$(geometry "$w")
    case "$g" in
    "0,0 1280x800") main=$w ;;
    "1280,0 1280x800") side=$w ;;
    *) fail "a break window does not fit a monitor: $g" ;;
    esac
done
[ -n "$main" ] && [ -n "${side:-}" ] || fail "one window per monitor expected"

# A monitor that goes during the break loses its window; one that comes gets one.
xrandr --delmonitor right >/dev/null
wait_for 5 bash -c "[ \$(xdotool search --onlyvisible --name '^Ostavel Break\$' | wc -l) = 1 ]" ||
    fail "the window of a removed monitor stayed"
add_monitor right
wait_for 5 has_visible "Ostavel Break" 2 || fail "a monitor that came back got no window"
for w in $(visible "Ostavel Break"); do
    [ "$(geometry "$w")" = "1280,0 1280x800" ] && side=$w
done
wait_for 5 covers_opaque || fail "the new break window did not fade in"
screenshot "$artifacts/overlay.png"

# Both monitors are dimmed; only the main one carries bright text.
read -r main_mean main_max <<<"$(brightness "$artifacts/overlay.png" 1280x800+0+0)"
read -r side_mean side_max <<<"$(brightness "$artifacts/overlay.png" 1280x800+1280+0)"
echo "main monitor brightness mean $main_mean max $main_max; side mean $side_mean max $side_max"
awk -v m="$main_mean" -v s="$side_mean" 'BEGIN { exit !(m < 0.3 && s < 0.3) }' ||
    fail "a monitor is not dimmed"
awk -v m="$main_max" -v s="$side_max" 'BEGIN { exit !(m > 0.9 && s < 0.5) }' ||
    fail "the texts are not on the main monitor only"

# The side cover lets the pointer through to what lies beneath; the main window has the keyboard.
xdotool mousemove 1900 400
under=$(xdotool getmouselocation | sed -n 's/.*window:\([0-9]*\).*/\1/p')
[ "$under" != "$side" ] || fail "the side cover takes the pointer"
focused=$(xdotool getwindowfocus)
[ "$focused" = "$main" ] || fail "the main break window has no keyboard focus ($focused, not $main)"

# Two presses 0.15 s apart, as a person makes them: a double Tab is two within 0.4 s. One xdotool
# sends both, so a loaded machine does not spread them apart by starting a second one.
xdotool key --delay 150 Tab Tab
wait_for 5 grep -q "On Break → Idle" "$session_log" || fail "double Tab did not end the break"
grep -q "Skip break" "$artifacts/ostavel.log" || fail "the break ended, but not by a skip"
wait_for 3 bash -c "[ -z \"\$(xdotool search --onlyvisible --name '^Ostavel Break\$')\" ]" ||
    fail "break windows stayed after the break"
screenshot "$artifacts/after-break.png"
[ "$(xdotool getwindowfocus)" != "$main" ] || fail "the keyboard was not given back"

# Without a compositor the next break's covers are opaque: nothing of the desktop shows through.
kill "$compositor"
wait "$compositor" 2>/dev/null
wait_for 30 has_visible "Ostavel Break" 2 || fail "no overlay on the second break"
wait_for 5 covers_opaque || fail "the second break's windows did not fade in"
screenshot "$artifacts/overlay-no-compositor.png"
read -r side_mean side_max <<<"$(brightness "$artifacts/overlay-no-compositor.png" 1280x800+1280+0)"
read -r main_mean main_max <<<"$(brightness "$artifacts/overlay-no-compositor.png" 1280x800+0+0)"
echo "without a compositor: main mean $main_mean max $main_max; side mean $side_mean max $side_max"
awk -v s="$side_max" -v m="$side_mean" 'BEGIN { exit !(s - m < 0.02 && m < 0.3) }' ||
    fail "the side cover is not an even opaque fill without a compositor"
awk -v m="$main_max" 'BEGIN { exit !(m > 0.9) }' || fail "no texts on the main monitor"
# The opaque side cover takes the click that would land on a window nobody can see; the keyboard
# stays with the main window.
main=""
side=""
for w in $(visible "Ostavel Break"); do
    case "$(geometry "$w")" in
    "0,0 1280x800") main=$w ;;
    "1280,0 1280x800") side=$w ;;
    esac
done
xdotool mousemove 1900 400
under=$(xdotool getmouselocation | sed -n 's/.*window:\([0-9]*\).*/\1/p')
[ "$under" = "$side" ] || fail "the opaque side cover lets the pointer through ($under, not $side)"
xdotool click 1
# Nothing to wait for: the focus must not move, and a window manager that moved it would not say.
sleep 0.2
[ "$(xdotool getwindowfocus)" = "$main" ] || fail "a click on the side cover took the keyboard"
xdotool key --delay 150 Tab Tab
wait_for 5 bash -c "[ \$(grep -c 'On Break → Idle' '$session_log') = 2 ]" ||
    fail "double Tab did not end the second break"

kill -0 "$ostavel_pid" 2>/dev/null || fail "ostavel exited"
cp "$session_log" "$artifacts/session.log"
echo "overlay on both monitors, ended by double Tab; screenshots in $artifacts"
