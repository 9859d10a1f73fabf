#!/usr/bin/env bash
# Faults timed as a real cluster meets them, on a pair of systems
# (scripts/hv-pair.sh), each bounded and followed by the audits; a minimal
# test harness. Prints a report like scripts/hv-faults.sh.
# - A partition, then the machine death of SYSB while the link stays cut:
#   SYSA's restores of H2 are refused by the lock SYSB holds while it lives
#   and are tried again while SYSB stays down; H2 is in service on SYSA
#   within the retry bound, the link still cut.
# - SYSA's manager host (mxrcfgstore) killed between the state change of a
#   lost system and its event: the restarted one runs the event again, and
#   SYSA takes both hierarchies.
# - SYSB back and H2 handed back to it; then SYSB's machine death, and
#   SYSA's manager host killed 2 s into the restore of H2 (its restores made
#   slow): the restarted one leaves the recovery to the process that runs
#   it, so the journal shows one restore of each H2 instance, one recovery
#   owner, and the audit one owner of each hierarchy.
# - SYSB back with H2 once more, then its machine death, and SYSA's recovery
#   program killed in its (slowed) restore script: the orphaned script still
#   counts, the database runs the loss again once it has ended, and the
#   journal shows one restore at a time, the owners one after the other.
# - SYSB back with H2 once more, then its machine death, and SYSA's machine
#   killed during its (slowed) first restore of H2 and booted alone: the
#   loss is on SYSA's disk, so the boot recovers it and H2 comes into
#   service on SYSA.
#
# usage: hv-faults-late.sh BINDIR [DIR]
# Exit status: 0 all passed; 1 otherwise (logs kept); 77 no network
# namespaces here; 64 bad command line. HV_KEEP=1 leaves the pair running.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=hv-run-lib.sh
. "$here/hv-run-lib.sh"
readonly BUDGET=1080 RUN_NAME=hv-faults-late RUN_TMP=hvl
run_start "$@"

readonly RECOVER_WITHIN=60
# The restore retries of the database's tunables (RESTORERETRIES x
# RESTORERETRYSECS, defaults) bound the take-over after a partition.
readonly RETRY_BOUND=$((12 * 5))

partition() {
    bash "$here/hv-pair.sh" link "$dir" "$1"
    local verb=pause
    [ "$1" = up ] && verb=resume
    bash "$here/hv-pair.sh" line "$dir" $verb ab >/dev/null && bash "$here/hv-pair.sh" line "$dir" $verb ba >/dev/null
}
# The pid the monitor gives a program of a system.
monitored_pid() { inside "$1" procseek "$2" 2>/dev/null; }
# Nothing of a machine runs any more (its processes are in the pair's dir).
nothing_left_of() {
    local procs
    procs=$(ps -eo args=)
    ! grep -qF "$dir/$1/" <<<"$procs"
}

# Each system's paths as its path table records them: "SYSA TLI=ALIVE TTY=DEAD; ...".
path_states() {
    local s name
    for s in a b; do
        name=$NAME_A
        [ $s = b ] && name=$NAME_B
        printf '%s %s; ' "$name" "$(inside $s hvconfig net list 2>/dev/null | awk '{printf "%s=%s ", $3, $7}')"
    done
}

# SYSB started again and H2 handed back to it, as a row of the report; a
# path that does not come back is named.
hand_h2_back() {
    step "$NAME_B started again, H2 handed back to it"
    local t back paths
    t=$(now)
    bash "$here/hv-pair.sh" start "$dir" b >/dev/null 2>&1
    if ! wait_paths $RECOVER_WITHIN; then
        paths=$(miss "paths not ALIVE in $RECOVER_WITHIN s: $(path_states)")
        back=$(miss "H2 not handed back: the paths are not ALIVE")
    else
        paths="paths ALIVE in $(since "$t") s"
        if inside a hvconfig ins remove H2a >>"$dir/a/restore.log" 2>&1 &&
            wait_for 30 inside b hvconfig ins restore H2a && wait_for 30 hier_isp b H2; then
            back="H2 ISP on $NAME_B in $(since "$t") s"
        else back=$(miss "H2 not back on $NAME_B: $(inside b hvconfig ins state | awk '{printf "%s=%s ", $1, $2}')"); fi
    fi
    row "$NAME_B back, H2 handed back" "$paths" "$back" "audit $(hier_audit)"
}

step "starting the pair in $dir"
HV_CRASH_AT=comm-down-event bash "$here/hv-pair.sh" up "$dir" "$bin"
rc=$?
[ $rc -eq 0 ] || exit $rc
# shellcheck disable=SC1091
. "$dir/pair.env"
readonly DETECT_WITHIN=$((HB_INTERVAL * HB_MAXMISS + 10))
t=$(now)
if ! wait_paths $RECOVER_WITHIN || ! wait_for 60 hier_isp a H1 || ! wait_for 60 hier_isp b H2; then
    echo "hv-faults-late: the pair did not come up with H1 on $NAME_A and H2 on $NAME_B" >&2
    exit 1
