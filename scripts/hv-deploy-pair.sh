#!/usr/bin/env bash
# Follows docs/deploy.md on two simulated machines installed from a build:
# every command block of the guide runs, in the guide's order, where its
# marker says, and the installation is checked on the way. A minimal test
# harness.
#
# The guide's markers: "<!-- run: build -->" runs the block once in the source
# tree; "install" runs it there once per machine, with DESTDIR the machine's
# image, and "upgrade" once more for SYSA's image (its running programs
# replaced by changed files and an etc/ file edited before, as an older
# installation would have them); "settings" is run before every machine's
# block (on SYSB with ME and PEER swapped); "each" runs on SYSA, then on SYSB;
# "SYSA" and "SYSB" on that machine; "<!-- machine death: SYSA -->" kills
# SYSA's machine and "<!-- machine boot: SYSA -->" boots it again from its
# disk; "<!-- check: NAME -->" runs the test's check NAME (check_NAME below)
# there. Each block runs with "bash -e" and within BLOCK_WITHIN seconds. A
# shell block without a marker fails the run. In the build and install
# blocks, the build tree under test stands for build/release and each
# -DNAME=VALUE of the configure line but the install prefix keeps that tree's
# value, so nothing is rebuilt. The machines (scripts/hv-system.sh boot) run
# only what the image holds: /opt/holdervane is the image's, nothing of the
# build tree.
#
# Checked besides the guide's own waits: every program of the README's table
# (test tools aside) is installed; the install manifest lists every file and
# link of the image; no installed program or library lacks a library or takes
# one from the build tree, and the runtime package set (install-deps.sh
# --runtime) brings every library they link and every system command the
# guide runs; the installed unit names the prefix; the guide's system steps
# run twice leave one of each line; six service restarts in a row, under a
# systemctl that enforces the unit's start limit, each end with the service
# active, one monitor and one copy of each daemon, and a normal stop is no
# error in the event log; SYSA restored the hierarchy leaf
# first; the consoles ran through the switchover; after SYSA's death SYSB sees
# both paths DEAD and SYSA down, holds the hierarchy, restored leaf first, has
# the failover in its event log, and every process of SYSB runs a program of
# the image or of the machine's system; SYSA booted again keeps the guide's
# /etc edits, mounts its run/ and starts its service; after the upgrade every
# daemon of SYSA and the service run the files now installed (/proc/PID/exe),
# the edited etc/ file is kept with the new default beside it, an unedited
# one takes the new default, SYSB kept the hierarchy throughout and SYSA is
# on standby; once SYSA holds the hierarchy again, a restart of its service
# then the kill -9 of its manager's host, the kill -9 of the service then of
# the manager's host before the service is started again, and an upgrade of
# SYSA that leaves the agents' files as they were, leave both instances ISP
# at every poll, run no action script, build no database again and end with
# agents started after their manager; the removal goes on where SYSA's
# manager holds no TCP path to SYSB; after it (run twice) nothing of
# Holdervane runs or remains on SYSB, SYSA knows nothing of SYSB (its
# database and its table files), never declared SYSB dead, and SYSA shut
# down and booted again writes no error to its event log.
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
case ${1:-} in -h | --help) sed -n '/^# usage:/,/^[^#]/{/^#/p}' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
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
    /^<!-- machine (death|boot): [A-Z]+ -->$/ {
        n++; print substr($3, 1, length($3) - 1) " " $4 > (out "/" n ".where"); close(out "/" n ".where"); next
    }
    /^<!-- check: [a-z]+ -->$/ { n++; print "check " $3 > (out "/" n ".where"); close(out "/" n ".where"); next }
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
    for f in $(elf_files "$image"); do
        out=$(ldd "$f" 2>&1)
        grep -q 'not found' <<<"$out" && fail "$f lacks a library: $(grep 'not found' <<<"$out" | tr -s ' \t\n' ' ')"
        grep -qF "$build" <<<"$out" && fail "$f takes a library from the build tree"
    done
    grep -qx "ExecStart=/opt/holdervane/bin/hvsvc" "$image/lib/systemd/system/hvsvc.service" ||
        fail "the installed unit does not start /opt/holdervane/bin/hvsvc"
    grep -q '@' "$image/lib/systemd/system/hvsvc.service" && fail "the installed unit holds an unreplaced @name@"
    grep -q "^/opt/holdervane/bin/qdb " "$image/etc/hvinit.config" || fail "hvinit.config does not name the prefix"
    # The manifest of the last installation (this image's) lists every file
    # and link it holds, and nothing else.
    out=$(diff <(cd "$1" && find . \( -type f -o -type l \) | sed 's/^\.//' | sort) <(sort "$build/install_manifest.txt"))
    [ -z "$out" ] || fail "install_manifest.txt and the installed files differ: $(head -n 10 <<<"$out" | tr '\n' ' ')"
}

