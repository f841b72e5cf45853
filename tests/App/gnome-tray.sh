#!/usr/bin/env bash
# The tray in Debian's real GNOME Shell on Wayland, with its AppIndicator extension: the shell
# draws our menu, so every click on the icon toggles it and its keys work (arrows, Return, Esc);
# the shell's log holds no error about our item, and no call to the item or its menu gets an
# error reply; the icon comes back as our item after the extension restarts. Run inside
# tests/support/with-gnome-shell.sh.
#
#   gnome-tray.sh OSTAVEL STORE_DEFAULTS ARTIFACT_DIR
set -u
ostavel="$1"
store_defaults="$2"
artifacts="$3"
mkdir -p "$artifacts"
rm -f "$artifacts"/gnome-tray-*
# shellcheck source=../support/e2e-lib.sh
source "$(dirname "$0")/../support/e2e-lib.sh"
# shellcheck source=../support/gnome-lib.sh
source "$(dirname "$0")/../support/gnome-lib.sh"
show_on_failure ostavel "$artifacts/gnome-tray-ostavel.log"
show_on_failure shell "$OSTAVEL_GNOME_SHELL_LOG"

"$store_defaults" --bool com.ostavel.onboardingCompleted=true || fail "could not store defaults"
dbus-monitor --session >"$artifacts/gnome-tray-bus.log" 2>&1 &
pids+=($!)
log_start=$(gnome_log_lines)
QT_LOGGING_RULES="com.ostavel.app.*.info=true" "$ostavel" >"$artifacts/gnome-tray-ostavel.log" 2>&1 &
ostavel_pid=$!
pids+=("$ostavel_pid")

# within SECONDS COMMAND...: wait_for by the clock, for commands that take a while themselves (an
# Eval takes a good part of a tenth of a second).
within() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.05
    done
}

# Our items: the connections that registered the path /StatusNotifierItem, in order.
registrants() {
    grep -A1 "member=RegisterStatusNotifierItem$" "$artifacts/gnome-tray-bus.log" |
        grep -B1 '^   string "/StatusNotifierItem"$' | sed -n 's/.* sender=\([^ ]*\) .*/\1/p'
}
# registered N: whether launch N has registered its item.
registered() { [ "$(registrants | wc -l)" -ge "$1" ]; }
menu_items() { gnome_eval "$icon.menu.numMenuItems" 2>/dev/null; }
has_menu() { [ "$(menu_items)" -gt 5 ] 2>/dev/null; }
# find_icon N: the shell's icon of launch N in `icon`, once it has a menu, with the pointer on it.
find_icon() {
    within 20 registered "$1" || fail "launch $1: our item did not register by its path"
    icon="Main.panel.statusArea[\"appindicator-$(registrants | sed -n "$1p")@/StatusNotifierItem\"]"
    within 40 has_menu || fail "launch $1: the shell shows no menu for our icon: $(gnome_eval \
        'Object.keys(Main.panel.statusArea).join(" ")') $(menu_items)"
    local x y
    read -r x y < <(gnome_eval "(() => { const [x, y] = $icon.get_transformed_position(); return Math.round(x + $icon.width / 2) + ' ' + Math.round(y + $icon.height / 2); })()")
    gnome_pointer_to "$x" "$y" || fail "could not move the pointer"
}
is_open() { [ "$(gnome_eval "$icon.menu.isOpen")" = "$1" ]; }
focused() { gnome_eval 'global.stage.key_focus && global.stage.key_focus.label ? global.stage.key_focus.label.text : ""'; }
# The shell's menu holds the status lines, then the commands, and follows the engine: input
# through Mutter starts the work.
find_icon 1
labels() { gnome_eval "$icon.menu._getMenuItems().map(i => i.label ? i.label.text : '-').join('|')"; }
working_menu() {
    case "$(labels)" in
    "Working|Work Session: 0:"*"||Start Break|Skip Next Break||Disable||Send Feedback…||Settings…|Quit Ostavel") ;;
    *) return 1 ;;
    esac
}
within 10 working_menu || fail "the menu reads: $(labels)"

# Each of 12 clicks on the icon toggles the menu: open, closed, open, ... A click the shell took
# twice, or a toggle that comes late, shows once the double-click time has passed.
for i in $(seq 1 12); do
    want=$([ $((i % 2)) = 1 ] && echo true || echo false)
    gnome_click left
    within 3 is_open "$want" || fail "click $i: the menu is not open=$want"
    gnome_wait_past_double_click
    is_open "$want" || fail "click $i: the menu did not stay open=$want"
