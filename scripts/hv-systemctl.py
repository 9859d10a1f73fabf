#!/usr/bin/python3
"""systemctl of a simulated machine (scripts/hv-system.sh boot): a minimal
stand-in that runs a service unit's own commands, for a machine without
systemd. It knows what docs/deploy.md asks of it:

  enable [--now] UNIT-FILE|NAME   link the unit into /etc/systemd/system and its
                                  WantedBy= target's .wants (and start it)
  disable [--now] NAME            remove those links (and stop it)
  is-enabled NAME                 "enabled" (exit 0) or "disabled" (exit 1)
  start NAME                      Environment=, LimitNOFILE= and ExecStart= of the
                                  unit; with Type=notify it waits (TimeoutStartSec,
                                  90 s) for READY=1 on the NOTIFY_SOCKET it gives
                                  the service. As systemd, it counts every start,
                                  by hand or not: past StartLimitBurst= starts
                                  within StartLimitIntervalSec= (defaults 5 in
                                  10 s) it refuses ("Start request repeated too
                                  quickly") and the unit is failed. A supervisor
                                  process (the unit's part of systemd) waits for
                                  the main process: with Restart=on-failure, one
                                  that ends with an error or an unclean signal
                                  (not SIGHUP, SIGINT, SIGTERM or SIGPIPE) and
                                  was not stopped is started again RestartSec=
                                  (100 ms) later, a start counted like any other
  stop NAME                       ExecStop=, then SIGTERM and SIGCONT to the main
                                  process (KillMode=process: only that one) and a
                                  wait (TimeoutStopSec) for its end, then SIGKILL
  restart NAME                    stop, then start
  status|is-active NAME           "active" (exit 0), "activating" (waiting to be
                                  started again), "failed" or "inactive" (exit 3)
  reset-failed NAME               forgets the failure and the starts counted
  is-system-running               "running", or "stopping" during --shutdown
  daemon-reload                   nothing to do
  --boot                          what a boot does: forget the starts counted
                                  and the failures, start every enabled unit
                                  (hv-system.sh's machine runs it)
  --shutdown                      what a shutdown does: the system is "stopping"
                                  and every unit that runs is stopped

The main process's output goes to /var/lib/hv-systemctl/NAME.log, its pid and
start time to NAME.pid there, its supervisor's to NAME.supervisor, the times of
its starts to NAME.starts, a failure to NAME.failed. Exit status as
systemctl's: 0 done, 1 failed, 3 inactive.
"""
import os
import resource
import shlex
import signal
import socket
import sys
import time

UNITS = "/etc/systemd/system"
STATE = "/var/lib/hv-systemctl"
# Present while the system shuts down (--shutdown), gone at the next boot.
SYSTEM_STOPPING = os.path.join(STATE, "system.stopping")


def fail(text, code=1):
    print("systemctl: " + text, file=sys.stderr)
    sys.exit(code)


def unit_name(arg):
    name = os.path.basename(arg)
    return name if name.endswith(".service") else name + ".service"


def read_unit(name):
    path = os.path.join(UNITS, name)
    if not os.path.exists(path):
        fail("Unit %s not found." % name, 5)
    unit = {"Environment": [], "ExecStop": [], "WantedBy": []}
    section = ""
    with open(path) as f:
        for raw in f:
            line = raw.strip()
            if not line or line[0] in "#;":
                continue
            if line.startswith("["):
                section = line
                continue
            if "=" not in line:
                continue
            key, value = line.split("=", 1)
            if section == "[Install]" and key == "WantedBy":
                unit["WantedBy"] += value.split()
                continue
            if section == "[Unit]" and key in ("StartLimitIntervalSec", "StartLimitBurst"):
                unit[key] = value
                continue
            if section != "[Service]":
                continue
            if key in ("Environment", "ExecStop"):
                unit[key].append(value)
            else:
                unit[key] = value
    if "ExecStart" not in unit:
        fail("%s has no ExecStart=" % name)
    return unit


def seconds(unit, key, default):
    text = unit.get(key, "")
    return int(text) if text.isdigit() else default


def environment(unit):
    # As systemd gives it: a plain PATH and the unit's own settings (and a
    # sanitizer build's options, which a test run sets).
    env = {"PATH": "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"}
    for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"):
        if key in os.environ:
            env[key] = os.environ[key]
    for value in unit["Environment"]:
        for word in shlex.split(value):
            key, _, val = word.partition("=")
            env[key] = val
    return env


