#!/usr/bin/env bash
# The full-screen rule in Debian's real GNOME Shell on Wayland, with our shell extension installed
# as `cmake --install` lays it out: a native Wayland window (weston's terminal) in full screen
# holds the break on either monitor, named by its desktop entry, and the hold ends within a
# blocker round after it leaves full screen or closes. Our own break cover never counts. With the
# extension turned off the X11 walk decides alone (it cannot see the terminal) and the log says
# so once; turned on again, the terminal counts again. The shell logs nothing of ours.
#
#   gnome-fullscreen.sh BUILD_DIR OSTAVEL STORE_DEFAULTS ARTIFACT_DIR
set -u
if [ "${1:-}" != --inside ]; then
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/ostavel-install.XXXXXX")
    trap 'rm -rf "$prefix"' EXIT
    cmake --install "$1" --prefix "$prefix" >"$prefix/install.log" 2>&1 ||
        { cat "$prefix/install.log" >&2; exit 1; }
    OSTAVEL_GNOME_EXTENSIONS_FROM="$prefix/share/gnome-shell/extensions" \
        bash "$(dirname "$0")/../support/with-gnome-shell.sh" bash "$0" --inside "${@:2}"
    exit $?
fi
ostavel="$2"
store_defaults="$3"
artifacts="$4"
mkdir -p "$artifacts"
rm -f "$artifacts"/gnome-fullscreen-*
# shellcheck source=../support/e2e-lib.sh
source "$(dirname "$0")/../support/e2e-lib.sh"
# shellcheck source=../support/gnome-lib.sh
source "$(dirname "$0")/../support/gnome-lib.sh"
ostavel_log="$artifacts/gnome-fullscreen-ostavel.log"
session_log="$XDG_DATA_HOME/Ostavel/session.log"
show_on_failure ostavel "$ostavel_log"
show_on_failure session "$session_log"
show_on_failure shell "$OSTAVEL_GNOME_SHELL_LOG"

uuid="ostavel-fullscreen@ostavel.com"
[ "$(gnome_eval "Main.extensionManager.lookup('$uuid').state")" = 1 ] ||
    fail "the shell did not load $uuid at start"
log_start=$(gnome_log_lines)

# The terminal's desktop entry, by its Wayland app id: it names the window. The user counts as at
# work all along, though the test types little.
mkdir -p "$XDG_DATA_HOME/applications"
printf '[Desktop Entry]\nType=Application\nName=Weston Terminal\nExec=weston-terminal\n' \
    >"$XDG_DATA_HOME/applications/org.freedesktop.weston.wayland-terminal.desktop"
"$store_defaults" --bool com.ostavel.onboardingCompleted=true \
    --bool com.ostavel.menuBarHintShown=true \
    --configuration '{"workDurationSeconds":12,"preAlertDurationSeconds":3,
        "cursorAlertDurationSeconds":2,"breakDurationSeconds":3,"longBreakEnabled":false,
        "idleThresholdSeconds":600,"sendAnonymousCrashReports":false}' ||
    fail "could not store the configuration"

# What the extension reports, as anyone on the session bus may ask it.
reported() {
    gdbus call --session --dest com.ostavel.ShellFullscreen \
        --object-path /com/ostavel/ShellFullscreen \
        --method com.ostavel.ShellFullscreen.GetFullscreenWindows 2>/dev/null
}
# session_count TEXT: the session log's lines that end with TEXT.
session_count() { grep -c -- "] $1\$" "$session_log" 2>/dev/null || true; }
session_has() { local count; count=$(session_count "$2"); [ "${count:-0}" -ge "$1" ]; }
# detected_on WIDTHxHEIGHT: the terminal held the break on the monitor of that size.
detected_on() {
    grep -q "Fullscreen detected: Weston Terminal (PID $terminal), bounds: ${1%x*}.000000x${1#*x}.000000, screen: ${1%x*}.000000x${1#*x}.000000" \
        "$ostavel_log"
}
# F11 switches weston's terminal in and out of full screen; input through Mutter, as typed.
press_f11() {
    within 10 gnome_focus_is "Wayland Terminal" ||
        fail "the terminal has no keyboard: it is on '$(gnome_focus_title)'"
    gnome_input Keys "[(87, true), (87, false)]"
}
# within SECONDS COMMAND...: wait_for by the clock, for commands that take a while themselves.
within() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.05
    done
}
start_terminal() {
    weston-terminal --fullscreen >>"$artifacts/gnome-fullscreen-weston.log" 2>&1 &
    terminal=$!
    pids+=("$terminal")
}
terminal_full_screen() {
    [ "$(gnome_eval "global.get_window_actors().some(a => a.meta_window.get_pid() === $terminal && a.meta_window.is_fullscreen())")" = true ]
}

terminal_on_monitor() {
    [ "$(gnome_eval "global.get_window_actors().some(a => a.meta_window.get_pid() === $terminal && a.meta_window.get_monitor() === $1)")" = true ]
}

