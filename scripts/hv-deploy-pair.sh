#!/usr/bin/env bash
# Follows docs/deploy.md on two simulated machines installed from a build:
# every command block of the guide runs, in the guide's order, where its
# marker says, and the installation is checked on the way. A minimal test
# harness.
#
# The guide's markers: "<!-- run: build -->" runs the block in the source tree
# once per machine, with DESTDIR the machine's image; "settings" is run before
# every machine's block (on SYSB with ME and PEER swapped); "each" runs on
# SYSA, then on SYSB; "SYSA" and "SYSB" on that machine; "<!-- machine death:
# SYSA -->" kills SYSA's machine. Each block runs with "bash -e" and within
# BLOCK_WITHIN seconds. A shell block without a marker fails the run. In the
# build block, the build tree under test stands for build/release and each
# -DNAME=VALUE of its configure line but the install prefix keeps that
# tree's value, so nothing is rebuilt. The machines (scripts/hv-system.sh boot) run only what the image
# holds: /opt/holdervane is the image's, nothing of the build tree.
#
# Checked besides the guide's own waits: every program of the README's table
# (test tools aside) is installed; no installed program or library lacks a
# library or takes one from the build tree; the installed unit names the
# prefix; SYSA restored the hierarchy leaf first; the consoles ran through the
# switchover; after SYSA's death SYSB sees both paths DEAD and SYSA down, holds
# the hierarchy, restored leaf first, and every process of SYSB runs a program
# of the image or of the machine's system.
#
# usage: hv-deploy-pair.sh BUILDDIR [DIR]
#   BUILDDIR  a configured and built tree; DIR  a new or empty directory
#   (default: a fresh one under /tmp, removed after a successful run).
# Exit status: 0 all passed; 1 otherwise (the logs are kept and named); 77
# network namespaces cannot be made here; 64 bad command line.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
readonly BLOCK_WITHIN=300 GUIDE=$src/docs/deploy.md
[ $# -ge 1 ] && [ $# -le 2 ] || { sed -n '/^# usage:/,/^[^#]/{/^#/p}' "$0" | sed 's/^# \{0,1\}//' >&2; exit 64; }
build=$(cd "$1" && pwd) || exit 64
[ -f "$build/CMakeCache.txt" ] || { echo "hv-deploy-pair: $build is no build tree" >&2; exit 64; }
# The guide is followed as root; the machines need namespaces (checked again
# when they are made).
[ "$(id -u)" -eq 0 ] || { echo "hv-deploy-pair: the guide runs as root: skipped" >&2; exit 77; }
if [ $# -eq 2 ]; then
    dir=$(realpath -m "$2")
    work=$dir.work
    fresh=0
else
    work=$(mktemp -d /tmp/hvd.XXXXXX)
    dir=$work/p
    fresh=1
fi
mkdir -p "$work/blocks"
failures=0

finish() {
    local rc=$?
    [ -f "$dir/pair.env" ] && bash "$here/hv-pair.sh" down "$dir" >/dev/null 2>&1
    if [ $rc -eq 0 ] || [ $rc -eq 77 ]; then
        [ "$fresh" -eq 0 ] || rm -rf "$work"
    else
        echo "hv-deploy-pair: logs kept in $work and $dir" >&2
    fi
}
trap finish EXIT
trap 'exit 143' TERM INT

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# The guide's blocks, in order: blocks/N.where (build, settings, each, SYSA,
# SYSB or death) and blocks/N.sh.
awk -v out="$work/blocks" '
    function flush() { close(file) }
    /^<!-- run: [A-Za-z]+ -->$/ { where = $3; next }
    /^<!-- machine death: [A-Z]+ -->$/ { n++; print "death " $4 > (out "/" n ".where"); close(out "/" n ".where"); next }
    /^```sh$/ {
        if (where == "") { print "a shell block at line " NR " has no run marker" > "/dev/stderr"; bad = 1 }
        n++; file = out "/" n ".sh"; print where > (out "/" n ".where"); close(out "/" n ".where")
        inside = 1; where = ""; next
    }
    /^```/ && inside { inside = 0; flush(); next }
    inside { print > file }
    END { exit bad }
' "$GUIDE" || { echo "hv-deploy-pair: every shell block of the guide needs a marker" >&2; exit 1; }
nblocks=$(find "$work/blocks" -name '*.where' | wc -l)
[ "$nblocks" -gt 0 ] || { echo "hv-deploy-pair: no blocks in $GUIDE" >&2; exit 1; }

# The build block with the tree under test in place of build/release, and
# its configure options at that tree's values.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt" | head -n 1; }
build_block() {
    local line word out
    while IFS= read -r line; do
        line=${line//build\/release/$build}
        if [[ $line == "cmake -S "* ]]; then
            out=""
            for word in $line; do
                if [[ $word =~ ^-D([A-Za-z_]+)=.*$ ]] && [ "${BASH_REMATCH[1]}" != CMAKE_INSTALL_PREFIX ]; then word="-D${BASH_REMATCH[1]}=$(cached "${BASH_REMATCH[1]}")"; fi
                out="$out $word"
            done
            line=${out# }
        fi
        printf '%s\n' "$line"
    done <"$1"
}

settings=""
settings_for() {
    if [ "$1" = a ]; then printf '%s\n' "$settings"; else
        printf '%s\n' "$settings" | sed 's/^ME=SYSA PEER=SYSB$/ME=SYSB PEER=SYSA/'
    fi
}
# Runs block file f on machine s (a or b); its output goes to the run's log.
run_on() {
    local s=$1 f=$2 name
    [ "$s" = a ] && name=SYSA || name=SYSB
    echo "== $name: ${f##*/}" >>"$work/guide.log"
    if ! timeout -k 5 "$BLOCK_WITHIN" bash "$here/hv-system.sh" exec "$dir/$s" \
        bash -e -c "$(settings_for "$s"; cat "$f")" >>"$work/guide.log" 2>&1 </dev/null; then
        fail "block ${f##*/} on $name (see $work/guide.log):"
        sed 's/^/    /' "$f" >&2
        tail -n 20 "$work/guide.log" | sed 's/^/    | /' >&2
        exit 1
    fi
}
inside() {
    local s=$1
    shift
    timeout -k 5 60 bash "$here/hv-system.sh" exec "$dir/$s" "$@"
}
on() {
    local s=$1
    shift
    timeout -k 5 60 bash "$here/hv-system.sh" exec "$dir/$s" bash -c "$*"
}

# --- Checks of the installation --------------------------------------------
check_image() {
    local image=$1/opt/holdervane p f out
    # Every program of the README's table, the test tools aside.
    for p in $(awk -F'|' '/^## Programs/ { t = 1 } /^## Layout/ { t = 0 } t && /^\| `/ { print $2 }' "$src/README.md" |
        grep -o '`[^`]*`' | tr -d '`'); do
        case $p in hvrelay | hvstubagent | ttylinesim) continue ;; esac
        [ -x "$image/bin/$p" ] || fail "the program $p is not installed in $image/bin"
    done
    # Each program and library finds every library, none in the build tree.
    for f in "$image"/bin/* "$image"/lib/*.so* "$image"/admin/kit/*/*.so; do
        [ -f "$f" ] && [ ! -L "$f" ] && head -c 4 "$f" | grep -q ELF || continue
        out=$(ldd "$f" 2>&1)
        grep -q 'not found' <<<"$out" && fail "$f lacks a library: $(grep 'not found' <<<"$out" | tr -s ' \t\n' ' ')"
        grep -qF "$build" <<<"$out" && fail "$f takes a library from the build tree"
    done
    grep -qx "ExecStart=/opt/holdervane/bin/hvsvc" "$image/lib/systemd/system/hvsvc.service" ||
        fail "the installed unit does not start /opt/holdervane/bin/hvsvc"
    grep -q '@' "$image/lib/systemd/system/hvsvc.service" && fail "the installed unit holds an unreplaced @name@"
    grep -q "^/opt/holdervane/bin/qdb " "$image/etc/hvinit.config" || fail "hvinit.config does not name the prefix"
}

# The restores of system name n in its actions log, as one line.
restores_on() { on "$1" "cat /var/lib/web/actions.log 2>/dev/null" | awk -v n="$2" '$1 == n && $2 == "restore" { printf "%s ", $3 }'; }
isp_count() { on "$1" "PATH=/opt/holdervane/bin:\$PATH HV_SYSTEM_DIR=/var/lib/holdervane hvconfig ins state" 2>/dev/null | awk '$2 == "ISP"' | wc -l; }

before_death() {
    [ "$(isp_count a)" -eq 2 ] || fail "the hierarchy is not in service on SYSA before its death"
    [ "$(restores_on a SYSA)" = "webdata webapp webdata webapp " ] ||
        fail "SYSA's restores were \"$(restores_on a SYSA)\", not leaf first, twice (set-up and switchover back)"
    [ "$(restores_on b SYSB)" = "webdata webapp " ] || fail "SYSB's switchover restores were \"$(restores_on b SYSB)\""
    local c
    for c in hierman hwman appstat; do
        inside a pgrep -x "$c" >/dev/null || fail "the console $c did not keep running on SYSA (see $dir/a)"
    done
}

after_death() {
    local out
    [ "$(isp_count b)" -eq 2 ] || fail "SYSB does not hold the hierarchy after SYSA's death"
    [ "$(restores_on b SYSB)" = "webdata webapp webdata webapp " ] ||
        fail "SYSB's restores were \"$(restores_on b SYSB)\", not leaf first after the death"
    out=$(on b "PATH=/opt/holdervane/bin:\$PATH HV_SYSTEM_DIR=/var/lib/holdervane hvconfig net list SYSA")
    [ "$(awk '$7 == "DEAD"' <<<"$out" | wc -l)" -eq 2 ] || fail "SYSB's paths to SYSA are not both DEAD: $out"
    on b "PATH=/opt/holdervane/bin:\$PATH HV_SYSTEM_DIR=/var/lib/holdervane hvconfig sys state SYSA" | grep -q '^SYSA D' ||
        fail "SYSB does not see SYSA down"
    # Every program SYSB runs is the image's or the system's, never the build's.
    out=$(on b 'for p in /proc/[0-9]*; do readlink "$p/exe"; done 2>/dev/null | sort -u')
    grep -qx /opt/holdervane/bin/hvsvc <<<"$out" || fail "no /opt/holdervane/bin/hvsvc runs on SYSB"
    grep -qF "$build" <<<"$out" && fail "SYSB runs programs of the build tree: $(grep -F "$build" <<<"$out" | tr '\n' ' ')"
    local p
    for p in qdb mxrcfgstore sockagent ttyagent; do
        grep -qx "/opt/holdervane/bin/$p" <<<"$out" || fail "$p from /opt/holdervane/bin does not run on SYSB"
    done
}

# --- The guide --------------------------------------------------------------
booted=0
boot_machines() {
    bash "$here/hv-pair.sh" wire "$dir" "$build/bin" >>"$work/guide.log" 2>&1
    local rc=$?
    [ $rc -eq 77 ] && { tail -n 1 "$work/guide.log"; exit 77; }
    [ $rc -eq 0 ] || { fail "the namespaces and the line (see $work/guide.log)"; exit 1; }
    # shellcheck disable=SC1091
    . "$dir/pair.env"
    local s name ns
    # Both images are the same installation: one is checked.
    check_image "$work/image-a"
    [ $failures -eq 0 ] || exit 1
    for s in a b; do
        if [ $s = a ]; then name=SYSA ns=$NS_A; else name=SYSB ns=$NS_B; fi
        bash "$here/hv-system.sh" boot "$dir/$s" "$name" "$ns" "$work/image-$s" "$dir/line/$s" >>"$work/guide.log" 2>&1 ||
            { fail "$name did not boot (see $work/guide.log)"; exit 1; }
    done
    booted=1
}

for i in $(seq "$nblocks"); do
    where=$(cat "$work/blocks/$i.where")
    f=$work/blocks/$i.sh
    case $where in
    build)
        [ $booted -eq 0 ] || { fail "a build block after the machines booted"; exit 1; }
        for s in a b; do
            echo "== build for $s: $i.sh" >>"$work/guide.log"
            (cd "$src" && DESTDIR=$work/image-$s timeout -k 5 900 bash -e -c "$(build_block "$f")") >>"$work/guide.log" 2>&1 ||
                { fail "build block $i (see $work/guide.log)"; tail -n 20 "$work/guide.log" >&2; exit 1; }
        done
        ;;
    settings) settings=$(cat "$f") ;;
    each | SYSA | SYSB)
        [ $booted -eq 1 ] || boot_machines
        case $where in
        each) run_on a "$f"; run_on b "$f" ;;
        SYSA) run_on a "$f" ;;
        SYSB) run_on b "$f" ;;
        esac
        ;;
    "death SYSA")
        before_death
        bash "$here/hv-system.sh" kill "$dir/a"
        echo "== SYSA's machine killed" >>"$work/guide.log"
        ;;
    *) fail "unknown marker \"$where\""; exit 1 ;;
    esac
done
after_death

if [ $failures -eq 0 ]; then
    echo "hv-deploy-pair: docs/deploy.md followed on two installed machines: all passed"
    exit 0
fi
echo "hv-deploy-pair: FAILED, $failures findings"
exit 1
