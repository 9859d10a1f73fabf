#include "NetbiosHook.h"

#include "platform/ProcessGroupStop.h"
#include "platform/ProgramSpawn.h"
#include "platform/RegistryStore.h"

#include <cerrno>

namespace ipslib {

namespace pf = portlib::platform;

namespace {

constexpr const char* kHookKey = "SYSTEM\\CurrentControlSet\\Services\\NetBT\\Parameters";
// A hook call left by a killed switch gets no grace (what it would still
// say is stale): SIGKILL, and this long to be gone.
constexpr int kOrphanKillMs = 10000;

}  // namespace

std::string NetbiosHookCommand() {
    pf::RegKey key;
    if (pf::RegistryStore::OpenKey(pf::RegHive::LocalMachine, kHookKey, &key) != 0) return {};
    char buf[4096];
    std::uint32_t type = 0, size = sizeof buf;
    if (pf::RegistryStore::QueryValue(key, "AddressChangeCommand", &type, reinterpret_cast<unsigned char*>(buf),
                                      &size) != 0 ||
        type != pf::HV_REG_SZ)
        return {};
    return buf;
}

pf::ChildEnd RunNetbiosHook(const std::string& program, const char* adapter, const char* address, const char* mask,
                            const std::function<int(const pf::ProcessIdentity&)>& recordStart) {
    pf::SpawnSpec spec;
    spec.program = program;
    spec.argv = {program, adapter, address, mask};
    spec.env = pf::ChangedEnvironment({});
    spec.redirects = {pf::StdRedirect::Of(pf::StdRedirect::kNull, 0)};
    spec.newSession = true;
    pf::HeldChild held;
    pid_t pid = -1;
    if (const int rc = held.Start(spec, &pid); rc != 0) return {pf::ChildEnd::kNotStarted, rc};
    pf::ProcessIdentity id;
    int rc = pf::ProcessIdentity::Of(pid, &id);
    if (rc == 0 && id.startTicks == 0) rc = ESRCH;
    if (rc == 0) rc = recordStart(id);
    if (rc != 0) {
        held.Drop();  // it ends without having run the program
        // Reaped as every child this process started is: its record as
        // such goes with it.
        (void)pf::WaitWithin(pid, pf::kNoBound);
        return {pf::ChildEnd::kNotStarted, rc};
    }
    held.Release();
    const pf::ChildEnd end = pf::WaitWithin(pid, kHookLimitMs);
    // The call is its whole process group: what the leader left running
    // (its group id is not given out while it has a member) would tell
    // NetBIOS after the call is over.
    if (pf::ProcessesLeft(-pid)) (void)pf::StopProcesses(-pid, {0, kOrphanKillMs});
    return end;
}

HookStop StopRecordedHook(const pf::ProcessIdentity& hook) {
    int error = 0;
    switch (hook.Check(&error)) {
    case pf::Presence::Unknown: return HookStop::CannotTell;
    case pf::Presence::Lives: {
        // A hook call leads its session and its group for life (setsid and
        // setpgid fail for a session leader): a process named that does not
        // is no hook call of a switch, and is left alone.
        pf::ProcessStat stat;
        const int rc = pf::ReadProcessStat(hook.pid, &stat);
        if (rc == ENOENT) return HookStop::Gone;
        if (rc != 0) return HookStop::CannotTell;
        if (stat.startTicks != hook.startTicks || stat.session != hook.pid || stat.group != hook.pid)
            return HookStop::Gone;
        break;
    }
    case pf::Presence::Ended: {
        pf::ProcessIdentity now;
        const int rc = pf::ProcessIdentity::Of(hook.pid, &now);
        // The pid names a later process: the group of the hook had no member
        // left when it was given out.
        if (rc == 0) return HookStop::Gone;
        if (rc != ENOENT) return HookStop::CannotTell;
        if (!pf::ProcessesLeft(-hook.pid)) return HookStop::Gone;
        break;
    }
    }
    return pf::StopProcesses(-hook.pid, {0, kOrphanKillMs}) ? HookStop::Gone : HookStop::Stuck;
}

}  // namespace ipslib
