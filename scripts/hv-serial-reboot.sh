#!/usr/bin/env bash
# The serial path of a pair (scripts/hv-pair.sh) through a machine death of
# SYSB: SYSB's machine killed, SYSA's serial agent left alone until it has
# given up what it was sending (ten tries 15 s apart, about 170 s, scaled by
# HV_TEST_TIME_SCALE), SYSB booted again. In the minute after the boot each
# side's event log may hold only a few FAILED and RESTORED lines of its
# serial path (a line whose agents restart each other writes hundreds), and
# at the end both paths are ALIVE on both systems. A minimal test harness;
# prints a report like scripts/hv-faults.sh.
#
# usage: hv-serial-reboot.sh BINDIR [DIR]
#   BINDIR  the built programs; DIR  a new or empty directory for the pair
#   (default: a fresh one under /tmp, removed after a successful run).
# Exit status: 0 all passed; 1 otherwise (the logs are kept and named); 77
# network namespaces cannot be made here (nothing was run); 64 bad command line.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=hv-run-lib.sh
. "$here/hv-run-lib.sh"
readonly BUDGET=480 RUN_NAME=hv-serial-reboot RUN_TMP=hvs
# FAILED and RESTORED lines of one serial path in the minute after the boot
# that still count as "a few".
readonly FEW=6
run_start "$@"

# Seconds, scaled as the agents scale their waits (at least 1).
scaled() { awk -v s="$1" -v f="${HV_TEST_TIME_SCALE:-1}" 'BEGIN { v = s * f; printf "%d", v < 1 ? 1 : int(v + 0.999) }'; }
eventlog() { echo "$dir/$1/sys/log/eventlog"; }
lines_of() { wc -l <"$(eventlog "$1")" 2>/dev/null || echo 0; }
# The serial path's FAILED and RESTORED lines of system s after line n of its log.
serial_changes() {
    local s=$1 n=$2
    tail -n +"$((n + 1))" "$(eventlog "$s")" 2>/dev/null |
        grep -cE "communication to [A-Z0-9_-]+ by $dir/line/$s (FAILED|RESTORED)" || true
}

step "starting the pair in $dir"
bash "$here/hv-pair.sh" up "$dir" "$bin"
rc=$?
[ $rc -eq 0 ] || exit $rc
# shellcheck disable=SC1091
. "$dir/pair.env"
if wait_paths 90; then row "start" "both paths ALIVE on both systems" "-"; else
    row "start" "$(miss "the paths did not come up")" "-"
fi

step "machine death of SYSB; SYSA's serial agent left alone"
echo "SYSB machine-death" >>"$dir/shared/journal"
bash "$here/hv-system.sh" kill "$dir/b"
alone=$(($(scaled 170) + 10))
t=$(now)
# Nothing to wait for but the agent's own tries: the time they take.
sleep "$alone"
row "SYSB dead, SYSA alone" "$(since "$t") s" "-"

step "SYSB booted again"
na=$(lines_of a)
nb=$(lines_of b)
t=$(now)
start_at=$SECONDS
bash "$here/hv-pair.sh" start "$dir" b >"$dir/start-b.log" 2>&1 || cat "$dir/start-b.log" >&2
if wait_paths 90; then up="both paths ALIVE in $(since "$t") s"; else up=$(miss "not ALIVE 90 s after the boot"); fi
# The rest of the minute: a flapping line shows in any part of it.
left=$((60 - (SECONDS - start_at)))
[ $left -le 0 ] || sleep "$left"
ca=$(serial_changes a "$na")
cb=$(serial_changes b "$nb")
if [ "$ca" -le $FEW ] && [ "$cb" -le $FEW ]; then lines="SYSA $ca, SYSB $cb serial lines"; else
    lines=$(miss "SYSA $ca, SYSB $cb serial FAILED/RESTORED lines in the minute (at most $FEW each)")
fi
if wait_paths 30; then still=ok; else still=$(miss "a path is not ALIVE at the end"); fi
row "SYSB's boot" "$up" "$lines; paths at the end: $still"

step "stopping the pair"
bash "$here/hv-pair.sh" down "$dir"
run_report "step | outcome | event log" "serial path through a reboot"
