#!/usr/bin/env bash
# Debian's real Plasma on Wayland, with a native Wayland terminal focused
# (tests/support/with-plasma-wayland.sh). The tray: the panel draws our menu above itself, clear
# of the panel and the icon; a left or right click opens it, a second click on the icon or Esc
# closes it, and its commands work from the keyboard, while no key reaches the terminal. Then 10
# breaks, each skipped by a double Tab that only the break cover gets. Neither KWin's nor
# plasmashell's log holds a line about us.
#
#   plasma-tray.sh OSTAVEL STORE_DEFAULTS ARTIFACT_DIR
set -u
ostavel="$1"
store_defaults="$2"
artifacts="$3"
breaks=10
mkdir -p "$artifacts"
rm -f "$artifacts"/*.png "$artifacts"/*.log
# shellcheck source=../support/e2e-lib.sh
source "$(dirname "$0")/../support/e2e-lib.sh"
# shellcheck source=../support/plasma-lib.sh
source "$(dirname "$0")/../support/plasma-lib.sh"
session_log="$XDG_DATA_HOME/Ostavel/session.log"
show_on_failure ostavel "$artifacts/ostavel*.log"
show_on_failure kwin "$OSTAVEL_KWIN_LOG"
show_on_failure plasmashell "$OSTAVEL_PLASMASHELL_LOG"
kwin_start=$(plasma_kwin_log_lines)
shell_start=$(plasma_shell_log_lines)

# The terminal's shell records every byte typed into it.
keys="$artifacts/terminal-keys.log"
recorder="$OSTAVEL_TEST_SESSION_ROOT/record-keys.sh"
printf '#!/bin/sh\nstty -icanon -echo\nexec cat >"%s"\n' "$keys" >"$recorder"
chmod +x "$recorder"
terminal="Wayland Terminal"
weston-terminal --shell="$recorder" >"$artifacts/weston-terminal.log" 2>&1 &
pids+=($!)
terminal_ready() { [ -f "$keys" ] && plasma_focus_is "$terminal"; }
wait_for 20 terminal_ready || fail "the terminal did not get the keyboard"
plasma_key a
wait_for 5 grep -q a "$keys" || fail "keys sent through KWin do not reach the terminal"

tray_laid_out() { read -r tray_x tray_y tray_w tray_h < <(plasma_tray_geometry) && [ "${tray_w:-0}" -gt 0 ]; }
wait_for 20 tray_laid_out || fail "no System Tray in the panel"
"$store_defaults" --bool com.ostavel.onboardingCompleted=true --bool com.ostavel.menuBarHintShown=true ||
    fail "could not store defaults"
dbus-monitor --session "interface=com.canonical.dbusmenu,member=Event" >"$artifacts/menu-events.log" 2>&1 &
pids+=($!)
plasma_start_ostavel "$ostavel" "$artifacts/ostavel.log"

# Our icon comes first in the tray (its category sorts first): the tray grows by its cell.
grown() {
    read -r x _ w _ < <(plasma_tray_geometry) && [ "$w" -gt "$tray_w" ] &&
        cell=$((w - tray_w)) tray_x=$x tray_w=$w
}
wait_for 20 grown || fail "our icon did not join the System Tray"
icon_x=$((tray_x + cell / 2 - 1))
icon_y=$((tray_y + tray_h / 2))
panel_y=$(plasma_kwin_eval 'workspace.clientList().filter(c => c.dock).map(c => c.y)[0]')

# The menu's state, from what plasmashell tells our menu: its last "opened" or "closed".
menu_state() { grep -o 'string "\(opened\|closed\)"' "$artifacts/menu-events.log" | tail -1 | tr -d '"' | cut -d' ' -f2; }
menu_openings() { grep -c 'string "opened"' "$artifacts/menu-events.log"; }
is_open() { [ "$(menu_state)" = opened ]; }
is_closed() { [ "$(menu_state)" = closed ]; }
# Nothing of ours in the desktop's logs, now and after the breaks: our X connection's resources
# share the high bits of its first window's id.
desktop_logged_us() {
    plasma_kwin_log_since "$kwin_start" >"$artifacts/kwin-$1.log"
    plasma_shell_log_since "$shell_start" >"$artifacts/plasmashell-$1.log"
    if grep -in "ostavel\|dbusmenu\|StatusNotifier\|XCB error\|transient" \
        "$artifacts/kwin-$1.log" "$artifacts/plasmashell-$1.log"; then
        fail "the desktop logged the lines above (phase: $1); our X windows were $(cat "$artifacts/x-windows.log")"
    fi
}
our_x_windows() {
    xdotool search --all --pid "$ostavel_pid" 2>/dev/null | while read -r id; do printf '0x%x ' "$id"; done >>"$artifacts/x-windows.log"
}
click_icon() { plasma_pointer_to "$icon_x" "$icon_y" && plasma_click "${1:-left}"; }
# Two clicks on the icon closer than the desktop's double-click time (Plasma's default, 400 ms)
# would make one double click.
past_double_click() { sleep 0.5; }

# The icon's hover highlight is in both pictures.
plasma_pointer_to "$icon_x" "$icon_y"
plasma_screenshot_settled "$artifacts/plasma-before-menu.png" || fail "no screenshot"
click_icon
wait_for 5 is_open || fail "a left click on the icon opened no menu"
plasma_screenshot_settled "$artifacts/plasma-menu.png" || fail "no screenshot"
# What changed on the first output, but for our icon's cell (its picture follows the countdown)
# and the clock: the menu, above the panel, whose content stays as it was. The menu's shadow may
# touch the panel's top edge.
changes() {
    convert "$artifacts/plasma-before-menu.png" "$artifacts/plasma-menu.png" -crop 1280x800+0+0 +repage \
        -compose difference -composite -fill black \
        -draw "rectangle $((icon_x - cell / 2)),$panel_y $((icon_x + cell / 2)),800" \
        -draw "rectangle $((tray_x + tray_w)),$panel_y 1280,800" -threshold 10% "$@" 2>/dev/null
}
read -r mw mh < <(changes -trim -format '%w %h' info:)
[ "${mw:-0}" -gt 100 ] && [ "${mh:-0}" -gt 100 ] || fail "no menu on screen: ${mw:-} ${mh:-}"
[ "$(changes -crop "1280x$((800 - panel_y - 4))+0+$((panel_y + 4))" +repage -format '%[max]' info:)" = 0 ] ||
    fail "the menu covers the panel (see $artifacts/plasma-menu.png)"

# Esc closes it; a left or right click opens it, a second click on the icon closes it and it
# stays closed.
plasma_key Escape
wait_for 5 is_closed || fail "Esc did not close the menu"
for button in left right left; do
    past_double_click
    click_icon "$button"
    wait_for 5 is_open || fail "a $button click opened no menu"
    before=$(menu_openings)
    past_double_click
    click_icon
    wait_for 5 is_closed || fail "a click on the icon did not close the menu a $button click opened"
    past_double_click
    [ "$(menu_openings)" = "$before" ] || fail "the click that closed the menu a $button click opened opened it again"
done
if grep -q "$(printf '\033')" "$keys"; then fail "Esc reached the terminal"; fi

# Commands from the keyboard: Down to the 5th command, Settings…, Return.
past_double_click
click_icon
wait_for 5 is_open || fail "the menu did not open"
plasma_key Down Down Down Down Down Return
wait_for 10 xdotool search --onlyvisible --name "^Ostavel Settings$" >/dev/null ||
    fail "Down and Return on Settings… opened no settings window"
wait_for 5 plasma_focus_is "Ostavel Settings" ||
    fail "the settings window has no keyboard: it is on '$(plasma_focus_title)'"
our_x_windows
past_double_click
click_icon
wait_for 5 is_open || fail "the menu did not open"
plasma_key Down Down Down Down Down Down Return
wait_for 10 bash -c "! kill -0 $ostavel_pid 2>/dev/null" || fail "Return on Quit Ostavel did not quit"
desktop_logged_us menu

# Breaks: a few seconds of work apart, each skipped with a double Tab while the terminal had the
# keyboard before.
plasma_pointer_to 600 400 && plasma_click # inside the terminal
wait_for 5 plasma_focus_is "$terminal" || fail "the terminal did not get the keyboard back"
"$store_defaults" --configuration '{"workDurationSeconds":3,"preAlertDurationSeconds":2,
    "cursorAlertDurationSeconds":1,"breakDurationSeconds":60,"idleThresholdSeconds":600,
    "tickIntervalSeconds":0.25,"longBreakEnabled":false,"sendAnonymousCrashReports":false}' ||
    fail "could not store the configuration"
plasma_start_ostavel "$ostavel" "$artifacts/ostavel-breaks.log"
count() { grep -c "$1" "$session_log" 2>/dev/null; }
at_least() { [ "$(count "$1")" -ge "$2" ]; }
# KWin gives the cover its keyboard focus, and then XWayland its X focus, which is where the keys
# go: only once both are there does a person see the cover and can press Tab.
cover_has_keyboard() {
    plasma_focus_is "Ostavel Break" &&
        [ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = "Ostavel Break" ]
}
for ((i = 1; i <= breaks; i++)); do
    wait_for 20 at_least "→ On Break" "$i" || fail "break $i did not start"
    wait_for 5 cover_has_keyboard || fail "break $i: the keyboard stayed with '$(plasma_focus_title)'"
    [ "$i" = 1 ] && our_x_windows
    plasma_key Tab Tab
    wait_for 5 at_least "On Break → Idle" "$i" || fail "double Tab did not end break $i"
    wait_for 5 plasma_focus_is "$terminal" || fail "break $i: the keyboard did not return to the terminal"
done
[ "$(grep -c "Skip break" "$artifacts/ostavel-breaks.log")" = "$breaks" ] || fail "not every break was skipped"
if grep -q "$(printf '\t')" "$keys"; then fail "Tab presses reached the terminal under the cover"; fi

desktop_logged_us breaks
echo "Plasma: the panel's menu opened clear of the panel, closed by click and Esc, ran commands from the keyboard; $breaks breaks skipped by double Tab"