def start_ticks(pid):
    """The process's start time (clock ticks after boot), None when it has
    ended or is a zombie: with the pid it names one process of this boot."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return None if fields[0] in ("Z", "X") else fields[19]
    except (OSError, IndexError):
        return None


def recorded_pid(name, kind):
    """The live process recorded in NAME.kind (pid and start time), or 0."""
    try:
        with open(state_file(name, kind)) as f:
            pid, ticks = f.read().split()
        pid = int(pid)
        return pid if start_ticks(pid) == ticks else 0
    except (OSError, ValueError):
        return 0


def record_pid(name, kind, pid):
    with open(state_file(name, kind), "w") as f:
        f.write("%d %s\n" % (pid, start_ticks(pid)))


def main_pid(name):
    return recorded_pid(name, "pid")


def state_file(name, kind):
    return os.path.join(STATE, name + "." + kind)


def mark_failed(name):
    with open(state_file(name, "failed"), "w") as f:
        f.write("failed\n")


def unlink_state(name, kind):
    if os.path.exists(state_file(name, kind)):
        os.unlink(state_file(name, kind))


def count_start(name, unit):
    """systemd's start rate limit: every start counts, by hand or not. False
    when this one is past the limit (the unit is then failed)."""
    interval = seconds(unit, "StartLimitIntervalSec", 10)
    burst = seconds(unit, "StartLimitBurst", 5)
    now = time.monotonic()
    try:
        with open(state_file(name, "starts")) as f:
            starts = [float(t) for t in f.read().split()]
    except (OSError, ValueError):
        starts = []
    starts = [t for t in starts if interval > 0 and now - t < interval]
    if interval > 0 and burst > 0 and len(starts) >= burst:
        mark_failed(name)
        return False
    starts.append(now)
    with open(state_file(name, "starts"), "w") as f:
        f.write(" ".join("%.3f" % t for t in starts) + "\n")
    return True


def nofile_limit(unit):
    """LimitNOFILE= as (soft, hard), None when the unit sets none."""
    text = unit.get("LimitNOFILE", "").strip()
    if not text:
        return None
    def one(word):
        return resource.RLIM_INFINITY if word == "infinity" else int(word)
    soft, _, hard = text.partition(":")
    return (one(soft), one(hard or soft))


def exec_service(argv, env):
    """execve, with the signals as systemd leaves them to a service's
    process: none blocked, each at its default action but SIGPIPE, ignored
    (IgnoreSIGPIPE=yes). Python itself ignores SIGPIPE and SIGXFSZ, and an
    ignored signal stays ignored across the exec."""
    signal.pthread_sigmask(signal.SIG_SETMASK, [])
    for sig in signal.valid_signals():
        if sig not in (signal.SIGKILL, signal.SIGSTOP):
            try:
                signal.signal(sig, signal.SIG_DFL)
            except (OSError, ValueError):
                pass
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)
    os.execve(argv[0], argv, env)


def spawn(name, unit, env):
    """Forks the main process (its own session, output to NAME.log, the
    unit's descriptor limit) and records it; its pid."""
    argv = shlex.split(unit["ExecStart"])
    limit = nofile_limit(unit)
    log = open(os.path.join(STATE, name + ".log"), "ab")
    pid = os.fork()
    if pid == 0:
        try:
            os.setsid()
            devnull = os.open(os.devnull, os.O_RDONLY)
            os.dup2(devnull, 0)
            os.dup2(log.fileno(), 1)
            os.dup2(log.fileno(), 2)
            if limit:
                resource.setrlimit(resource.RLIMIT_NOFILE, limit)
            exec_service(argv, env)
        except (OSError, ValueError) as e:
            os.write(2, ("systemctl: %s: %s\n" % (argv[0], e)).encode())
        os._exit(127)
    log.close()
    record_pid(name, "pid", pid)
    return pid


def wait_ready(unit, pid, sock):
    """With Type=notify, whether the main process said READY=1 before it
    ended or the start time-out passed."""
    end = time.monotonic() + seconds(unit, "TimeoutStartSec", 90)
    sock.settimeout(0.2)
    while time.monotonic() < end:
        try:
            data = sock.recv(4096).decode(errors="replace")
        except socket.timeout:
            data = ""
        if "READY=1" in data.split("\n"):
            return True
        done, _ = os.waitpid(pid, os.WNOHANG)
        if done:
            return False
    return False


# The signals whose end of the main process Restart=on-failure takes as clean.
CLEAN_SIGNALS = (signal.SIGHUP, signal.SIGINT, signal.SIGTERM, signal.SIGPIPE)


def restart_wait(unit):
    text = unit.get("RestartSec", "").strip()
    try:
        return float(text[:-1] if text.endswith("s") else text) if text else 0.1
    except ValueError:
        return 0.1


def supervise(name, unit, env, told):
    """The unit's supervisor: starts the main process, says on told whether
    it is ready, waits for its end, and starts it again as Restart= says.
    Never returns."""
    notify = unit.get("Type") == "notify"
    first = True
    while True:
        sock = None
        if notify:
            sock_path = state_file(name, "notify")
            if os.path.exists(sock_path):
                os.unlink(sock_path)
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
            sock.bind(sock_path)
            env["NOTIFY_SOCKET"] = sock_path
        pid = spawn(name, unit, env)
        ready = wait_ready(unit, pid, sock) if notify else True
        if sock:
            sock.close()
        if first:
            os.write(told, b"ready\n" if ready else b"failed\n")
            os.close(told)
            first = False
        if not ready:
            if start_ticks(pid):
                send(pid, signal.SIGKILL)
            try:
                os.waitpid(pid, 0)
            except ChildProcessError:
                pass  # reaped by the wait for its readiness
            mark_failed(name)
            os._exit(1)
        _, status = os.waitpid(pid, 0)
        if os.path.exists(state_file(name, "stopping")):
            os._exit(0)
        failed = (os.WIFEXITED(status) and os.WEXITSTATUS(status) != 0) or \
            (os.WIFSIGNALED(status) and os.WTERMSIG(status) not in CLEAN_SIGNALS)
        if not failed:
            os._exit(0)
        if unit.get("Restart") not in ("on-failure", "always"):
            mark_failed(name)
            os._exit(1)
        with open(state_file(name, "restarting"), "w") as f:
            f.write("restarting\n")
        end = time.monotonic() + restart_wait(unit)
        while time.monotonic() < end and not os.path.exists(state_file(name, "stopping")):
            time.sleep(0.05)
        unlink_state(name, "restarting")
        if os.path.exists(state_file(name, "stopping")):
            os._exit(0)
        if not count_start(name, unit):
            os._exit(1)


def start(name):
    unit = read_unit(name)
    os.makedirs(STATE, exist_ok=True)
    # Running, or waiting to be started again by its supervisor: that start
    # is waited for, as systemd's start job joins the restart.
    end = time.monotonic() + restart_wait(unit) + seconds(unit, "TimeoutStartSec", 90)
    while not main_pid(name) and recorded_pid(name, "supervisor") and time.monotonic() < end:
        time.sleep(0.05)
    if main_pid(name):
        return 0
    if recorded_pid(name, "supervisor"):
        fail("%s: the restart of its supervisor did not end" % name)
    unlink_state(name, "stopping")
    unlink_state(name, "restarting")
    if not count_start(name, unit):
        fail("Job for %s failed. Start request repeated too quickly; see \"systemctl reset-failed %s\"" % (name, name))
    unlink_state(name, "failed")
    env = environment(unit)
    readfd, told = os.pipe()
    supervisor = os.fork()
    if supervisor == 0:
        try:
            os.close(readfd)
            os.setsid()
            devnull = os.open(os.devnull, os.O_RDWR)
            for fd in (0, 1, 2):
                os.dup2(devnull, fd)
            supervise(name, unit, env, told)
        finally:
            os._exit(1)
    os.close(told)
    record_pid(name, "supervisor", supervisor)
    with os.fdopen(readfd) as f:
        said = f.read()
    if said.startswith("ready"):
        return 0
    mark_failed(name)
    fail("%s: the main process ended or was not ready within the start time-out (see %s/%s.log)" % (name, STATE, name))


def send(pid, sig):
    """Signals pid unless it has ended (its supervisor reaps it at once)."""
    try:
        os.kill(pid, sig)
    except ProcessLookupError:
        pass


def stop(name):
    unit = read_unit(name)
    pid = main_pid(name)
    supervisor = recorded_pid(name, "supervisor")
    if not pid and not supervisor:
        return 0
    # Its supervisor starts nothing again from here on.
    with open(state_file(name, "stopping"), "w") as f:
        f.write("stopping\n")
    if pid:
        env = environment(unit)
        env["MAINPID"] = str(pid)
        for line in unit["ExecStop"]:
            argv = shlex.split(line)
            child = os.fork()
            if child == 0:
                try:
                    exec_service(argv, env)
                except OSError:
                    os._exit(127)
            os.waitpid(child, 0)
        # After ExecStop= the main process gets SIGTERM (KillMode=process: it
        # alone) and SIGCONT, so that a stopped process acts on it, and
        # SIGKILL once TimeoutStopSec has passed.
        for sig in (signal.SIGTERM, signal.SIGCONT):
            send(pid, sig)
        end = time.monotonic() + seconds(unit, "TimeoutStopSec", 90)
        while main_pid(name) == pid and time.monotonic() < end:
            time.sleep(0.1)
        if main_pid(name) == pid:
            send(pid, signal.SIGKILL)
    end = time.monotonic() + 10
    while recorded_pid(name, "supervisor") and time.monotonic() < end:
        time.sleep(0.05)
    unlink_state(name, "stopping")
    return 0


def wants_links(name):
    unit = read_unit(name)
    return [os.path.join(UNITS, target + ".wants", name) for target in unit["WantedBy"]]


def enable(args):
    now = "--now" in args
    targets = [a for a in args if a != "--now"]
    if len(targets) != 1:
        fail("enable takes one unit")
    target = targets[0]
    name = unit_name(target)
    os.makedirs(UNITS, exist_ok=True)
    if os.path.isabs(target):
        if not os.path.isfile(target):
            fail("%s: no such unit file" % target)
        link = os.path.join(UNITS, name)
        if os.path.lexists(link):
            os.unlink(link)
        os.symlink(target, link)
        print("Created symlink %s -> %s." % (link, target))
    for link in wants_links(name):
        os.makedirs(os.path.dirname(link), exist_ok=True)
        if not os.path.lexists(link):
            os.symlink(os.path.join(UNITS, name), link)
            print("Created symlink %s -> %s." % (link, os.path.join(UNITS, name)))
    return start(name) if now else 0


def disable(args):
    now = "--now" in args
    targets = [a for a in args if a != "--now"]
    if len(targets) != 1:
        fail("disable takes one unit")
    name = unit_name(targets[0])
    if now:
        stop(name)
    for link in wants_links(name) + [os.path.join(UNITS, name)]:
        if os.path.islink(link):
            os.unlink(link)
            print("Removed \"%s\"." % link)
    return 0


def enabled(name):
    path = os.path.join(UNITS, name)
    return os.path.exists(path) and any(os.path.lexists(link) for link in wants_links(name))


def boot():
    """Starts the units enabled here (linked into /etc/systemd/system and its
    multi-user.target.wants); the machine's other units are not this
    stand-in's. As with systemd, the starts counted against a unit's start
    limit and its failure are of the boot before: forgotten."""
    for name in os.listdir(STATE) if os.path.isdir(STATE) else []:
        if name.endswith((".starts", ".failed", ".stopping", ".restarting")):
            os.unlink(os.path.join(STATE, name))
    if os.path.exists(SYSTEM_STOPPING):
        os.unlink(SYSTEM_STOPPING)
    code = 0
    wants = os.path.join(UNITS, "multi-user.target.wants")
    for name in sorted(os.listdir(wants)) if os.path.isdir(wants) else []:
        if not os.path.islink(os.path.join(UNITS, name)):
            continue
        try:
            if start(name) != 0:
                code = 1
        except SystemExit:
            code = 1
    return code


def shutdown():
    """The system is stopping (is-system-running says so, as the units'
    ExecStop= may ask) and every unit that runs is stopped."""
    os.makedirs(STATE, exist_ok=True)
    with open(SYSTEM_STOPPING, "w") as f:
        f.write("stopping\n")
    for entry in sorted(os.listdir(STATE)):
        if entry.endswith(".service.supervisor") and recorded_pid(entry[:-len(".supervisor")], "supervisor"):
            stop(entry[:-len(".supervisor")])
    return 0


def main(argv):
    if not argv:
        fail("no command")
    command, args = argv[0], argv[1:]
    if command in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if command == "is-system-running":
        print("stopping" if os.path.exists(SYSTEM_STOPPING) else "running")
        return 0
    if command == "--shutdown":
        return shutdown()
    if command == "daemon-reload":
        return 0
    if command == "enable":
        return enable(args)
    if command == "disable":
        return disable(args)
    if command == "--boot":
        return boot()
    if len(args) != 1:
        fail("%s takes one unit" % command)
    name = unit_name(args[0])
    if command == "start":
        return start(name)
    if command == "stop":
        return stop(name)
    if command == "restart":
        stop(name)
        return start(name)
    if command == "is-enabled":
        on = enabled(name)
        print("enabled" if on else "disabled")
        return 0 if on else 1
    if command in ("status", "is-active"):
        if main_pid(name):
            print("active")
            return 0
        if recorded_pid(name, "supervisor") and os.path.exists(state_file(name, "restarting")):
            print("activating")
        else:
            print("failed" if os.path.exists(state_file(name, "failed")) else "inactive")
        return 3
    if command == "reset-failed":
        for kind in ("failed", "starts"):
            if os.path.exists(state_file(name, kind)):
                os.unlink(state_file(name, kind))
        return 0
    fail("unknown command %s" % command)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
