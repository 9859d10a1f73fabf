#!/usr/bin/env bash
# An unprivileged local user of SYSA against the pair (scripts/hv-pair.sh),
# a minimal test harness. As the user (setpriv, inside SYSA's namespaces):
# 1. a private agent's connects to SYSB's TCP port from SYSA's address,
#    again and again for a minute: each is refused (its source port is not
#    privileged) and reported by counts, SYSB's TCP path to SYSA stays ALIVE
#    at every sample (every 2 s), and both systems' logs grow by a bounded
#    number of lines;
# 2. a process of the user named like each of root's daemons, running when
#    that daemon is killed: the monitor does not adopt it, root's daemon is
#    back within its restart time, and the impostor is reported once;
# 3. the user's listener on SYSA's TCP port (1500), bound while root's agent
#    is killed and restarted, answering SYSB's connections with a recorded
#    introduction and closing each after 0.3 s, for a minute: it reads
#    nothing but SYSB's introduction and heartbeats (and SYSB's agent's word
#    of the connections it accepted), SYSA's event log names it as the port's
#    holder, SYSB never closes the connection of SYSA's agent; with the
#    serial line paused meanwhile, SYSB never declares SYSA dead (it still
#    hears SYSA's agent over that connection, and says so) and never shows
#    the TCP path ALIVE; once the user lets go, the TCP path is ALIVE on both
#    systems again within a retry.
#
# usage: hv-local-user.sh BINDIR
# Exit status: 0 passed; 1 failed (the logs are kept and named); 77 network
# namespaces cannot be made here; 64 bad command line.
set -uo pipefail
[ $# -eq 1 ] || { sed -n '/^# usage:/,/^[^#]/{/^#/p}' "$0" | sed 's/^# \{0,1\}//' >&2; exit 64; }
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd) || exit 64
work=$(mktemp -d /tmp/hvusr.XXXXXX)
dir=$work/p
readonly USER_ID=65534 SAMPLES=30 RESTART_WITHIN=30
# The agents' set-up retry, 30 s, is scaled by the test time scale (0.1):
# this bound is one unscaled retry, ten scaled ones, for a loaded machine.
readonly ALIVE_WITHIN=30
# Lines a minute of refused connects may add to each log (a report per
# doubling of the count, a few lines of the path's own).
readonly LOG_BOUND=40
failed=0

finish() {
    local rc=$?
    [ -f "$dir/pair.env" ] && bash "$here/hv-pair.sh" down "$dir" >/dev/null 2>&1
    if [ $rc -eq 0 ] || [ $rc -eq 77 ]; then rm -rf "$work"; else echo "hv-local-user: logs kept in $work" >&2; fi
}
trap finish EXIT
trap 'exit 143' TERM INT

inside() {
    local s=$1
    shift
    bash "$here/hv-system.sh" exec "$dir/$s" "$@"
}
as_user() { inside a setpriv --reuid=$USER_ID --regid=$USER_ID --clear-groups "$@"; }
fail() {
    echo "FAILED: $*" >&2
    failed=1
}
lines() { wc -l <"$1" 2>/dev/null || echo 0; }
eventlog() { echo "$dir/$1/sys/log/eventlog"; }
# The agent's report lines on system $1 (the pair runs it with -t: its
# trace, a line per accepted connection among others, is not counted).
reports() {
    local n
    n=$(grep -vc "accept successful\|^SOCKCAMsgRcvrAddHostSM::SetUpConnect\|^Connecting to\|^Next try in" \
        "$dir/$1/root/tmp/sockagent.log" 2>/dev/null)
    echo "${n:-0}"
}
# The state SYSB's database gives its TCP path to SYSA.
tcp_state() { inside b hvconfig net list SYSA 2>/dev/null | awk '$3 == "TLI" { print $7 }'; }
# SYSB's lines that declare SYSA dead, and those that say why it does not.
declared() { grep -c "every path to SYSA has FAILED: SYSA is declared dead" "$(eventlog b)"; }
heard() { grep -c "every path to SYSA has FAILED, but SYSA's agent is heard over TCPIP:1500" "$(eventlog b)"; }
accepts() { grep -c "accept successful" "$dir/b/root/tmp/sockagent.log"; }
# The pid of root's process of program $2 (its file under the system's
# root/bin) on system $1, if one runs.
root_pid() {
    inside "$1" sh -c 'want=$(readlink -f "$1"); for p in /proc/[0-9]*; do
        [ "$(stat -c %u "$p" 2>/dev/null)" = 0 ] || continue
        [ "$(readlink "$p/exe" 2>/dev/null)" = "$want" ] && { echo "${p#/proc/}"; break; }
    done' sh "$dir/$1/root/bin/$2"
}

out=$(bash "$here/hv-pair.sh" up "$dir" "$bin" 2>&1)
rc=$?
if [ $rc -eq 77 ]; then
    echo "$out"
    exit 77
