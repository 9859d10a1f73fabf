#!/bin/sh
# inh_failover.ksh: minimal stand-in for the switchover script the cluster
# service runs at system shutdown with the computer name. It only records its
# call (arguments, HVBIN, working directory and time) in
# <root>/tmp/standins.log, <root> being the parent of its bin directory, and
# exits 0.
if [ "$#" -eq 1 ] && { [ "$1" = --help ] || [ "$1" = -h ]; }; then
  printf '%s\n' "usage: inh_failover.ksh [computer-name...]" \
    "Stand-in for the shutdown switchover script: records its call in" \
    "<root>/tmp/standins.log and does nothing else. Exit status: 0."
  exit 0
fi
root=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
mkdir -p "$root/tmp"
printf 'inh_failover.ksh args=[%s] HVBIN=[%s] cwd=[%s] time=[%s]\n' "$*" "${HVBIN-}" "$(pwd)" "$(date -u '+%Y-%m-%d %H:%M:%S')" \
  >> "$root/tmp/standins.log"
exit 0