# The ELF programs and libraries of an installed tree.
elf_files() {
    local f
    for f in "$1"/bin/* "$1"/lib/*.so* "$1"/admin/kit/*/*.so; do
        [ -f "$f" ] && [ ! -L "$f" ] && head -c 4 "$f" | grep -q ELF && echo "$f"
    done
}

# The packages of install-deps.sh --runtime, with everything they depend on,
# bring every library the installed programs link and every system command
# the guide runs on a machine; so do the packages every Debian system has
# (Essential or Priority required). Nothing is installed or removed here.
check_runtime_packages() {
    local image=$1/opt/holdervane closure lib pkg path cmd
    closure=$(apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
        --no-replaces --no-enhances $(bash "$src/scripts/install-deps.sh" --runtime --list) 2>/dev/null |
        grep -v '^ ' | sed 's/:.*//' | sort -u)
    [ -n "$closure" ] || { fail "the runtime package set could not be resolved (apt-cache depends)"; return; }
    provided() {
        local p=${1%%:*}
        grep -qx "$p" <<<"$closure" && return 0
        [ "$(dpkg-query -W -f='${Essential}' "$p" 2>/dev/null)" = yes ] && return 0
        [ "$(dpkg-query -W -f='${Priority}' "$p" 2>/dev/null)" = required ]
    }
    owner() {
        local p
        for p in "$1" "$(realpath "$1")" "${1/#\/usr\//\/}"; do
            dpkg -S "$p" 2>/dev/null | head -n 1 | sed 's/: .*//;s/,.*//' && return 0
        done
        return 1
    }
    for lib in $(for f in $(elf_files "$image"); do ldd "$f"; done | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | sort -u); do
        # Ours, and the sanitizers' runtime of a test build (a Release has none).
        case $lib in "$image"/* | */lib[altu]san.so* | */libubsan.so*) continue ;; esac
        pkg=$(owner "$lib") || { fail "no package holds $lib"; continue; }
        provided "$pkg" || fail "$lib (package $pkg) is not brought by install-deps.sh --runtime"
    done
    for cmd in mount mountpoint umount systemd-analyze getent ip awk sed grep cmake rsync xauth setsid; do
        path=$(command -v "$cmd") || { fail "the guide's command $cmd is not on this machine"; continue; }
        pkg=$(owner "$path") || { fail "no package holds $path"; continue; }
        provided "$pkg" || fail "the guide's command $cmd (package $pkg) is not brought by install-deps.sh --runtime"
    done
}

# The restores of system name n in its actions log, as one line.
restores_on() { on "$1" "cat /var/lib/web/actions.log 2>/dev/null" | awk -v n="$2" '$1 == n && $2 == "restore" { printf "%s ", $3 }'; }
isp_count() { on "$1" "PATH=/opt/holdervane/bin:\$PATH HV_SYSTEM_DIR=/var/lib/holdervane hvconfig ins state" 2>/dev/null | awk '$2 == "ISP"' | wc -l; }
# The pids of the machine's processes whose program is path.
pids_of() { on "$1" "for p in /proc/[0-9]*; do [ \"\$(readlink \$p/exe 2>/dev/null)\" = '$2' ] && echo \${p#/proc/}; done; true"; }
readonly DAEMONS="qdb mxrcfgstore sockagent ttyagent"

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

