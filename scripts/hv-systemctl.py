#!/usr/bin/python3
"""systemctl of a simulated machine (scripts/hv-system.sh boot): a minimal
stand-in that runs a service unit's own commands, for a machine without
systemd. It knows what docs/deploy.md asks of it:

  enable [--now] UNIT-FILE|NAME   link the unit into /etc/systemd/system (and start it)
  start NAME                      Environment= and ExecStart= of the unit; with
                                  Type=notify it waits (TimeoutStartSec, 90 s) for
                                  READY=1 on the NOTIFY_SOCKET it gives the service
  stop NAME                       ExecStop=, then waits (TimeoutStopSec) for the
                                  main process; KillMode=process: only that one is
                                  signalled if it is still there
  restart NAME                    stop, then start
  status|is-active NAME           "active" (exit 0) or "inactive" (exit 3)
  is-system-running               "running"
  daemon-reload                   nothing to do

The main process's output goes to /var/lib/hv-systemctl/NAME.log, its pid to
NAME.pid there. Exit status as systemctl's: 0 done, 1 failed, 3 inactive.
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
    unit = {"Environment": [], "ExecStop": []}
    section = ""
    with open(path) as f:
        for raw in f:
            line = raw.strip()
            if not line or line[0] in "#;":
                continue
            if line.startswith("["):
                section = line
                continue
            if section != "[Service]" or "=" not in line:
                continue
            key, value = line.split("=", 1)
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


def main_pid(name):
    try:
        with open(os.path.join(STATE, name + ".pid")) as f:
            pid = int(f.read().strip())
        os.kill(pid, 0)
        with open("/proc/%d/stat" % pid) as f:
            if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                return 0
        return pid
    except (OSError, ValueError, IndexError):
        return 0


def start(name):
    unit = read_unit(name)
    if main_pid(name):
        return 0
    os.makedirs(STATE, exist_ok=True)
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
        f.write("%d\n" % pid)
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
            fail("%s: the main process ended before it was ready (see %s/%s.log)" % (name, STATE, name))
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
    end = time.monotonic() + seconds(unit, "TimeoutStopSec", 90)
    while main_pid(name) and time.monotonic() < end:
        time.sleep(0.2)
    if main_pid(name):
        # KillMode=process: the main process alone.
        os.kill(pid, signal.SIGTERM)
    return 0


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
    return start(name) if now else 0


def main(argv):
    if not argv:
        fail("no command")
    command, args = argv[0], argv[1:]
    if command == "is-system-running":
        print("running")
        return 0
    if command == "daemon-reload":
        return 0
    if command == "enable":
        return enable(args)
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
    if command in ("status", "is-active"):
        active = main_pid(name) != 0
        print("active" if active else "inactive")
        return 0 if active else 3
    fail("unknown command %s" % command)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