start_terminal
within 10 terminal_full_screen || fail "the terminal did not go full screen"
QT_LOGGING_RULES="com.ostavel.app.*.info=true" "$ostavel" >"$ostavel_log" 2>&1 &
ostavel_pid=$!
pids+=("$ostavel_pid")

# On the first monitor, then moved to the second one (Super+Shift+Right) while full screen.
within 30 session_has 1 "Working → Break Blocked (Weston Terminal)" ||
    fail "the full-screen terminal did not hold the break"
detected_on 1280x800 || fail "the hold was not on the first monitor"
within 10 gnome_focus_is "Wayland Terminal" || fail "the terminal has no keyboard"
gnome_key super+shift+Right
# The shell may let the key combination pass (it did once on an idle machine), which is not ours
# to test: then the window is moved as the shell's own keybinding would.
if ! within 5 terminal_on_monitor 1; then
    echo "note: Super+Shift+Right did not move the terminal; moving it through the shell"
    gnome_eval "global.get_window_actors().find(a => a.meta_window.get_pid() === $terminal).meta_window.move_to_monitor(1)" >/dev/null
fi
within 10 terminal_on_monitor 1 || fail "the terminal did not move to the second monitor"
within 10 detected_on 1024x768 || fail "full screen on the second monitor held nothing"
gnome_screenshot "$artifacts/gnome-fullscreen-second-monitor.png"

# Out of full screen: the hold ends within a blocker round (2 s) and a tick or two; how long it
# took is printed.
ended_after() {
    awk -v from="$1" -v to="$(date +%s.%N)" -v what="$2" \
        'BEGIN { printf "the hold ended %.1f s after %s\n", to - from, what }'
}
press_f11
since=$(date +%s.%N)
within 8 session_has 1 "Break Blocked → Pre-Alert" ||
    fail "the hold did not end after the terminal left full screen"
ended_after "$since" "the terminal left full screen"

# The break cover is full screen too, and ours: reported by the shell, never counted.
within 10 session_has 1 "Pre-Alert → On Break" || fail "no break"
within 5 eval 'reported | grep -q ", $ostavel_pid)"' ||
    fail "the shell reports no break cover of ours, so nothing here shows it never counts: $(reported)"
within 10 session_has 1 "On Break → Idle" || fail "the break did not end"

# Full screen again on the second monitor, then closed.
press_f11
within 20 eval '[ "$(grep -c "→ Break Blocked (Weston Terminal)$" "$session_log")" -ge 2 ]' ||
    fail "full screen again on the second monitor held nothing"
detected_on 1024x768 || fail "the second hold was not on the second monitor"
kill "$terminal"
since=$(date +%s.%N)
within 8 session_has 2 "Break Blocked → Pre-Alert" || fail "the hold outlived the closed terminal"
ended_after "$since" "the terminal closed"
within 15 session_has 2 "On Break → Idle" || fail "the second break did not end"
if grep "Fullscreen detected: .*(PID $ostavel_pid)" "$ostavel_log"; then
    fail "our own break cover held the break"
fi

# The extension off: the X11 walk alone, which cannot see the terminal; said once.
gnome-extensions disable "$uuid" || fail "could not turn the extension off"
fallback="GNOME Shell extension $uuid is not running or not answering"
within 5 grep -q "$fallback" "$ostavel_log" || fail "the fallback was not logged"
terminal_on_monitor() {
    [ "$(gnome_eval "global.get_window_actors().some(a => a.meta_window.get_pid() === $terminal && a.meta_window.get_monitor() === $1)")" = true ]
}

start_terminal
within 10 terminal_full_screen || fail "the terminal did not go full screen again"
[ "$(session_count "Working → Pre-Alert")" = 0 ] ||
    fail "the pre-alert came before the terminal was full screen; the check proves nothing"
within 20 session_has 1 "Working → Pre-Alert" || fail "no pre-alert without the extension"
# On again, as after a reload: the terminal counts again once the break is over.
gnome-extensions enable "$uuid" || fail "could not turn the extension on"
within 30 eval '[ "$(grep -c "→ Break Blocked (Weston Terminal)$" "$session_log")" -ge 3 ]' ||
    fail "the extension turned on again did not hold the break"
[ "$(grep -c "$fallback" "$ostavel_log")" = 1 ] || fail "the fallback was not logged exactly once"

# The shell logged nothing about our windows, our item or our extension.
gnome_log_since "$log_start" >"$artifacts/gnome-fullscreen-shell.log"
if grep -n -i "ostavel\|ShellFullscreen\|StatusNotifierItem\|dbusmenu\|JS ERROR" \
    "$artifacts/gnome-fullscreen-shell.log" | grep -v "CalendarServer"; then
    fail "the shell logged the lines above"
fi
cp "$session_log" "$artifacts/gnome-fullscreen-session.log"
echo "GNOME Shell: a full-screen Wayland window held the break on both monitors, X11 alone after the extension went, and again once it came back"