# The guide's system steps, run once more on both machines, leave one of
# each line they add.
check_twice() {
    local s
    for s in a b; do
        run_on "$s" "$last_block"
        [ "$(on "$s" 'grep -c "^tmpfs /var/lib/holdervane/run " /etc/fstab')" -eq 1 ] || fail "the run/ line of fstab is not there once on $s"
        [ "$(on "$s" "grep -c '^10\.234\.0\.[12] SYS[AB]\$' /etc/hosts")" -eq 2 ] || fail "the hosts lines are not there once each on $s"
        on "$s" "grep -q '^127\.0\.1\.1[[:space:]]' /etc/hosts" && fail "a 127.0.1.1 line is left in $s's /etc/hosts"
        [ "$(on "$s" 'grep -c " /var/lib/holdervane/run " /proc/mounts')" -eq 1 ] || fail "run/ is not mounted once on $s"
    done
}

# One copy of the service and of each daemon on machine s.
one_of_each() {
    local s=$1 p n
    for p in hvsvc $DAEMONS; do
        n=$(pids_of "$s" "/opt/holdervane/bin/$p" | wc -l)
        [ "$n" -eq 1 ] || fail "$2: $n copies of /opt/holdervane/bin/$p run on $s"
    done
}

# Six restarts in a row on SYSA, within two minutes of its start (the
# stand-in systemctl counts them against the unit's start limit, as systemd
# does): each ends with the service active and one monitor, once the stop
# program of the instance it stopped has ended (the moment a stray stop would
# have come).
check_restarts() {
    local i out
    for i in 1 2 3 4 5 6; do
        out=$(on a systemctl restart hvsvc 2>&1) || fail "restart $i: systemctl restart failed: $out"
        on a 'n=0; while pgrep -x hvstop.exe >/dev/null; do n=$((n + 1)); [ $n -lt 300 ] || exit 1; sleep 0.1; done' ||
            fail "restart $i: the stop program did not end"
        [ "$(on a systemctl is-active hvsvc)" = active ] || fail "restart $i: the service is not active"
        [ "$(on a PATH=/opt/holdervane/bin:\$PATH HV_SYSTEM_DIR=/var/lib/holdervane hvsvcctl status 2>&1)" = RUNNING ] ||
            fail "restart $i: hvsvcctl status does not say RUNNING"
        one_of_each a "restart $i"
    done
    out=$(on a "grep -E 'HVSVC is terminated|not by systemd' /var/lib/holdervane/log/eventlog | grep -F '*ERROR*'")
    [ -z "$out" ] || fail "a normal stop is reported as an error: $out"
    # A second service started by hand beside the unit's is refused, with
    # the advice that works under the unit.
    on a "HV_SYSTEM_DIR=/var/lib/holdervane timeout -k 5 60 /opt/holdervane/bin/hvsvc >/dev/null 2>&1" &&
        fail "a second hvsvc started by hand beside the unit's did not fail"
    out=$(on a "grep -F 'control pipe is held' /var/lib/holdervane/log/eventlog | tail -n 1")
    grep -qF 'use systemctl stop hvsvc, or systemctl restart hvsvc' <<<"$out" ||
        fail "a second hvsvc started by hand does not advise systemctl: $out"
    one_of_each a "after a second hvsvc started by hand"
}

check_death() {
    local out
    [ "$(isp_count b)" -eq 2 ] || fail "SYSB does not hold the hierarchy after SYSA's death"
    [ "$(restores_on b SYSB)" = "webdata webapp webdata webapp " ] ||
        fail "SYSB's restores were \"$(restores_on b SYSB)\", not leaf first after the death"
    out=$(on b "PATH=/opt/holdervane/bin:\$PATH HV_SYSTEM_DIR=/var/lib/holdervane hvconfig net list SYSA")
    [ "$(awk '$7 == "DEAD"' <<<"$out" | wc -l)" -eq 2 ] || fail "SYSB's paths to SYSA are not both DEAD: $out"
    on b "PATH=/opt/holdervane/bin:\$PATH HV_SYSTEM_DIR=/var/lib/holdervane hvconfig sys state SYSA" | grep -q '^SYSA D' ||
        fail "SYSB does not see SYSA down"
    # The failover in SYSB's event log: SYSA declared dead, both resources restored.
    out=$(on b "cat /var/lib/holdervane/log/eventlog")
    grep -q 'SYSA is declared dead' <<<"$out" || fail "SYSB's event log does not say that SYSA is declared dead"
    for r in webdata webapp; do
        grep -q "resource \"$r\" restored because machine \"SYSA\" has failed" <<<"$out" ||
            fail "SYSB's event log does not record the restore of $r"
    done
    # Every program SYSB runs is the image's or the system's, never the build's.
    out=$(on b 'for p in /proc/[0-9]*; do readlink "$p/exe"; done 2>/dev/null | sort -u')
    grep -qx /opt/holdervane/bin/hvsvc <<<"$out" || fail "no /opt/holdervane/bin/hvsvc runs on SYSB"
    grep -qF "$build" <<<"$out" && fail "SYSB runs programs of the build tree: $(grep -F "$build" <<<"$out" | tr '\n' ' ')"
    local p
    for p in $DAEMONS; do
        grep -qx "/opt/holdervane/bin/$p" <<<"$out" || fail "$p from /opt/holdervane/bin does not run on SYSB"
    done
}

