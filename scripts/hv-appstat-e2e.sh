#!/usr/bin/env bash
# The application status console end to end: brings up the two-system pair,
# runs appstat_e2e inside SYSA under a virtual X server, takes H2 out of
# service on SYSB once the console shows the pair, kills SYSB once the
# console has checked that, takes H2 (which SYSA restored) out of service on
# SYSA once the console has seen SYSB down, and takes the pair down again.
# Exits 77 where network namespaces cannot be made.
# usage: scripts/hv-appstat-e2e.sh BINDIR
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 BINDIR" >&2; exit 64; }
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "$1" && pwd)
[ -x "$bin/appstat_e2e" ] || { echo "hv-appstat-e2e: $bin/appstat_e2e is missing" >&2; exit 66; }
command -v xvfb-run >/dev/null || { echo "hv-appstat-e2e: xvfb-run is missing" >&2; exit 77; }
dir=$(mktemp -d /tmp/hvaXXXXXX)
console=
cleanup() {
    [ -z "$console" ] || kill "$console" 2>/dev/null || true
    bash "$here/hv-pair.sh" down "$dir/pair" >/dev/null 2>&1 || true
    rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir/pair" "$dir/handshake"
rc=0
bash "$here/hv-pair.sh" up "$dir/pair" "$bin" || rc=$?
[ $rc -eq 0 ] || exit $rc
sysa=$(bash "$here/hv-pair.sh" sys "$dir/pair" a)
sysb=$(bash "$here/hv-pair.sh" sys "$dir/pair" b)
bash "$here/hv-system.sh" exec "$sysa" xvfb-run -a -s "-screen 0 1024x768x24" \
    "$bin/appstat_e2e" "$dir/handshake" &
console=$!
# True once the console has written the handshake file, false when the
# console ended or 300 s passed first.
console_wrote() {
    local end=$((SECONDS + 300))
    until [ -e "$dir/handshake/$1" ]; do
        if ! kill -0 "$console" 2>/dev/null || [ $SECONDS -ge $end ]; then return 1; fi
        sleep 0.5
    done
}
# The console writes "ready" once it shows the pair as it stands,
# "checked" once it has seen H2 go down (then SYSB dies), and "unprotected"
# once it has seen SYSB down (then H2 leaves service on SYSA too).
if console_wrote ready; then
    bash "$here/hv-system.sh" exec "$sysb" hvconfig ins remove H2a >>"$dir/remove.log" 2>&1 ||
        { echo "hv-appstat-e2e: hvconfig ins remove H2a failed on SYSB" >&2; cat "$dir/remove.log" >&2; }
    touch "$dir/handshake/removed"
    if console_wrote checked; then
        bash "$here/hv-system.sh" kill "$sysb"
        touch "$dir/handshake/killed"
        if console_wrote unprotected; then
            bash "$here/hv-system.sh" exec "$sysa" hvconfig ins remove H2a >>"$dir/remove.log" 2>&1 ||
                { echo "hv-appstat-e2e: hvconfig ins remove H2a failed on SYSA" >&2; cat "$dir/remove.log" >&2; }
            touch "$dir/handshake/removedA"
        fi
    fi
fi
rc=0
wait "$console" || rc=$?
console=
[ $rc -eq 0 ] || { echo "hv-appstat-e2e: appstat_e2e failed ($rc); logs in $sysa" >&2; tail -20 "$sysa/hvsvc.log" >&2 || true; }
exit $rc
