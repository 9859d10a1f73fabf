#!/usr/bin/python3
"""systemctl of a simulated machine (scripts/hv-system.sh boot): a minimal
stand-in that runs a service unit's own commands, for a machine without
systemd. It knows what docs/deploy.md asks of it:

  enable [--now] UNIT-FILE|NAME   link the unit into /etc/systemd/system and its
                                  WantedBy= target's .wants (and start it)
  disable [--now] NAME            remove those links (and stop it)
  is-enabled NAME                 "enabled" (exit 0) or "disabled" (exit 1)
  start NAME                      Environment= and ExecStart= of the unit; with
                                  Type=notify it waits (TimeoutStartSec, 90 s) for
                                  READY=1 on the NOTIFY_SOCKET it gives the service.
                                  As systemd, it counts every start, by hand or not:
                                  past StartLimitBurst= starts within
                                  StartLimitIntervalSec= (defaults 5 in 10 s) it
                                  refuses ("Start request repeated too quickly")
                                  and the unit is failed
  stop NAME                       ExecStop=, then SIGTERM to the main process
                                  (KillMode=process: only that one) and a wait
                                  (TimeoutStopSec) for its end, then SIGKILL
  restart NAME                    stop, then start
  status|is-active NAME           "active" (exit 0), "failed" or "inactive" (exit 3)
  reset-failed NAME               forgets the failure and the starts counted
  is-system-running               "running"
  daemon-reload                   nothing to do
  --boot                          what a boot does: forget the starts counted
                                  and the failures, start every enabled unit
                                  (hv-system.sh's machine runs it)

The main process's output goes to /var/lib/hv-systemctl/NAME.log, its pid and
start time to NAME.pid there, the times of its starts to NAME.starts, a failure
to NAME.failed. Exit status as systemctl's: 0 done, 1 failed, 3 inactive.
"""
import os
import shlex
import signal
import socket
import sys
import time

UNITS = "/etc/systemd/system"
STATE = "/var/lib/hv-systemctl"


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


def main_pid(name):
    try:
        with open(os.path.join(STATE, name + ".pid")) as f:
            pid, ticks = f.read().split()
        pid = int(pid)
        return pid if start_ticks(pid) == ticks else 0
    except (OSError, ValueError):
        return 0


def state_file(name, kind):
    return os.path.join(STATE, name + "." + kind)


def mark_failed(name):
    with open(state_file(name, "failed"), "w") as f:
        f.write("failed\n")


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


def start(name):
    unit = read_unit(name)
    if main_pid(name):
        return 0
    os.makedirs(STATE, exist_ok=True)
    if not count_start(name, unit):
        fail("Job for %s failed. Start request repeated too quickly; see \"systemctl reset-failed %s\"" % (name, name))
    if os.path.exists(state_file(name, "failed")):
        os.unlink(state_file(name, "failed"))
    env = environment(unit)
    notify = unit.get("Type") == "notify"
    sock = None
    if notify:
        sock_path = os.path.join(STATE, name + ".notify")
        if os.path.exists(sock_path):
            os.unlink(sock_path)
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        sock.bind(sock_path)
        env["NOTIFY_SOCKET"] = sock_path
    argv = shlex.split(unit["ExecStart"])
    log = open(os.path.join(STATE, name + ".log"), "ab")
    pid = os.fork()
    if pid == 0:
        os.setsid()
        devnull = os.open(os.devnull, os.O_RDONLY)
        os.dup2(devnull, 0)
        os.dup2(log.fileno(), 1)
        os.dup2(log.fileno(), 2)
        try:
            os.execve(argv[0], argv, env)
        except OSError as e:
            os.write(2, ("systemctl: %s: %s\n" % (argv[0], e)).encode())
        os._exit(127)
    with open(os.path.join(STATE, name + ".pid"), "w") as f:
        f.write("%d %s\n" % (pid, start_ticks(pid)))
    if not notify:
        return 0
    # Started once the service says READY=1, as systemd waits for it.
    end = time.monotonic() + seconds(unit, "TimeoutStartSec", 90)
    while time.monotonic() < end:
        sock.settimeout(0.5)
        try:
            data = sock.recv(4096).decode(errors="replace")
        except socket.timeout:
            data = ""
        if "READY=1" in data.split("\n"):
            return 0
        done, _ = os.waitpid(pid, os.WNOHANG)
        if done:
            mark_failed(name)
            fail("%s: the main process ended before it was ready (see %s/%s.log)" % (name, STATE, name))
    mark_failed(name)
    fail("%s: not ready within the start time-out" % name)


def stop(name):
    unit = read_unit(name)
    pid = main_pid(name)
    if not pid:
        return 0
    env = environment(unit)
    env["MAINPID"] = str(pid)
    for line in unit["ExecStop"]:
        argv = shlex.split(line)
        child = os.fork()
        if child == 0:
            try:
                os.execve(argv[0], argv, env)
            except OSError:
                os._exit(127)
        os.waitpid(child, 0)
    # After ExecStop= the main process gets SIGTERM (KillMode=process: it
    # alone), and SIGKILL once TimeoutStopSec has passed.
    if main_pid(name) == pid:
        os.kill(pid, signal.SIGTERM)
    end = time.monotonic() + seconds(unit, "TimeoutStopSec", 90)
    while main_pid(name) == pid and time.monotonic() < end:
        time.sleep(0.1)
    if main_pid(name) == pid:
        os.kill(pid, signal.SIGKILL)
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
        if name.endswith((".starts", ".failed")):
            os.unlink(os.path.join(STATE, name))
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


def main(argv):
    if not argv:
        fail("no command")
    command, args = argv[0], argv[1:]
    if command in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    if command == "is-system-running":
        print("running")
        return 0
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
        active = main_pid(name) != 0
        print("active" if active else "failed" if os.path.exists(state_file(name, "failed")) else "inactive")
        return 0 if active else 3
    if command == "reset-failed":
        for kind in ("failed", "starts"):
            if os.path.exists(state_file(name, kind)):
                os.unlink(state_file(name, kind))
        return 0
    fail("unknown command %s" % command)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