fi
[ $rc -eq 0 ] || { echo "FAILED: the pair did not come up: $out" >&2; exit 1; }
command -v setpriv >/dev/null || { echo "hv-local-user: setpriv is missing: skipped" >&2; exit 77; }
end=$((SECONDS + 60))
until [ "$(tcp_state)" = ALIVE ]; do
    [ $SECONDS -lt $end ] || { echo "FAILED: SYSB's TCP path to SYSA never came up" >&2; exit 1; }
    sleep 1
done

# 1. The user's connects from SYSA's address, as its own agent would make
# them, for a minute; the path sampled meanwhile.
for s in a b; do
    eval "log_$s=\$(lines \"\$(eventlog $s)\")"
    eval "err_$s=\$(reports $s)"
done
as_user bash -c 'trap "" PIPE; end=$((SECONDS + 60)); while [ $SECONDS -lt $end ]; do
    (exec 3<>/dev/tcp/10.234.0.2/1500 && printf "SYSA" >&3) 2>/dev/null; sleep 0.5; done' \
    >"$work/user-connects.log" 2>&1 &
user=$!
dead=0
for _ in $(seq "$SAMPLES"); do
    st=$(tcp_state)
    [ "$st" = ALIVE ] || { dead=$((dead + 1)); echo "$(date +%T) $st" >>"$work/samples"; }
    sleep 2
done
wait "$user"
[ $dead -eq 0 ] || fail "SYSB's TCP path to SYSA was not ALIVE at $dead of $SAMPLES samples: $(cat "$work/samples")"
refused=$(grep -c "from 10.234.0.1:[0-9]* refused: its source port is not privileged" "$(eventlog b)")
[ "$refused" -ge 1 ] || fail "SYSB did not report the refused connection"
for s in a b; do
    eval "before=\$log_$s errs=\$err_$s"
    added=$(($(lines "$(eventlog $s)") - before))
    [ $added -le $LOG_BOUND ] || fail "the event log of $s grew by $added lines"
    added=$(($(reports $s) - errs))
    [ $added -le $LOG_BOUND ] || fail "the agent's log of $s grew by $added lines"
done
echo "hv-local-user: refused connects: SYSB's TCP path stayed ALIVE, $refused report lines"

# 2. An impostor named like each daemon, running when root's daemon dies.
fakes=$(mktemp -d /tmp/hvimp.XXXXXX)
chmod 755 "$fakes"
for d in qdb mxrcfgstore sockagent ttyagent; do
    cp /bin/sleep "$fakes/$d" && chmod 755 "$fakes/$d"
    # Root's daemon runs (a restart of its group may be under way).
    end=$((SECONDS + RESTART_WITHIN))
    until old=$(root_pid a "$d") && [ -n "$old" ]; do
        [ $SECONDS -lt $end ] || break
        sleep 0.5
    done
    [ -n "$old" ] || { fail "root's $d does not run on SYSA"; continue; }
    as_user sh -c "setsid $fakes/$d 600 >/dev/null 2>&1 </dev/null & echo \$!" >"$work/impostor.pid"
    fake=$(cat "$work/impostor.pid")
    inside a kill -9 "$old"
    end=$((SECONDS + RESTART_WITHIN))
    new=
    while [ $SECONDS -lt $end ]; do
        new=$(root_pid a "$d")
        [ -n "$new" ] && [ "$new" != "$old" ] && break
        new=
        sleep 0.5
    done
    [ -n "$new" ] || fail "root's $d was not back within $RESTART_WITHIN s (the impostor is pid $fake)"
    reports=$(grep -c "pid $fake of nobody .* has the program's name but is not this service's" "$(eventlog a)")
    [ "$reports" -eq 1 ] || fail "the impostor $d (pid $fake) was reported $reports times"
    inside a kill -0 "$fake" 2>/dev/null || fail "the impostor $d (pid $fake) was killed"
    inside a kill -9 "$fake" 2>/dev/null
    echo "hv-local-user: $d: root's daemon back (pid $new), the impostor left alone and reported once"
done
rm -rf "$fakes"
end=$((SECONDS + 60))
until [ "$(tcp_state)" = ALIVE ]; do
    [ $SECONDS -lt $end ] || { fail "SYSB's TCP path to SYSA did not come back after the restarts"; break; }
    sleep 1
done

# 3. The user's listener on SYSA's port, with root's agent restarted meanwhile.
squat=$(mktemp -d /tmp/hvsq.XXXXXX)
chmod 755 "$squat"
cp "$here/hv-port-squat.py" "$squat/" && chmod 755 "$squat/hv-port-squat.py"
as_user python3 "$squat/hv-port-squat.py" 1500 60 0.3 >"$work/squat.out" 2>&1 &
squatter=$!
end=$((SECONDS + 20))
until grep -q "^trying" "$work/squat.out" 2>/dev/null; do
    [ $SECONDS -lt $end ] || break
    sleep 0.1
