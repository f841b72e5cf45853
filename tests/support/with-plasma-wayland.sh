#!/usr/bin/env bash
# Runs one command inside a private Plasma desktop on Wayland: Debian's own kwin_wayland, headless
# with XWayland on two virtual outputs of 1280x800 side by side, kded5 (the tray's
# StatusNotifierWatcher) and plasmashell with its default bottom panel and System Tray on the first
# output. It has its own XDG folders and HOME, its own session bus (which starts Plasma's services
# on demand, as a login's does) and a system bus with a fake logind. The command gets DISPLAY
# (XWayland), WAYLAND_DISPLAY (a full path, as test mains move XDG_RUNTIME_DIR), XAUTHORITY, both
# bus addresses, OSTAVEL_KWIN_PID (the command may stop KWin), OSTAVEL_KWIN_LOG and
# OSTAVEL_PLASMASHELL_LOG (their logs so far). With --bare, KWin runs alone, without kded5 and
# plasmashell, for tests that need no panel: it is ready about 2 s sooner. Input goes through
# KWin's fake-input protocol, by the program built from kwin-fake-input.c, given in
# OSTAVEL_KWIN_FAKE_INPUT: a desktop file of the session's own grants it the protocol.
# tests/support/plasma-lib.sh has the helpers. Only the processes started here are stopped here,
# by PID.
#
#   OSTAVEL_KWIN_FAKE_INPUT=/path/to/kwin-fake-input with-plasma-wayland.sh [--bare] COMMAND...
set -u
bare=false
[ "${1:-}" = --bare ] && { bare=true; shift; }
[ $# -gt 0 ] || { echo "with-plasma-wayland.sh: no command" >&2; exit 2; }
input="${OSTAVEL_KWIN_FAKE_INPUT:-}"
[ -x "$input" ] || { echo "with-plasma-wayland.sh: OSTAVEL_KWIN_FAKE_INPUT names no program" >&2; exit 2; }
input="$(realpath "$input")"

support="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=wait-for.sh
source "$support/wait-for.sh"
# shellcheck source=private-root.sh
source "$support/private-root.sh"
root="" # set by private_root
private_root ostavel-plasma
export HOME="$root/home"

unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS PULSE_SERVER SESSION_MANAGER
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE XDG_SESSION_DESKTOP=KDE
export KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
export NO_AT_BRIDGE=1 QT_ACCESSIBILITY=0

# Nothing of the desktop's own may come up over the test's windows, or slow it down: no screen
# locker, no animations.
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications"
printf '[Daemon]\nAutolock=false\nLockOnResume=false\n' >"$XDG_CONFIG_HOME/kscreenlockerrc"
printf '[KDE]\nAnimationDurationFactor=0\n' >"$XDG_CONFIG_HOME/kdeglobals"

# KWin offers fake input only to a program that a desktop file names, as it reads them at start.
cat >"$XDG_DATA_HOME/applications/ostavel-test-input.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Ostavel test input
Exec=$input
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
EOF
# KWin takes screenshots only for a program that a desktop file names: a copy of the Python
# interpreter of the session's own runs tests/support/kwin-screenshot.py.
mkdir -p "$root/bin"
cp "$(realpath /usr/bin/python3)" "$root/bin/python3"
export OSTAVEL_KWIN_SCREENSHOT_PYTHON="$root/bin/python3"
cat >"$XDG_DATA_HOME/applications/ostavel-test-screenshot.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Ostavel test screenshot
Exec=$root/bin/python3
NoDisplay=true
X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2
EOF
kbuildsycoca5 --noincremental >"$root/kbuildsycoca5.log" 2>&1 || die "kbuildsycoca5 failed" "$root/kbuildsycoca5.log"

bus system DBUS_SYSTEM_BUS_ADDRESS
bus session DBUS_SESSION_BUS_ADDRESS activation
start_reporting logind "logind ready" /usr/bin/python3 "$support/fake-logind.py"

# Debian's kwin_wayland carries the file capability cap_sys_resource; where the bounding set
# lacks it (a container), exec refuses it, and a copy without the capability runs.
kwin=/usr/bin/kwin_wayland
bounding=$(sed -n 's/^CapBnd:\s*//p' /proc/self/status)
if [ $(((16#$bounding >> 24) & 1)) = 0 ]; then
    cp /usr/bin/kwin_wayland "$root/kwin_wayland"
    kwin="$root/kwin_wayland"
fi

# KWin runs this once XWayland is up, with the session's DISPLAY and XAUTHORITY set.
printf '#!/bin/sh\nenv >"%s.tmp" && mv "%s.tmp" "%s"\n' "$root/kwin.env" "$root/kwin.env" \
    "$root/kwin.env" >"$root/session-started.sh"
chmod +x "$root/session-started.sh"
export OSTAVEL_KWIN_LOG="$root/kwin.log"
socket="wayland-ostavel"
QT_LOGGING_RULES="kwin_scripting.debug=true" "$kwin" --virtual --xwayland --socket "$socket" --width 1280 --height 800 --output-count 2 \
    "$root/session-started.sh" >"$OSTAVEL_KWIN_LOG" 2>&1 &
pids+=($!)
export OSTAVEL_KWIN_PID=$!
kwin_pid=$!
wait_while_alive 60 "$kwin_pid" test -f "$root/kwin.env" || die "kwin_wayland did not start" "$OSTAVEL_KWIN_LOG"
DISPLAY=$(sed -n 's/^DISPLAY=//p' "$root/kwin.env")
XAUTHORITY=$(sed -n 's/^XAUTHORITY=//p' "$root/kwin.env")
[ -n "$DISPLAY" ] || die "no XWayland display" "$OSTAVEL_KWIN_LOG"
export DISPLAY WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/$socket"
if [ -n "$XAUTHORITY" ]; then export XAUTHORITY; else unset XAUTHORITY; fi
start_reporting input "input ready" "$input" --hold
# As startplasma-wayland does: services the bus starts on demand get the display too.
dbus-update-activation-environment --all >>"$root/dbus.log" 2>&1 || die "could not update the bus' environment" "$root/dbus.log"
$bare && run_in_private_root "$@"

has_owner() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}
export OSTAVEL_KDED_LOG="$root/kded5.log"
kded5 >"$OSTAVEL_KDED_LOG" 2>&1 &
pids+=($!)
wait_while_alive 30 $! has_owner org.kde.StatusNotifierWatcher || die "kded5 has no StatusNotifierWatcher" "$OSTAVEL_KDED_LOG"

export OSTAVEL_PLASMASHELL_LOG="$root/plasmashell.log"
plasmashell --no-respawn >"$OSTAVEL_PLASMASHELL_LOG" 2>&1 &
pids+=($!)
tray_ready() {
    gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
        --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
        IsStatusNotifierHostRegistered 2>/dev/null | grep -q true
}
wait_while_alive 60 $! tray_ready || die "plasmashell's System Tray did not start" "$OSTAVEL_PLASMASHELL_LOG"

run_in_private_root "$@"