# SYSA booted again: the guide's /etc edits are there once, run/ is a fresh
# tmpfs, the service and its daemons run once, and SYSB kept the hierarchy.
check_reboot() {
    [ "$(on a 'grep -c "^tmpfs /var/lib/holdervane/run " /etc/fstab')" -eq 1 ] || fail "SYSA's fstab lost its run/ line"
    [ "$(on a "grep -c '^10\.234\.0\.[12] SYS[AB]\$' /etc/hosts")" -eq 2 ] || fail "SYSA's hosts file lost its lines"
    [ "$(on a 'findmnt -n -o FSTYPE /var/lib/holdervane/run')" = tmpfs ] || fail "SYSA's run/ is not a tmpfs after the boot"
    one_of_each a "after the boot"
    [ "$(isp_count b)" -eq 2 ] || fail "SYSB does not keep the hierarchy once SYSA is back"
}

# Before the upgrade: SYSA's running programs are replaced by changed files
# (a byte more each), as the files of an older installation would differ from
# this build's, and an etc/ file carries an administrator's edit.
prepare_upgrade() {
    local bin=$work/image-a/opt/holdervane/bin p
    for p in hvsvc $DAEMONS; do
        cp -p "$bin/$p" "$bin/$p.old" && printf '\0' >>"$bin/$p.old" && mv "$bin/$p.old" "$bin/$p" ||
            fail "$bin/$p could not be changed"
    done
    echo "# an administrator's line" >>"$work/image-a/opt/holdervane/etc/HVinit"
    # etc/Holdervane as an older version installed it, never edited since: its
    # file and the default recorded for it are the same older text.
    local etc=$work/image-a/opt/holdervane/etc
    [ -f "$etc/defaults/Holdervane" ] || fail "the installation recorded no default for etc/Holdervane"
    echo "# an older default" >>"$etc/Holdervane"
    cp "$etc/Holdervane" "$etc/defaults/Holdervane"
    actions_a=$(actions_count a)
    actions_b=$(actions_count b)
}
# The lines of machine s's actions log, and those after line n.
actions_count() { on "$1" "cat /var/lib/web/actions.log 2>/dev/null" | wc -l; }
actions_after() { on "$1" "cat /var/lib/web/actions.log 2>/dev/null" | tail -n +"$(($2 + 1))" | tr '\n' ';'; }