done
accepted_before=$(accepts)
old=$(root_pid a sockagent)
[ -n "$old" ] && inside a kill -9 "$old"
end=$((SECONDS + 20))
until grep -q "^bound" "$work/squat.out" 2>/dev/null; do
    [ $SECONDS -lt $end ] || break
    sleep 0.2
done
pypid=$(awk '/^bound/ { print $2 }' "$work/squat.out")
[ -n "$pypid" ] || fail "the user's listener did not get SYSA's port 1500: $(cat "$work/squat.out")"
# SYSA's restarted agent connects to SYSB meanwhile (SYSB accepts it) and
# its heartbeats arrive (one interval, 2 s); then the serial line pauses.
end=$((SECONDS + RESTART_WITHIN))
until [ "$(accepts)" -gt "$accepted_before" ]; do
    [ $SECONDS -lt $end ] || { fail "SYSA's restarted agent did not connect to SYSB within $RESTART_WITHIN s"; break; }
    sleep 0.2
done
sleep 3
declared_before=$(declared)
heard_before=$(heard)
bash "$here/hv-pair.sh" line "$dir" pause ab >/dev/null && bash "$here/hv-pair.sh" line "$dir" pause ba >/dev/null ||
    fail "the serial line could not be paused"
closed_before=$(grep -c "InOrOut 0" "$dir/b/root/tmp/sockagent.log")
# Sampled while the user holds the port: SYSA alive on SYSB, the TCP path
# not ALIVE there.
shown=0
samples=0
alive_samples=0
while kill -0 "$squatter" 2>/dev/null; do
    samples=$((samples + 1))
    inside b hvconfig sys state SYSA 2>/dev/null | awk '{ print $2 }' | grep -qx A &&
        alive_samples=$((alive_samples + 1))
    st=$(tcp_state)
    # Counted only while the user still held the port when it was read.
    [ "$st" = ALIVE ] && kill -0 "$squatter" 2>/dev/null && shown=$((shown + 1))
    sleep 2
done
wait "$squatter"
let_go=$SECONDS
closed=$(($(grep -c "InOrOut 0" "$dir/b/root/tmp/sockagent.log") - closed_before))
[ "$closed" -eq 0 ] || fail "SYSB closed the connection of SYSA's agent $closed times while the user churned connections"
added=$(($(declared) - declared_before))
[ "$added" -eq 0 ] || fail "SYSB declared SYSA dead $added times while SYSA's agent was heard and the serial line paused"
[ "$alive_samples" -eq "$samples" ] ||
    fail "SYSB did not hold SYSA alive at $((samples - alive_samples)) of $samples samples"
[ "$shown" -eq 0 ] || fail "SYSB showed the TCP path through the user's listener ALIVE at $shown samples"
said=$(($(heard) - heard_before))
# At once, then at most one line an interval (300 s, scaled to 30 s here).
[ "$said" -ge 1 ] && [ "$said" -le 3 ] ||
    fail "SYSB's event log said $said times (not 1 to 3) that SYSA is heard but every path FAILED"
echo "hv-local-user: serial paused, the user churning SYSA's port: SYSB kept SYSA alive at $alive_samples of $samples samples, said why $said time(s)"
bash "$here/hv-pair.sh" line "$dir" resume ab >/dev/null && bash "$here/hv-pair.sh" line "$dir" resume ba >/dev/null ||
    fail "the serial line could not be resumed"
if [ -n "$pypid" ]; then
    read_line=$(grep "^read" "$work/squat.out")
    echo "hv-local-user: the user's listener $read_line"
    extra=$(echo "$read_line" | sed 's/.*classes//' | tr ' ' '\n' | grep -v -x -e "" -e 38 -e 39 -e 132 | sort -u | tr '\n' ' ')
    [ -z "$extra" ] || fail "the user's listener read more than introductions and heartbeats: classes $extra"
    grep -q "port is held by user [^ ]* (uid $USER_ID), pid $pypid" "$(eventlog a)" ||
        fail "SYSA's event log does not name the user's pid $pypid as the port's holder"
fi
rm -rf "$squat"
a_tcp_state() { inside a hvconfig net list SYSB 2>/dev/null | awk '$3 == "TLI" { print $7 }'; }
end=$((let_go + ALIVE_WITHIN))
until [ "$(a_tcp_state)" = ALIVE ] && [ "$(tcp_state)" = ALIVE ]; do
    [ $SECONDS -lt $end ] || {
        fail "the TCP path was not ALIVE on both systems within $ALIVE_WITHIN s of the user letting go"
        break
    }
    sleep 0.5
done
echo "hv-local-user: the TCP path ALIVE on both systems $((SECONDS - let_go)) s after the user let go"
echo "hv-local-user: the user's listener on SYSA's port got no more than introductions and heartbeats"

[ $failed -eq 0 ] || exit 1
echo "hv-local-user: passed"
