#!/usr/bin/env bash
# The stand-in systemctl (scripts/hv-systemctl.py) keeps a unit's start limit
# as systemd does: every start counts, one past the limit is refused and
# leaves the unit failed, reset-failed clears it, and a boot forgets the
# starts and the failure of the boot before. Restart=on-failure, LimitNOFILE=,
# the signals a service's process starts with,
# the stop's SIGCONT and a shutdown's "stopping" as systemd has them. Runs in a mount namespace of its
# own, over empty /etc/systemd/system and /var/lib/hv-systemctl.
# usage: hv-systemctl-test.sh   (root; exit 77 where it cannot run)
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
if [ "${HV_SYSTEMCTL_TEST_INSIDE:-}" != 1 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "hv-systemctl-test: needs root: skipped" >&2; exit 77; }
    HV_SYSTEMCTL_TEST_INSIDE=1 unshare --mount --propagation private bash "$0" ||
        { rc=$?; [ $rc -eq 77 ] || exit $rc; exit 77; }
    exit 0
fi
mkdir -p /etc/systemd/system /var/lib/hv-systemctl &&
    mount -t tmpfs hvtest /etc/systemd/system && mount -t tmpfs hvtest /var/lib/hv-systemctl ||
    { echo "hv-systemctl-test: no private mounts: skipped" >&2; exit 77; }
work=$(mktemp -d /tmp/hvsysctl.XXXXXX)
sc() { python3 "$here/hv-systemctl.py" "$@"; }
failures=0
expect() {  # what, wanted state, wanted exit of the last command, its exit
    local state
    state=$(sc is-active hvtestunit)
    [ "$state" = "$2" ] && [ "$4" -eq "$3" ] ||
        { echo "FAILED: $1: $state (exit $4), not $2 (exit $3)" >&2; failures=$((failures + 1)); }
}
finish() {
    sc stop hvtestunit >/dev/null 2>&1; sc stop hvrestartunit >/dev/null 2>&1; sc stop hvtermunit >/dev/null 2>&1
    rm -rf "$work"
}
trap finish EXIT
cat >"$work/hvtestunit.service" <<EOF2
[Unit]
StartLimitIntervalSec=120
StartLimitBurst=3
[Service]
ExecStart=/bin/sleep 600
KillMode=process
[Install]
WantedBy=multi-user.target
EOF2
sc enable --now "$work/hvtestunit.service" >/dev/null; expect "enable --now" active 0 $?
sc restart hvtestunit; expect "the second start" active 0 $?
sc restart hvtestunit; expect "the third start" active 0 $?
sc start hvtestunit; expect "a start of a running unit (not counted)" active 0 $?
sc restart hvtestunit 2>/dev/null; expect "the fourth start" failed 1 $?
sc start hvtestunit 2>/dev/null; expect "a start of the failed unit" failed 1 $?
sc reset-failed hvtestunit; sc start hvtestunit; expect "a start after reset-failed" active 0 $?
sc restart hvtestunit; sc restart hvtestunit; sc stop hvtestunit
sc --boot; expect "a boot after three starts" active 0 $?