done

# Keys: the arrows walk the commands and Return chooses (a window it opens gets the keyboard).
# press KEY: the key, and the wait for the focus to leave where it was.
focus_left() { [ "$(focused)" != "$1" ]; }
press() {
    local before
    before=$(focused)
    gnome_key "$1"
    within 2 focus_left "$before" || fail "$1 left the focus on '$before'"
}
open_menu() {
    gnome_click left
    within 3 is_open true || fail "the menu did not open"
}
choose() {
    for _ in $(seq 1 12); do
        [ "$(focused)" = "$1" ] && break
        press Down
    done
    [ "$(focused)" = "$1" ] || fail "the keys never reached $1"
    gnome_key Return
}
open_menu
press Down
[ "$(focused)" = "Start Break" ] || fail "Down focused '$(focused)'"
press Down
[ "$(focused)" = "Skip Next Break" ] || fail "Down focused '$(focused)'"
press Up
[ "$(focused)" = "Start Break" ] || fail "Up focused '$(focused)'"
choose "Settings…"
wait_for 5 xdotool search --onlyvisible --name "^Ostavel Settings$" >/dev/null ||
    fail "Return on Settings… opened no settings window"
within 5 gnome_focus_is "Ostavel Settings" ||
    fail "the settings window has no keyboard: it is on '$(gnome_focus_title)'"
open_menu
choose "Quit Ostavel"
wait_for 5 bash -c "! kill -0 $ostavel_pid 2>/dev/null" || fail "Return on Quit Ostavel did not quit"

# Esc closes the menu. The extension lets the next click on an icon pass after that, whichever
# application it belongs to, so nothing here rests on that click: Esc comes last, on a second
# launch.
QT_LOGGING_RULES="com.ostavel.app.*.info=true" "$ostavel" >>"$artifacts/gnome-tray-ostavel.log" 2>&1 &
pids+=($!)
find_icon 2
open_menu
press Down
gnome_key Escape
within 2 is_open false || fail "Esc did not close the menu"

# Nothing the shell asked of our item, or of its menu, failed, and its log holds no error of it.
gnome_log_since "$log_start" >"$artifacts/gnome-tray-shell.log"
if grep -n "StatusNotifierItem\|AccessibleDesc\|dbusmenu\|JS ERROR" "$artifacts/gnome-tray-shell.log" |
    grep -v "CalendarServer"; then
    fail "the shell logged the errors above"
fi

# GNOME turns an extension off and on again together with those turned on after it, so the
# AppIndicator extension takes its StatusNotifierItem host and its XEmbed tray away and brings both
# back at once. Each time the icon comes back as our item alone, never docked in the tray meanwhile
# (a QSystemTrayIcon made then would be Qt's own second item of ours, with our X menu). The
# extension logs its own cancelled calls to the items it drops, so its log is read before.
owner=$(registrants | tail -1)
ostavel_lines=$(wc -l <"$artifacts/gnome-tray-ostavel.log")
indicators() {
    gnome_eval "Object.keys(Main.panel.statusArea).filter(k => k.startsWith('appindicator-'))
        .join(' ')"
}
ours_alone() { [ "$(indicators)" = "appindicator-$owner@/StatusNotifierItem" ]; }
restart_extension() {
    gnome_eval "(() => { const m = Main.extensionManager, u = 'ubuntu-appindicators@ubuntu.com';
        m._callExtensionDisable(u); m._callExtensionEnable(u); return 1; })()" >/dev/null
}
for round in 1 2 3; do
    before=$(registrants | wc -l)
    restart_extension || fail "could not turn the AppIndicator extension off and on"
    within 10 registered $((before + 1)) || fail "round $round: our item did not register again"
    within 10 ours_alone || fail "round $round: the shell shows $(indicators)"
done
if tail -n +"$((ostavel_lines + 1))" "$artifacts/gnome-tray-ostavel.log" |
    grep "XEmbed\|QDBusTrayIcon"; then
    fail "the icon went to the XEmbed tray while the extension came back"
fi

grep -q "member=NewIcon" "$artifacts/gnome-tray-bus.log" || fail "the bus log shows no icon of ours"
for item_owner in $(registrants); do
    if grep -A2 "^error .*sender=$item_owner " "$artifacts/gnome-tray-bus.log"; then
        fail "our item answered the calls above with errors"
    fi
done
echo "GNOME Shell: 12 clicks gave 12 toggles, the menu's keys work, the icon came back after" \
    "3 restarts of the extension, no error from our items"