fi
row "start" "paths ALIVE, H1 on $NAME_A, H2 on $NAME_B in $(since "$t") s" "-" "audit $(audit) / $(hier_audit)"

# A partition, then SYSB's machine dies while the link stays cut.
step "partition, then machine death of $NAME_B"
t=$(now)
partition down
if wait_paths $DETECT_WITHIN TLI=DEAD TTY=DEAD && sys_state_on a "$NAME_B" D; then
    detected="partition: $NAME_B D on $NAME_A in $(since "$t") s"
else detected=$(miss "partition not detected in $DETECT_WITHIN s"); fi
a1=$(hier_audit --apart)
echo "$NAME_B machine-death" >>"$dir/shared/journal"
t=$(now)
bash "$here/hv-system.sh" kill "$dir/b"
if wait_for $((RETRY_BOUND + 10)) hier_isp a H2; then
    recovered="H2 ISP on $NAME_A $(since "$t") s after the death (retry bound $RETRY_BOUND s), link still cut"
else recovered=$(miss "H2 not ISP on $NAME_A within the retry bound"); fi
row "partition, death of $NAME_B" "$detected" "$recovered" "audit $a1 / $(hier_audit)"

step "$NAME_B started again, link healed"
t=$(now)
partition up
bash "$here/hv-pair.sh" start "$dir" b >/dev/null 2>&1
if wait_paths $RECOVER_WITHIN; then healed="paths ALIVE in $(since "$t") s"; else healed=$(miss "paths not ALIVE"); fi
row "$NAME_B back" "$healed" "-" "audit $(audit) / $(hier_audit)"

# SYSA's manager host dies after it recorded SYSB's loss, before the event.
step "$NAME_A's mxrcfgstore killed between $NAME_B's state change and its event"
: >"$dir/a/crash.once"
echo "$NAME_B machine-death" >>"$dir/shared/journal"
t=$(now)
bash "$here/hv-system.sh" kill "$dir/b"
# The manager host and the daemon restart as one group: the state is read
# once the database answers again.
if wait_for $DETECT_WITHIN test ! -e "$dir/a/crash.once" && wait_for 30 sys_state_on a "$NAME_B" D; then
    detected="$NAME_B D on $NAME_A, its mxrcfgstore killed at the event, in $(since "$t") s"
else detected=$(miss "the crash place was not reached in $DETECT_WITHIN s"); fi
if wait_for $((DETECT_WITHIN + 60)) hier_isp a H1 && wait_for 30 hier_isp a H2; then
    recovered="H1 and H2 ISP on $NAME_A in $(since "$t") s"
else recovered=$(miss "not both ISP on $NAME_A: $(inside a hvconfig ins state | awk '{printf "%s=%s ", $1, $2}')"); fi
row "mxrcfgstore killed before the event" "$detected" "$recovered" "audit $(hier_audit)"

hand_h2_back

# SYSA's manager host dies while its recovery of SYSB's death restores H2.
step "$NAME_B's machine death, $NAME_A's mxrcfgstore killed 2 s into the restore"
readonly SLOW_RESTORE=4
# SYSB's machine death with SYSA's restores slowed; the journal's and the
# manager log's lines from here on are the step's.
lose_b_slowly() {
    journal_at=$(wc -l <"$dir/shared/journal")
    mxr_at=$(wc -l <"$dir/a/root/out/MXR" 2>/dev/null || echo 0)
    echo $SLOW_RESTORE >"$dir/shared/slow.restore.$NAME_A"
    echo "$NAME_B machine-death" >>"$dir/shared/journal"
    t=$(now)
    bash "$here/hv-system.sh" kill "$dir/b"
}
since_step() { tail -n +$((journal_at + 1)) "$dir/shared/journal"; }
restoring() { since_step | grep -q "^$NAME_A restore-start H2"; }
# " H2a=N H2b=N H2c=N": SYSA's restores of each H2 instance in the step.
restore_counts() {
    local x
    for x in a b c; do printf ' H2%s=%s' $x "$(since_step | grep -c "^$NAME_A restore H2$x\$")"; done
}
# The processes that owned the recovery of SYSB's loss in the step (the
# recovery program writes to the manager's log).
recovery_owners() {
    tail -n +$((mxr_at + 1)) "$dir/a/root/out/MXR" 2>/dev/null | grep -c "recovery of machine \"$NAME_B\" is owned by process"
}
lose_b_slowly
old=''
if wait_for $((DETECT_WITHIN + 30)) restoring; then
    sleep 2
    old=$(monitored_pid a mxrcfgstore)
    [ -n "$old" ] && inside a kill -KILL "$old"
    detected="restore of H2 on $NAME_A started $(since "$t") s after the death; mxrcfgstore ${old:-?} killed 2 s into it"