# Restart=on-failure: the main process killed (an unclean end) is started
# again, each start counted against the limit; one that ends on SIGTERM is
# inactive and stays so. LimitNOFILE= is the main process's limit, and the
# ExecStop= of a stop during --shutdown reads the system "stopping".
cat >"$work/hvrestartunit.service" <<EOF2
[Unit]
StartLimitIntervalSec=120
StartLimitBurst=3
[Service]
ExecStart=/bin/sleep 600
ExecStop=/bin/sh -c '/usr/bin/python3 $here/hv-systemctl.py is-system-running >>$work/system-was'
KillMode=process
Restart=on-failure
RestartSec=0.2
TimeoutStopSec=60
LimitNOFILE=77
[Install]
WantedBy=multi-user.target
EOF2
check() {  # what, then a command that must succeed
    local what=$1
    shift
    "$@" || { echo "FAILED: $what" >&2; failures=$((failures + 1)); }
}
mainpid() { cut -d' ' -f1 /var/lib/hv-systemctl/hvrestartunit.service.pid; }
# Waits (20 s at most) for the unit to read state with a main process other than old.
new_main() {
    local old=$1 state=$2 i
    for i in $(seq 200); do
        [ "$(sc is-active hvrestartunit)" = "$state" ] && { [ "$state" != active ] || [ "$(mainpid)" != "$old" ]; } && return 0
        sleep 0.1
    done
    return 1
}
ru() { sc is-active hvrestartunit; }
sc enable --now "$work/hvrestartunit.service" >/dev/null
# Waits (20 s at most) for the main process to run its program, past the exec.
execed() {
    local i
    for i in $(seq 200); do
        [ "$(readlink "/proc/$(mainpid)/exe")" = "$(readlink -f /bin/sleep)" ] && return 0
        sleep 0.1
    done
    return 1
}
check "the main process runs its program" execed
check "the unit's descriptor limit" grep -Eq '^Max open files +77 +77 ' "/proc/$(mainpid)/limits"
check "the main process's signals as systemd leaves them: none blocked, only SIGPIPE ignored" \
    test "$(grep -E '^Sig(Blk|Ign):' "/proc/$(mainpid)/status" | tr -s '\t\n' '  ')" = \
    "SigBlk: 0000000000000000 SigIgn: 0000000000001000 "
old=$(mainpid); kill -KILL "$old"
check "a main process killed is started again (the second start)" new_main "$old" active
old=$(mainpid); kill -KILL "$old"
check "and again (the third start)" new_main "$old" active
old=$(mainpid); kill -KILL "$old"
check "a fourth start is past the limit: failed" new_main "$old" failed
sc reset-failed hvrestartunit; sc start hvrestartunit
old=$(mainpid); kill -TERM "$old"
check "a main process ended by SIGTERM is inactive" new_main "$old" inactive
sleep 1
check "and is not started again" test "$(ru)" = inactive
sc start hvrestartunit
old=$(mainpid); kill -STOP "$old"
sc stop hvrestartunit
check "a stop leaves the unit inactive, not started again" test "$(ru)" = inactive
check "no process is left" test -z "$(pgrep -s "$old" 2>/dev/null)"

# A stopped main process acts on the stop's SIGTERM, which SIGCONT lets it
# take: its TERM trap leaves a mark. Without SIGCONT only the SIGKILL after
# TimeoutStopSec would end it, and it would leave none.
cat >"$work/hvtermunit.service" <<EOF2
[Service]
ExecStart=/bin/sh -c 'trap "echo term >$work/termed; exit 0" TERM; echo up >$work/up; while :; do sleep 0.2; done'
KillMode=process
TimeoutStopSec=60
[Install]
WantedBy=multi-user.target
EOF2
# Waits (20 s at most) for the file to exist.
appears() {
    local i
    for i in $(seq 200); do
        [ -e "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
sc enable --now "$work/hvtermunit.service" >/dev/null
check "the trapping main process runs" appears "$work/up"
kill -STOP "$(cut -d' ' -f1 /var/lib/hv-systemctl/hvtermunit.service.pid)"
sc stop hvtermunit
check "a stopped main process ends on the stop's SIGTERM (with SIGCONT), not on SIGKILL" test -e "$work/termed"
sc disable hvtermunit >/dev/null
sc start hvrestartunit
sc --shutdown
check "the ExecStop of a stop, then of the shutdown, read running, then stopping" \
    test "$(tr '\n' ' ' <"$work/system-was")" = "running stopping "
check "the shutdown stops the units" test "$(ru)" = inactive
check "the system is stopping" test "$(sc is-system-running)" = stopping
sc --boot >/dev/null
check "the boot after it: running again" test "$(sc is-system-running)" = running
sc disable --now hvrestartunit >/dev/null

[ $failures -eq 0 ] && echo "hv-systemctl-test: passed"
exit $((failures > 0))