# After it: every daemon of SYSA, and the service, runs the file installed
# now (not a deleted one), the edit is kept with the default beside it, and
# SYSB kept the hierarchy throughout, SYSA ends on standby.
check_upgrade() {
    local p pid file
    for p in hvsvc $DAEMONS; do
        file=/opt/holdervane/bin/$p
        pid=$(pids_of a "$file")
        [ "$(wc -w <<<"$pid")" -eq 1 ] || { fail "after the upgrade $(wc -w <<<"$pid") copies of $file run on SYSA"; continue; }
        [ "$(on a "stat -L -c %d:%i /proc/$pid/exe")" = "$(on a "stat -c %d:%i $file")" ] ||
            fail "after the upgrade $p (pid $pid) does not run the installed $file"
        [ -z "$(pids_of a "$file (deleted)")" ] || fail "after the upgrade an old $p still runs on SYSA"
    done
    local etc=$work/image-a/opt/holdervane/etc
    grep -q "an administrator's line" "$etc/HVinit" || fail "the upgrade lost the edit of etc/HVinit"
    cmp -s "$etc/HVinit.new" "$src/core/hvsvc/daemons/etc/HVinit" || fail "the upgrade did not put the new default beside etc/HVinit"
    cmp -s "$etc/Holdervane" "$src/core/lib/libhv/qdb/etc/Holdervane" ||
        fail "the upgrade kept etc/Holdervane, which nobody edited, instead of taking the new default"
    [ ! -e "$etc/Holdervane.new" ] || fail "the upgrade wrote etc/Holdervane.new beside an unedited file"
    cmp -s "$etc/defaults/Holdervane" "$etc/Holdervane" || fail "the upgrade did not record the default of etc/Holdervane"
    [ "$(on a "PATH=/opt/holdervane/bin:\$PATH HV_SYSTEM_DIR=/var/lib/holdervane hvconfig ins state" | grep -cE '^web(app|data) ')" -eq 2 ] ||
        fail "SYSA's database lost its hierarchy in the upgrade"
    [ "$(isp_count b)" -eq 2 ] || fail "SYSB did not keep the hierarchy during SYSA's upgrade"
    [ "$(isp_count a)" -eq 0 ] || fail "SYSA brought the hierarchy that SYSB holds into service in its upgrade"
    local ran
    ran=$(actions_after a "$actions_a")
    [ -z "$ran" ] || fail "SYSA ran action scripts in its upgrade: $ran"
    ran=$(actions_after b "$actions_b")
    [ -z "$ran" ] || fail "SYSB ran action scripts during SYSA's upgrade: $ran"
}

