#!/bin/sh
# The owner fault points again inside a pid namespace of their own, where the
# session and group of every process started outside it show as 0. Needs
# root (unshare); skipped (77) without it. /bin/sh is the namespace's first
# process, so that processes left without a parent are reaped.
# Usage: owner-faults-pidns.sh <cfgstore test program> [fault: Killed, Stopped
# or TakenOver; every fault when not given]
[ "$(id -u)" = 0 ] || { echo "not root: skipped"; exit 77; }
unshare --pid --fork --mount-proc true 2>/dev/null || { echo "no pid namespace here: skipped"; exit 77; }
exec unshare --pid --fork --mount-proc /bin/sh -c '
  [ "$(cut -d" " -f6 /proc/self/stat)" = 0 ] || echo "note: the session shows $(cut -d" " -f6 /proc/self/stat)"
  "$1" --gtest_filter="Steps/OwnerFaultPoint.*$2"
  rc=$?
  exit $rc' sh "$1" "${2:-}"
