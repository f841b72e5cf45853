#!/usr/bin/env bash
# Runs one command inside a private GNOME Shell desktop: Debian's own gnome-shell, headless on
# Wayland with XWayland and two virtual monitors (1280x800, the primary, and 1024x768 to its
# right), the AppIndicator extension on, its own XDG folders and HOME, its own session bus and a
# system bus with a fake logind. The command gets DISPLAY (XWayland), WAYLAND_DISPLAY, XAUTHORITY,
# both bus addresses, and OSTAVEL_GNOME_SHELL_LOG (the shell's log so far). Input goes through
# Mutter's RemoteDesktop (tests/support/gnome-remote-input.py, already running), and the shell's
# Eval answers (a test extension turns its unsafe mode on): tests/support/gnome-lib.sh has the
# helpers. Only the processes started here are stopped here, by PID.
#
#   with-gnome-shell.sh command args...
set -u
[ $# -gt 0 ] || { echo "with-gnome-shell.sh: no command" >&2; exit 2; }

support="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=wait-for.sh
source "$support/wait-for.sh"

# shellcheck source=private-root.sh
source "$support/private-root.sh"
root="" # set by private_root
private_root ostavel-gnome
export HOME="$root/home"

# Settings in a file of the session's own: no dconf service to start, nothing of the user's read.
export GSETTINGS_BACKEND=keyfile
export NO_AT_BRIDGE=1 GTK_A11Y=none
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS PULSE_SERVER

bus system DBUS_SYSTEM_BUS_ADDRESS
bus session DBUS_SESSION_BUS_ADDRESS
start_reporting logind "logind ready" /usr/bin/python3 "$support/fake-logind.py"

extensions="$XDG_DATA_HOME/gnome-shell/extensions"
mkdir -p "$extensions"
cp -r "$support/gnome-shell-test-extension" "$extensions/ostavel-test@ostavel.test"
gsettings set org.gnome.shell enabled-extensions \
    "['ostavel-test@ostavel.test', 'ubuntu-appindicators@ubuntu.com']"
# OSTAVEL_GNOME_EXTENSIONS_FROM: a folder of extensions laid out as `cmake --install` puts them
# under share/gnome-shell/extensions; each is copied into the session's own data folder (where
# `--prefix ~/.local` puts it for a user) and on from the start.
for extension in "${OSTAVEL_GNOME_EXTENSIONS_FROM:-/nonexistent}"/*@*/; do
    [ -f "$extension/metadata.json" ] || continue
    cp -r "$extension" "$extensions/"
    enabled=$(gsettings get org.gnome.shell enabled-extensions)
    gsettings set org.gnome.shell enabled-extensions "${enabled%]}, '$(basename "$extension")']"
done
# Nothing of the shell's own may come up over the test's windows: the first-login tour, the
# screen shield, the blank screen.
gsettings set org.gnome.shell welcome-dialog-last-shown-version '999'
gsettings set org.gnome.desktop.session idle-delay 0
gsettings set org.gnome.desktop.screensaver lock-enabled false

export OSTAVEL_GNOME_SHELL_LOG="$root/gnome-shell.log"
XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME gnome-shell --wayland --headless \
    --virtual-monitor 1280x800 --virtual-monitor 1024x768 >"$OSTAVEL_GNOME_SHELL_LOG" 2>&1 &
pids+=($!)
export OSTAVEL_GNOME_SHELL_PID=$!

# shellcheck source=gnome-lib.sh
source "$support/gnome-lib.sh"
shell_ready() { [ "$(gnome_eval 'Main.layoutManager._startingUp' 2>/dev/null)" = false ]; }
wait_while_alive 60 "$OSTAVEL_GNOME_SHELL_PID" shell_ready || die "gnome-shell did not start" "$OSTAVEL_GNOME_SHELL_LOG"
# The shell opens on its overview; a desktop in use shows the windows.
gnome_eval 'Main.overview.hide()' >/dev/null
overview_hidden() { [ "$(gnome_eval 'Main.overview.visible || Main.overview.animationInProgress')" = false ]; }
wait_for 10 overview_hidden || die "the overview stayed open" "$OSTAVEL_GNOME_SHELL_LOG"

DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$OSTAVEL_GNOME_SHELL_LOG" | head -1)
[ -n "$DISPLAY" ] || die "no XWayland display" "$OSTAVEL_GNOME_SHELL_LOG"
export DISPLAY
XAUTHORITY=$(gnome_eval 'GLib.getenv("XAUTHORITY")')
[ -n "$XAUTHORITY" ] && [ "$XAUTHORITY" != null ] || die "no XAUTHORITY" "$OSTAVEL_GNOME_SHELL_LOG"
export XAUTHORITY
export WAYLAND_DISPLAY
WAYLAND_DISPLAY=$(sed -n "s/.*Using Wayland display name '\([^']*\)'.*/\1/p" \
    "$OSTAVEL_GNOME_SHELL_LOG" | head -1)
[ -n "$WAYLAND_DISPLAY" ] || die "no Wayland display" "$OSTAVEL_GNOME_SHELL_LOG"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME

start_reporting input "input ready" /usr/bin/python3 "$support/gnome-remote-input.py"

run_in_private_root "$@"