# The machine that holds the hierarchy (SYSA, after section 9) keeps it in
# service through a restart of its service followed by the loss of its
# manager's host, and through an upgrade of its own: every poll reads both
# instances ISP, no action script runs, the database is not built again.
# Polls until the event that ends each step, within a bound.
readonly HOLD_WITHIN=180
rebuilds_on() { on "$1" "grep -c 'was built anew' /var/lib/holdervane/log/eventlog; true" 2>/dev/null; }
# A command on machine s with the guide's settings.
onhv() { on "$1" "export PATH=/opt/holdervane/bin:\$PATH HV_SYSTEM_DIR=/var/lib/holdervane; $2"; }
# The states of machine s's instances, "-" when the database daemon does not
# answer (it is restarted with the manager's host, and adopts the segment).
isp_poll() {
    local out
    out=$(onhv "$1" "hvconfig ins state" 2>/dev/null) || { echo -; return; }
    awk '$2 == "ISP"' <<<"$out" | wc -l
}
readonly UNANSWERED_WITHIN=15
# Polls machine s until command c succeeds there; every poll answered must
# see both instances ISP, and the daemon never stays silent for more than
# UNANSWERED_WITHIN polls in a row. Fails with what (step) when a bound passes.
hold_until() {
    local s=$1 what=$2 c=$3 end=$((SECONDS + HOLD_WITHIN)) n silent=0 unanswered=0
    while :; do
        n=$(isp_poll "$s")
        if [ "$n" = - ]; then
            silent=$((silent + 1)) unanswered=$((unanswered + 1))
            [ $silent -le $UNANSWERED_WITHIN ] ||
                { fail "$what: the database daemon did not answer $silent polls in a row"; return 1; }
        else
            silent=0
            [ "$n" -eq 2 ] || { fail "$what: a poll read $n instances ISP on the holder, not 2"; return 1; }
            if onhv "$s" "$c" >/dev/null 2>&1; then
                echo "== $what: held ($unanswered polls unanswered)" >>"$work/guide.log"
                return 0
            fi
        fi
        [ $SECONDS -lt $end ] || { fail "$what: not done within ${HOLD_WITHIN}s"; return 1; }
        sleep 1
    done
}
# The agents' pids on machine s, and a test (run there) that none of them runs.
agents_of() { pids_of "$1" /opt/holdervane/bin/sockagent; pids_of "$1" /opt/holdervane/bin/ttyagent; }
agents_anew() {
    local q out="true"
    for q in $1; do out="$out && ! kill -0 $q 2>/dev/null"; done
    printf '%s' "$out"
}
check_holder() {
    local actions rebuilt old out p agents
    [ "$(isp_count a)" -eq 2 ] || { fail "the hierarchy is not in service on SYSA before the holder's checks"; return; }
    actions=$(actions_count a)
    rebuilt=$(rebuilds_on a)
    out=$(on a systemctl restart hvsvc 2>&1) || fail "the holder's restart failed: $out"
    hold_until a "after the holder's restart" 'hvpo -w 0 list && hvconfig sys list' || return
    onhv a shmdump | grep -q 'HVNT-shm' ||
        fail "after the restart the service does not hold the database segment (shmdump)"
    old=$(pids_of a /opt/holdervane/bin/mxrcfgstore)
    on a "kill -9 $old" || fail "the manager's host could not be killed"
    hold_until a "after the kill of the manager's host" \
        "p=\$(pgrep -x mxrcfgstore) && [ \"\$p\" != $old ] && hvpo -w 0 list && [ \"\$(hvconfig net list $PEER_OF_A | awk '\$7 == \"ALIVE\"' | wc -l)\" -eq 2 ]" ||
        return
    [ "$(actions_count a)" -eq "$actions" ] || fail "the loss of the manager's host ran action scripts: $(actions_after a "$actions")"
    [ "$(rebuilds_on a)" -eq "$rebuilt" ] || fail "the loss of the manager's host made qdb build the database again"

    # The service killed, then the manager's host before systemd starts the
    # service again (RestartSec, 3 s after its death; the start by hand
    # joins that one): the daemon ends only once the new service holds its segment,
    # and the agents, adopted beside a manager started anew, are started
    # with it (an agent never connects to a later manager).
    old=$(pids_of a /opt/holdervane/bin/mxrcfgstore)
    agents=$(agents_of a)
    out=$(on a "kill -9 \$(pgrep -x hvsvc) && sleep 0.5 && kill -9 $old && sleep 3 && systemctl start hvsvc" 2>&1) ||
        fail "the service could not be started again after its kill and the manager's host's: $out"
    hold_until a "after the kill of the service, then of the manager's host" \
        "p=\$(pgrep -x mxrcfgstore) && [ \"\$p\" != $old ] && $(agents_anew "$agents") && hvpo -w 0 list && [ \"\$(hvconfig net list $PEER_OF_A | awk '\$7 == \"ALIVE\"' | wc -l)\" -eq 2 ]" ||
        return
    [ "$(actions_count a)" -eq "$actions" ] ||
        fail "the kill of the service, then of the manager's host, ran action scripts: $(actions_after a "$actions")"
    [ "$(rebuilds_on a)" -eq "$rebuilt" ] ||
        fail "the kill of the service, then of the manager's host, made qdb build the database again"

    # An upgrade of the holder that changed the service, the database daemon
    # and the manager's host, not the agents: its programs replaced by
    # changed files; the agents are started again with their new manager.
    local bin=$work/image-a/opt/holdervane/bin
    for p in hvsvc qdb mxrcfgstore; do
        cp -p "$bin/$p" "$bin/$p.old" && printf '\0' >>"$bin/$p.old" && mv "$bin/$p.old" "$bin/$p" ||
            fail "$bin/$p could not be changed"
    done
    printf 'cmake --install build/release\n' >"$work/holder-install.sh"
    in_tree "$work/holder-install.sh" a
    agents=$(agents_of a)
    out=$(on a 'systemctl daemon-reload && systemctl restart hvsvc' 2>&1) || fail "the holder's upgrade restart failed: $out"
    hold_until a "in the holder's upgrade" \
        "for p in qdb mxrcfgstore sockagent ttyagent; do q=\$(pgrep -x \$p) && [ \"\$(stat -L -c %i /proc/\$q/exe)\" = \"\$(stat -c %i /opt/holdervane/bin/\$p)\" ] || exit 1; done; $(agents_anew "$agents") && hvpo -w 0 list && [ \"\$(hvconfig net list $PEER_OF_A | awk '\$7 == \"ALIVE\"' | wc -l)\" -eq 2 ]" ||
        return
    [ "$(actions_count a)" -eq "$actions" ] || fail "the holder's upgrade ran action scripts: $(actions_after a "$actions")"
    [ "$(rebuilds_on a)" -eq "$rebuilt" ] || fail "the holder's upgrade made qdb build the database again"
}
readonly PEER_OF_A=SYSB

