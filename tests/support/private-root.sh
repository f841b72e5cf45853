# Sourced by the session wrappers: `private_root NAME` makes a private folder for one run, with
# its own XDG folders (the runtime one 0700) exported, and sets up `pids`: the processes started
# for the run, stopped in reverse order, by PID only, when the wrapper exits.
# shellcheck shell=bash

private_root() {
    root=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
    pids=()
    trap stop_private_root EXIT
    trap 'exit 130' INT TERM
    mkdir -p "$root/runtime" "$root/config" "$root/data" "$root/cache" "$root/home"
    chmod 0700 "$root/runtime"
    export XDG_RUNTIME_DIR="$root/runtime"
    export XDG_CONFIG_HOME="$root/config"
    export XDG_DATA_HOME="$root/data"
    export XDG_CACHE_HOME="$root/cache"
    export OSTAVEL_TEST_SESSION_ROOT="$root"
}

# die MESSAGE [LOG]: the wrapper gives up, naming itself, with LOG's lines indented after.
die() {
    echo "$(basename "$0"): $1" >&2
    [ -n "${2:-}" ] && [ -f "$2" ] && sed 's/^/  /' "$2" >&2
    exit 1
}

stop_private_root() {
    local i pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null
    done
    rm -rf "$root"
}

# Runs the wrapped command and exits with its status. It is in `pids` only while it runs, so an
# interrupted wrapper stops it too, and a finished one is not waited for again.
run_in_private_root() {
    local child status
    "$@" &
    child=$!
    pids=("$child" "${pids[@]}")
    wait "$child"
    status=$?
    pids=("${pids[@]:1}")
    exit "$status"
}

# The wrappers' own helpers below call `die MESSAGE [LOG]`, which each wrapper defines.

# bus TYPE VARIABLE [activation]: a dbus-daemon of that type on a socket in the session's folder;
# its address exported in VARIABLE. It starts no services on demand, unless told `activation`:
# then those of the system's and the session's own data folders. Not run in a subshell, so that
# its PID stays in `pids`.
bus() {
    cat >"$root/$1-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>$1</type>
  <listen>unix:dir=$root/runtime</listen>
  ${3:+<standard_session_servicedirs/>}
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow eavesdrop="true"/>
  </policy>
</busconfig>
EOF
    local afd address=""
    exec {afd}<> <(:)
    dbus-daemon --config-file="$root/$1-bus.conf" --nofork --nopidfile --print-address="$afd" \
        >>"$root/dbus.log" 2>&1 &
    pids+=($!)
    read -r -t 10 address <&"$afd"
    exec {afd}<&-
    [ -n "$address" ] || die "the $1 bus did not start" "$root/dbus.log"
    export "$2=$address"
}
# wait_while_alive SECONDS PID COMMAND...: wait_for, but gives up as soon as PID has exited.
wait_while_alive() {
    local seconds="$1" pid="$2"
    shift 2
    for _ in $(seq 1 $((seconds * 20))); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}
# start_reporting NAME LINE command...: runs a helper in the background, waits for LINE in its
# output.
start_reporting() {
    local name="$1" line="$2"
    shift 2
    "$@" >"$root/$name.log" 2>&1 &
    pids+=($!)
    wait_while_alive 20 $! grep -qx "$line" "$root/$name.log" || die "$name did not start" "$root/$name.log"
}
