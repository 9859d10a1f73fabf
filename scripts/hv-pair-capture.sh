#!/usr/bin/env bash
# Starts the pair (scripts/hv-pair.sh up) the way a caller that keeps its
# output does, out=$(hv-pair.sh up ...): the capture must end once "up" has,
# though the systems and their path watchers go on running. Then the pair is
# taken down. A minimal test harness.
#
# usage: hv-pair-capture.sh BINDIR
# Exit status: 0 passed; 1 failed (the logs are kept and named); 77 network
# namespaces cannot be made here; 64 bad command line.
set -uo pipefail
[ $# -eq 1 ] || { sed -n '/^# usage:/,/^[^#]/{/^#/p}' "$0" | sed 's/^# \{0,1\}//' >&2; exit 64; }
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd) || exit 64
work=$(mktemp -d /tmp/hvcap.XXXXXX)
dir=$work/p
# How long "up" may take on a loaded machine, and then its capture's end.
readonly UP_WITHIN=400

finish() {
    local rc=$?
    [ -f "$dir/pair.env" ] && bash "$here/hv-pair.sh" down "$dir" >/dev/null 2>&1
    # The capturing shell ends once the pair is down, at the latest.
    [ -z "${capture:-}" ] || wait "$capture" 2>/dev/null
    if [ $rc -eq 0 ] || [ $rc -eq 77 ]; then rm -rf "$work"; else echo "hv-pair-capture: logs kept in $work" >&2; fi
}
trap finish EXIT
trap 'exit 143' TERM INT

# The capture runs in a shell of its own, which notes "up"'s status and then
# the capture's end: "up" may end long before its output does.
(
    out=$(bash "$here/hv-pair.sh" up "$dir" "$bin" 2>&1)
    printf '%s\n' "$out" >"$work/out"
    echo captured >"$work/captured"
) &
capture=$!

end=$((SECONDS + UP_WITHIN))
until [ -f "$work/captured" ]; do
    if [ $SECONDS -ge $end ]; then
        echo "FAILED: the capture of hv-pair.sh up did not end within $UP_WITHIN s" >&2
        pgrep -a -f "hv-pair.sh up $dir" >&2 || echo "  (hv-pair.sh up itself had ended)" >&2
        exit 1
    fi
    sleep 0.2
done
if grep -q 'skipped' "$work/out" && [ ! -f "$dir/netns.made" ]; then
    cat "$work/out"
    exit 77
fi
grep -q "^hv-pair: SYSA and SYSB up in $dir\$" "$work/out" || { echo "FAILED: up did not report the pair up:" >&2; cat "$work/out" >&2; exit 1; }
# The path watchers still run, each having said "watching".
for s in a b; do
    pid=$(cat "$dir/$s/watch.pid" 2>/dev/null)
    [ -n "$pid" ] && bash "$here/hv-system.sh" exec "$dir/$s" kill -0 "$pid" ||
        { echo "FAILED: the path watcher of $s does not run" >&2; exit 1; }
    grep -qx watching "$dir/$s/watch.log" || { echo "FAILED: no watcher line in $dir/$s/watch.log" >&2; exit 1; }
done
echo "hv-pair-capture: up returned with its output captured; the path watchers run"
