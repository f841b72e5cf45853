# shellcheck shell=bash
# Helpers for scripts that run inside tests/support/with-plasma-wayland.sh: input through KWin's
# fake-input protocol (KWin's focus, idle timer and popups see it, unlike xdotool's, which reaches
# XWayland clients only), KWin scripts for what KWin knows (the active window), plasmashell's
# desktop scripting for its panel, screenshots, and the logs of KWin and plasmashell.

plasma_support="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=gnome-lib.sh
source "$plasma_support/gnome-lib.sh" # gnome_keycode: the evdev codes are the same

# plasma_input EVENT...: as tests/support/kwin-fake-input.c reads them, sent in one go.
plasma_input() { "$OSTAVEL_KWIN_FAKE_INPUT" "$@"; }

# plasma_key [MODIFIER+]...KEY...: each key pressed and released, modifiers held around it, as
# `plasma_key Tab ctrl+q`. All in one call, so a loaded machine does not spread them out.
plasma_key() {
    local combo part code codes parts i events=()
    for combo in "$@"; do
        codes=()
        IFS=+ read -ra parts <<<"$combo"
        for part in "${parts[@]}"; do
            code=$(gnome_keycode "$part") || { echo "plasma_key: no key $part" >&2; return 2; }
            codes+=("$code")
        done
        for code in "${codes[@]}"; do events+=("k$code+"); done
        for ((i = ${#codes[@]} - 1; i >= 0; i--)); do events+=("k${codes[i]}-"); done
    done
    plasma_input "${events[@]}"
}

# plasma_pointer_to X Y: the pointer at X,Y in KWin's coordinates (both outputs side by side).
plasma_pointer_to() { plasma_input "m$1,$2"; }
# plasma_click [left|middle|right]: a press and a release where the pointer is.
plasma_click() {
    local button
    case "${1:-left}" in left) button=272 ;; right) button=273 ;; middle) button=274 ;; *) return 2 ;; esac
    plasma_input "b$button+" "b$button-"
}

# KWin's log without the answers of plasma_kwin_eval, and its length in lines:
# `plasma_kwin_log_since LINES` prints what came after.
plasma_kwin_log_lines() { wc -l <"$OSTAVEL_KWIN_LOG"; }
plasma_kwin_log_since() { tail -n +"$(($1 + 1))" "$OSTAVEL_KWIN_LOG" | grep -v '^js: ostavel-test '; }
plasma_shell_log_lines() { wc -l <"$OSTAVEL_PLASMASHELL_LOG"; }
plasma_shell_log_since() { tail -n +"$(($1 + 1))" "$OSTAVEL_PLASMASHELL_LOG"; }

# plasma_kwin_eval EXPRESSION: the value of a JavaScript expression in a KWin script (its
# `workspace` and all), as JSON, or a string as is. The script prints it into KWin's log with a
# mark of its own, where this reads it back; fails after 5 s without an answer.
plasma_kwin_eval() {
    local name="ostavel-test-$$-$RANDOM$RANDOM" file line status=1
    file="$OSTAVEL_TEST_SESSION_ROOT/$name.js"
    printf 'print("ostavel-test %s " + JSON.stringify((function () { return %s; })()));\n' \
        "$name" "$1" >"$file"
    gdbus call --session --dest org.kde.KWin --object-path /Scripting \
        --method org.kde.kwin.Scripting.loadScript "$file" "$name" >/dev/null &&
        gdbus call --session --dest org.kde.KWin --object-path /Scripting \
            --method org.kde.kwin.Scripting.start >/dev/null || return 1
    for _ in $(seq 1 100); do
        line=$(grep -m1 "^js: ostavel-test $name " "$OSTAVEL_KWIN_LOG") && { status=0; break; }
        sleep 0.05
    done
    gdbus call --session --dest org.kde.KWin --object-path /Scripting \
        --method org.kde.kwin.Scripting.unloadScript "$name" >/dev/null
    rm -f "$file"
    [ "$status" = 0 ] || return 1
    line="${line#"js: ostavel-test $name "}"
    case "$line" in
    \"*) /usr/bin/python3 -c 'import json, sys; print(json.loads(sys.argv[1]))' "$line" ;;
    *) echo "$line" ;;
    esac
}

# The caption of the window that has KWin's keyboard focus, which is what gets the keys, or
# nothing. X's own focus may differ under XWayland.
plasma_focus_title() {
    plasma_kwin_eval 'workspace.activeClient ? workspace.activeClient.caption : ""'
}
plasma_focus_is() { [ "$(plasma_focus_title)" = "$1" ]; }

# plasma_shell_eval SCRIPT: runs plasmashell's desktop scripting, prints what it print()s.
plasma_shell_eval() {
    gdbus call --session --dest org.kde.plasmashell --object-path /PlasmaShell \
        --method org.kde.PlasmaShell.evaluateScript "$1" | sed -e "s/^('//" -e "s/',)$//"
}
# The System Tray in KWin's coordinates, as "X Y WIDTH HEIGHT": the first panel's place from KWin,
# the tray's place in it from plasmashell.
plasma_tray_geometry() {
    local panel tray
    panel=$(plasma_kwin_eval 'workspace.clientList().filter(c => c.dock).map(c => c.x + " " + c.y)[0] || ""')
    tray=$(plasma_shell_eval 'panels()[0].widgets("org.kde.plasma.systemtray").forEach(function (w) {
        var g = w.geometry; print(Math.round(g.x) + " " + Math.round(g.y) + " " + Math.round(g.width) + " " + Math.round(g.height)); });')
    [ -n "$panel" ] && [ -n "$tray" ] || return 1
    read -r px py <<<"$panel"
    read -r tx ty tw th <<<"$tray"
    echo "$((px + tx)) $((py + ty)) $tw $th"
}

# plasma_screenshot FILE: what KWin shows on both outputs, as a PNG.
plasma_screenshot() {
    "$OSTAVEL_KWIN_SCREENSHOT_PYTHON" "$plasma_support/kwin-screenshot.py" "$(realpath -m "$1")"
}

# plasma_screenshot_settled FILE: plasma_screenshot once the picture has stopped changing (windows
# map, paint and fade in at their own pace): two grabs in a row that match end the wait; after
# about 20 grabs the last stands.
plasma_screenshot_settled() {
    local previous="$1.previous"
    plasma_screenshot "$1" || return 1
    for _ in $(seq 1 20); do
        mv "$1" "$previous"
        plasma_screenshot "$1" || return 1
        cmp -s "$1" "$previous" && break
    done
    rm -f "$previous"
}

# plasma_start_ostavel BINARY LOG: Ostavel with its info lines on, its PID in `ostavel_pid` and in
# `pids` (tests/support/e2e-lib.sh stops it).
plasma_start_ostavel() {
    QT_LOGGING_RULES="com.ostavel.app.*.info=true" "$1" >"$2" 2>&1 &
    ostavel_pid=$!
    pids=("$ostavel_pid" "${pids[@]}")
}