# The survivor keeps nothing of the removed machine: its database, and its
# table files (config/ and subsys/ below the prefix, every file of them, a
# damaged or older copy too) read as they are.
survivor_clean() {
    local out
    out=$(onhv a "hvconfig sys list; hvconfig net list; hvconfig eqv list 2>/dev/null; true")
    grep -q SYSB <<<"$out" && fail "$1: SYSA still knows SYSB: $(grep SYSB <<<"$out" | tr '\n' ';')"
    out=$(on a "grep -rl SYSB /opt/holdervane/config /opt/holdervane/subsys 2>/dev/null; true")
    [ -z "$out" ] || fail "$1: SYSA's table files still name SYSB: $(tr '\n' ' ' <<<"$out")"
}
# The event log lines of SYSA that say SYSB is declared dead.
deaths_of_b() { on a "grep -c 'SYSB is declared dead' /var/lib/holdervane/log/eventlog; true"; }
# Before the guide's removal: the manager lets its TCP path to SYSB go (as
# it does not hold a path for a moment after its restart), so that the
# removal meets a path the manager does not hold; the serial path keeps
# SYSB alive.
before_removal() {
    deaths_before=$(deaths_of_b)
    # A manager busy with the upgrade's restart may not answer at once: ask
    # again within the bound, keeping what it said.
    local out end=$((SECONDS + HOLD_WITHIN))
    until out=$(onhv a "hvpo delete-path -k TLI SYSB SYSA SYSB TCPIP:1500" 2>&1); do
        echo "== hvpo delete-path: $out" >>"$work/guide.log"
        [ $SECONDS -lt $end ] || {
            fail "SYSA's manager could not let its path to SYSB over TCPIP:1500 go before the removal: $out"
            return
        }
        sleep 2
    done
    echo "== SYSA's manager let its TCP path to SYSB go" >>"$work/guide.log"
}
# After it: SYSB was never declared dead, and SYSA shut down and booted once
# more writes no error to its event log.
check_removed_boot() {
    [ "$(deaths_of_b)" -eq "$deaths_before" ] || fail "the removal of SYSB was logged as its death on SYSA"
    # The log's length is read while the machine runs: a stopped machine's
    # files are not the ones its next boot writes to.
    local lines end=$((SECONDS + HOLD_WITHIN)) out
    lines=$(on a "cat /var/lib/holdervane/log/eventlog 2>/dev/null" | wc -l)
    bash "$here/hv-system.sh" stop "$dir/a" >>"$work/guide.log" 2>&1
    boot_one a
    echo "== SYSA's machine booted again after the removal" >>"$work/guide.log"
    until onhv a "hvpo -w 0 list && hvconfig sys list" >/dev/null 2>&1; do
        [ $SECONDS -lt $end ] || { fail "SYSA's service did not answer within ${HOLD_WITHIN}s of its boot after the removal"; return; }
        sleep 1
    done
    out=$(on a "tail -n +$((lines + 1)) /var/lib/holdervane/log/eventlog" | grep -E '\*ERROR\*|'$'\t''error'$'\t')
    [ -z "$out" ] || fail "SYSA's boot after the removal wrote errors: $(head -n 5 <<<"$out" | tr '\n' ';')"
}

# Nothing of Holdervane runs or remains on SYSB, SYSA knows nothing of it;
# the guide's removal blocks run once more change nothing of that.
check_uninstalled() {
    removed_state "after the removal"
    survivor_clean "after the removal"
    local r
    for r in "$prev_run" "$last_run"; do
        case ${r%% *} in SYSA) run_on a "${r#* }" ;; SYSB) run_on b "${r#* }" ;; *) fail "the removal is not two machine blocks: $r" ;; esac
    done
    removed_state "after the removal run twice"
    survivor_clean "after the removal run twice"
    check_removed_boot
    survivor_clean "after SYSA's boot"
}
removed_state() {
    local out
    out=$(on b 'for p in /proc/[0-9]*; do readlink "$p/exe"; done 2>/dev/null | grep "^/opt/holdervane/"')
    [ -z "$out" ] || fail "$1: SYSB still runs $(tr '\n' ' ' <<<"$out")"
    on b 'test -e /opt/holdervane || test -e /var/lib/holdervane || test -e /var/lib/web' &&
        fail "$1: /opt/holdervane, /var/lib/holdervane or /var/lib/web remains on SYSB"
    on b 'grep -q holdervane /etc/fstab' && fail "$1: SYSB's fstab still names holdervane"
    on b 'systemctl is-enabled hvsvc' >/dev/null 2>&1 && fail "$1: hvsvc is still enabled on SYSB"
}

