#!/usr/bin/env bash
# Idle wakeups and CPU, per thread, of one or more builds side by side (and of other break
# reminders where installed), each program alone in the same fresh desktop: Xvfb 1920x1080,
# openbox, an XEmbed tray (trayer), a private session bus and a null sound server. Every program
# runs twice: on the empty desktop, then with 20 ordinary windows open.
#
#   bench/idle-wakeups.sh [LABEL=path/to/ostavel ...]     (default: build/src/ostavel)
#
# OSTAVEL_BENCH_SETTLE (40 s: past the start-up, and past the 30 s after which idle pool threads
# end) passes before the window (OSTAVEL_BENCH_WINDOW, 60 s) is measured. The first program runs
# once unmeasured before all, so that nobody pays for the fresh desktop's caches.
# OSTAVEL_BENCH_PEERS lists the other programs to run beside (default "safeeyes rsibreak
# workrave"); those not installed, or that exit at once, are skipped and named.
#
# Per thread: wakeups are the voluntary context switches of /proc/PID/task/TID/status (each one a
# sleep and a wakeup), preemptions the others (what a busy machine adds), CPU the scheduler's run
# time of /proc/PID/task/TID/schedstat. RSS at the end of the window.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# shellcheck source=../tests/support/e2e-lib.sh
source "$root/tests/support/e2e-lib.sh"

if [ "${1:-}" != "--inside" ]; then
    programs=()
    for arg in "${@:-ostavel=}"; do
        label="${arg%%=*}"
        programs+=("$label=$(bench_binary "${arg#*=}")")
    done
    rerun_in_session --services=x11,wm,dbus,pulse --screen=1920x1080x24 -- "${programs[@]}"
fi
shift
settle="${OSTAVEL_BENCH_SETTLE:-40}"
window="${OSTAVEL_BENCH_WINDOW:-60}"
export HOME="$OSTAVEL_TEST_SESSION_ROOT/home"
# Safe Eyes copies its default settings into folders it expects to exist.
mkdir -p "$XDG_CONFIG_HOME/safeeyes/style"

start_tray_host /dev/null --height 24
sleep 1

for peer in ${OSTAVEL_BENCH_PEERS-safeeyes rsibreak workrave}; do
    if command -v "$peer" >/dev/null; then
        set -- "$@" "$peer=$(command -v "$peer")"
    else
        echo "skipped: $peer is not installed"
    fi
done

# thread name, voluntary and other context switches, run time in ns: one line per thread of $1.
sample() {
    local t
    for t in /proc/"$1"/task/*; do
        printf '%s\t%s\t%s\t%s\n' "$(tr ' ' _ <"$t/comm")" \
            "$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status")" \
            "$(awk '/^nonvoluntary_ctxt_switches/ { print $2 }' "$t/status")" \
            "$(awk '{ print $1 }' "$t/schedstat")"
    done 2>/dev/null
}

measure() { # label binary desktop
    local label="$1" binary="$2" desktop="$3" pid before after
    if [ "$(basename "$binary")" = ostavel ]; then
        store_first_run_done
        "$binary" >"$OSTAVEL_TEST_SESSION_ROOT/$label.log" 2>&1 &
    else
        "$binary" >"$OSTAVEL_TEST_SESSION_ROOT/$label.log" 2>&1 &
    fi
    pid=$!
    pids=("$pid" "${pids[@]}")
    sleep "$settle"
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "skipped: $label exited at once (does it run headless?):"
        sed 's/^/  /' "$OSTAVEL_TEST_SESSION_ROOT/$label.log" | tail -5
        return
    fi
    before="$(sample "$pid")"
    sleep "$window"
    after="$(sample "$pid")"
    local rss_kb
    rss_kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pids=("${pids[@]:1}")
    # Threads are matched by name and position; a thread born in the window counts from zero.
    awk -v label="$label" -v desktop="$desktop" -v w="$window" -v rss="$rss_kb" -F'\t' '
        NR == FNR { key = $1 "#" (++seen[$1]); v0[key] = $2; p0[key] = $3; n0[key] = $4; next }
        {
            key = $1 "#" (++seen1[$1])
            dv = $2 - v0[key]; dp = $3 - p0[key]; dn = $4 - n0[key]
            if (!(key in v0)) { dv = $2; dp = $3; dn = $4 }
            order[++count] = key; name[key] = $1; wake[key] = dv; pre[key] = dp; run[key] = dn
            total_wake += dv; total_pre += dp; total_run += dn
        }
        END {
            printf "%-12s %-10s RSS %6.1f MB  CPU %.4f %%  wakeups %5.2f /s  (preempted %4.2f /s)\n",
                label, desktop, rss / 1024, total_run / 1e9 / w * 100, total_wake / w, total_pre / w
            for (i = 1; i <= count; i++) {
                k = order[i]
                if (wake[k] + pre[k] > 0)
                    printf "    %-20s %6.2f /s  (%4.2f /s)  %.4f %%\n", name[k], wake[k] / w,
                        pre[k] / w, run[k] / 1e9 / w * 100
            }
        }' <(echo "$before") <(echo "$after")
}

open_windows() {
    local i
    for i in $(seq 0 19); do
        xmessage -geometry "+$((40 + (i % 5) * 360))+$((60 + (i / 5) * 240))" \
            "Window $i: an ordinary window" >/dev/null 2>&1 &
        pids+=($!)
    done
    count_windows() { [ "$(xprop -root _NET_CLIENT_LIST | tr ',' '\n' | grep -c 0x)" -ge 20 ]; }
    wait_for 30 count_windows || echo "only some of the 20 windows opened"
}

warm_up() {
    store_first_run_done
    "${1#*=}" >/dev/null 2>&1 &
    local pid=$!
    pids=("$pid" "${pids[@]}")
    sleep 15
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pids=("${pids[@]:1}")
}
warm_up "$1"

for desktop in empty 20-windows; do
    [ "$desktop" = 20-windows ] && open_windows
    for program in "$@"; do
        measure "${program%%=*}" "${program#*=}" "$desktop"
    done
done