else detected=$(miss "no restore of H2 on $NAME_A within $((DETECT_WITHIN + 30)) s"); fi
restarted() {
    local m
    m=$(monitored_pid a mxrcfgstore)
    [ "${m:--1}" -gt 1 ] && [ "$m" != "$old" ]
}
if [ -n "$old" ] && wait_for 60 restarted && wait_for 60 hier_isp a H2 && wait_for 30 hier_isp a H1; then
    recovered="H1 and H2 ISP on $NAME_A in $(since "$t") s, its mxrcfgstore restarted"
else recovered=$(miss "not both ISP on $NAME_A with a new mxrcfgstore"); fi
rm -f "$dir/shared/slow.restore.$NAME_A"
# One restore of each H2 instance since the death, and one process that
# owned the recovery (the recovery program writes to the manager's log).
counts=$(restore_counts)
owners=$(recovery_owners)
if [ "$counts" = " H2a=1 H2b=1 H2c=1" ] && [ "$owners" -eq 1 ]; then
    once="restores$counts, recovery owners $owners"
else once=$(miss "restores$counts, recovery owners $owners"); fi
row "mxrcfgstore killed during a restore" "$detected" "$recovered" "$once; audit $(hier_audit)"

hand_h2_back

# SYSA's recovery program dies while its restore script runs: the script
# still counts as the owner's work until it ends, then the database runs
# the loss again, once.
step "$NAME_B's machine death, $NAME_A's recovery program killed in its restore script"
lose_b_slowly
killed=''
if wait_for $((DETECT_WITHIN + 30)) restoring; then
    sleep 1
    killed=$(inside a pgrep -o -f "qdbrecover -M $NAME_B" 2>/dev/null)
    [ -n "$killed" ] && inside a kill -KILL "$killed"
    detected="restore of H2 on $NAME_A started $(since "$t") s after the death; qdbrecover ${killed:-?} killed in it"
else detected=$(miss "no restore of H2 on $NAME_A within $((DETECT_WITHIN + 30)) s"); fi
if [ -n "$killed" ] && wait_for 60 hier_isp a H2 && wait_for 30 hier_isp a H1; then
    recovered="H1 and H2 ISP on $NAME_A in $(since "$t") s"
else recovered=$(miss "not both ISP on $NAME_A after the recovery program was killed"); fi
rm -f "$dir/shared/slow.restore.$NAME_A"
# The restore the killed owner's script ran ended before the next began
# (the hierarchy audit checks the journal); each H2 instance was restored
# once, but the one in whose script the owner died, which the second owner
# restored again; and two owners followed each other: the killed one and
# the one the database started again.
counts=$(restore_counts)
owners=$(recovery_owners)
twice=$(grep -o '=[0-9]*' <<<"$counts" | sort | tr -d '\n')
if { [ "$twice" = "=1=1=1" ] || [ "$twice" = "=1=1=2" ]; } && [ "$owners" -eq 2 ]; then
    once="restores$counts, recovery owners $owners, one after the other"
else once=$(miss "restores$counts, recovery owners $owners"); fi
row "qdbrecover killed in its restore script" "$detected" "$recovered" "$once; audit $(hier_audit)"

hand_h2_back

# SYSA's machine dies during its first restore of SYSB's loss, and boots
# alone (SYSB stays dead): the loss was on SYSA's disk before any script ran,
# so the boot finds it open and H2 comes into service on SYSA.
step "$NAME_B's machine death, $NAME_A machine-killed in its first restore, booted alone"
lose_b_slowly
if wait_for $((DETECT_WITHIN + 30)) restoring; then
    # The mark follows the kill: a line the machine wrote before the kill
    # landed (the kill can take seconds on a loaded machine) is its last life's.
    bash "$here/hv-system.sh" kill "$dir/a"
    echo "$NAME_A machine-death" >>"$dir/shared/journal"
    detected="restore of H2 on $NAME_A started $(since "$t") s after the death; $NAME_A machine-killed in it"
else detected=$(miss "no restore of H2 on $NAME_A within $((DETECT_WITHIN + 30)) s"); fi
rm -f "$dir/shared/slow.restore.$NAME_A"
t=$(now)
bash "$here/hv-pair.sh" start "$dir" a >/dev/null 2>&1
if wait_for $((RECOVER_WITHIN * 2)) hier_isp a H2 && wait_for 30 hier_isp a H1; then
    recovered="H1 and H2 ISP on $NAME_A $(since "$t") s after its boot, $NAME_B still dead"
else recovered=$(miss "not both ISP on $NAME_A after its boot: $(inside a hvconfig ins state | awk '{printf "%s=%s ", $1, $2}')"); fi
row "$NAME_A machine-killed in its first restore" "$detected" "$recovered" "audit $(hier_audit)"

if [ "${HV_KEEP:-0}" != 1 ]; then
    step "stopping the pair"
    bash "$here/hv-pair.sh" down "$dir"
    if nothing_left_of a && nothing_left_of b; then stopped=ok; else stopped=FAILED; fi
    row "stop" "-" "-" "nothing left: $stopped"
fi

run_report "fault | detection | recovery | audit" "late faults"
