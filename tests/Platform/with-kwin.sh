#!/usr/bin/env bash
# Runs one command on Debian's KWin, headless under Wayland on two virtual outputs, with its own
# XDG folders, home and session bus. The command gets WAYLAND_DISPLAY and OSTAVEL_TEST_KWIN_PID
# (it may stop KWin) and OSTAVEL_TEST_KWIN_LOG, KWin's log, kept in ARTIFACTS/kwin.log.
#
#   with-kwin.sh ARTIFACTS FAKE_INPUT_PROGRAM command args...
# FAKE_INPUT_PROGRAM is given org_kde_kwin_fake_input through a desktop entry, as KWin requires.
set -u
artifacts="$1"
fake_input="$2"
shift 2
here="$(dirname "${BASH_SOURCE[0]}")/../support"
# shellcheck source=../support/wait-for.sh
source "$here/wait-for.sh"
# shellcheck source=../support/private-root.sh
source "$here/private-root.sh"
root="" # set by private_root
private_root ostavel-kwin
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS XDG_CURRENT_DESKTOP QT_QPA_PLATFORM
export HOME="$root/home"
mkdir -p "$artifacts"

exec {afd}<> <(:)
dbus-daemon --session --nofork --nopidfile --print-address="$afd" >"$root/dbus.log" 2>&1 &
pids+=($!)
address=""
read -r -t 10 address <&"$afd"
exec {afd}<&-
[ -n "$address" ] || { echo "with-kwin.sh: dbus-daemon did not start" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS="$address"

mkdir -p "$XDG_DATA_HOME/applications"
cat >"$XDG_DATA_HOME/applications/ostavel-test-fake-input.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Ostavel test input
Exec="$fake_input"
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
ENTRY
kbuildsycoca5 >"$root/sycoca.log" 2>&1 || { cat "$root/sycoca.log" >&2; exit 1; }

# Debian's binary carries cap_sys_resource, which a container's bounding set may lack: then exec
# fails. A plain copy has no capability and runs the same.
cp /usr/bin/kwin_wayland "$root/kwin_wayland"
"$root/kwin_wayland" --virtual --socket wayland-ostavel --width 1280 --height 800 \
    --output-count 2 >"$artifacts/kwin.log" 2>&1 &
pids+=($!)
export OSTAVEL_TEST_KWIN_PID=$!
kwin_listening() { [ -S "$XDG_RUNTIME_DIR/wayland-ostavel" ] || ! kill -0 "$OSTAVEL_TEST_KWIN_PID"; }
if ! wait_for 20 kwin_listening || ! kill -0 "$OSTAVEL_TEST_KWIN_PID"; then
    echo "with-kwin.sh: KWin did not start" >&2
    cat "$artifacts/kwin.log" >&2
    exit 1
fi
# A full path: the test mains move XDG_RUNTIME_DIR to a folder of their own.
export WAYLAND_DISPLAY="$XDG_RUNTIME_DIR/wayland-ostavel" OSTAVEL_TEST_KWIN_LOG="$artifacts/kwin.log"

run_in_private_root "$@"
