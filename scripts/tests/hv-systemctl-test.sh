#!/usr/bin/env bash
# The stand-in systemctl (scripts/hv-systemctl.py) keeps a unit's start limit
# as systemd does: every start counts, one past the limit is refused and
# leaves the unit failed, reset-failed clears it, and a boot forgets the
# starts and the failure of the boot before. Runs in a mount namespace of its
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
finish() { sc stop hvtestunit >/dev/null 2>&1; rm -rf "$work"; }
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
[ $failures -eq 0 ] && echo "hv-systemctl-test: passed"
exit $((failures > 0))