# --- The guide --------------------------------------------------------------
booted=0
boot_one() {
    local s=$1 name ns
    if [ "$s" = a ]; then name=SYSA ns=$NS_A; else name=SYSB ns=$NS_B; fi
    bash "$here/hv-system.sh" boot "$dir/$s" "$name" "$ns" "$work/image-$s" "$dir/line/$s" >>"$work/guide.log" 2>&1 ||
        { fail "$name did not boot (see $work/guide.log)"; exit 1; }
}
boot_machines() {
    bash "$here/hv-pair.sh" wire "$dir" "$build/bin" >>"$work/guide.log" 2>&1
    local rc=$?
    [ $rc -eq 77 ] && { tail -n 1 "$work/guide.log"; exit 77; }
    [ $rc -eq 0 ] || { fail "the namespaces and the line (see $work/guide.log)"; exit 1; }
    # shellcheck disable=SC1091
    . "$dir/pair.env"
    # Both images are the same installation: one is checked.
    check_image "$work/image-b"
    check_runtime_packages "$work/image-b"
    [ $failures -eq 0 ] || exit 1
    boot_one a
    boot_one b
    booted=1
}

# Runs block f in the source tree, with DESTDIR the image of s when given.
in_tree() {
    local f=$1 s=${2:-}
    echo "== ${s:+install for $s: }${f##*/}" >>"$work/guide.log"
    (cd "$src" && if [ -n "$s" ]; then export DESTDIR=$work/image-$s; fi && timeout -k 5 900 bash -e -c "$(build_block "$f")") \
        >>"$work/guide.log" 2>&1 || { fail "block ${f##*/} (see $work/guide.log)"; tail -n 20 "$work/guide.log" >&2; exit 1; }
}

last_block="" last_run="" prev_run="" deaths_before=""
for i in $(seq "$nblocks"); do
    where=$(cat "$work/blocks/$i.where")
    f=$work/blocks/$i.sh
    case $where in
    build | install)
        [ $booted -eq 0 ] || { fail "a $where block after the machines booted"; exit 1; }
        if [ "$where" = build ]; then in_tree "$f"; else for s in a b; do in_tree "$f" $s; done; fi
        ;;
    upgrade)
        prepare_upgrade
        in_tree "$f" a
        ;;
    settings) settings=$(cat "$f") ;;
    each | SYSA | SYSB)
        [ $booted -eq 1 ] || boot_machines
        case $where in
        each) run_on a "$f"; run_on b "$f" ;;
        SYSA)
            if [ -z "$deaths_before" ] && grep -q 'hvconfig sys remove' "$f"; then before_removal; fi
            run_on a "$f"
            ;;
        SYSB) run_on b "$f" ;;
        esac
        last_block=$f
        prev_run=$last_run
        last_run="$where $f"
        ;;
    "death SYSA")
        before_death
        bash "$here/hv-system.sh" kill "$dir/a"
        echo "== SYSA's machine killed" >>"$work/guide.log"
        ;;
    "boot SYSA")
        boot_one a
        echo "== SYSA's machine booted again" >>"$work/guide.log"
        ;;
    check\ *)
        name=${where#check }
        declare -F "check_$name" >/dev/null || { fail "unknown check \"$name\""; exit 1; }
        "check_$name"
        ;;
    *) fail "unknown marker \"$where\""; exit 1 ;;
    esac
done

if [ $failures -eq 0 ]; then
    echo "hv-deploy-pair: docs/deploy.md followed on two installed machines: all passed"
    exit 0
fi
echo "hv-deploy-pair: FAILED, $failures findings"
exit 1
