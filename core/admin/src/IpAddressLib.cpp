#include "IpAddressLib.h"

#include "IpText.h"
#include "NetbiosHook.h"
#include "RouteNetlink.h"
#include "TestKillPoint.h"
#include "platform/BoundedChild.h"
#include "platform/ErrnoWin32.h"
#include "platform/RegistryStore.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <unistd.h>

namespace ipslib {

namespace pf = portlib::platform;

namespace {

std::string LastComponent(const std::string& path) {
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The kernel keeps a subnet's other addresses only when told to promote
// them. The setting's file stays open per adapter (reading it again is one
// call, opening it is a path walk through /proc), and is written only when
// the setting is off.
void PromoteSecondaries(const std::string& adapter) {
    static std::map<std::string, int> files;
    auto it = files.find(adapter);
    if (it == files.end() || it->second < 0) {
        const std::string path = "/proc/sys/net/ipv4/conf/" + adapter + "/promote_secondaries";
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return;
        it = files.insert_or_assign(adapter, fd).first;
    }
    char now = 0;
    if (::pread(it->second, &now, 1, 0) != 1) {
        // The interface went away since: open it afresh next time.
        ::close(it->second);
        it->second = -1;
        return;
    }
    if (now != '1') (void)!::pwrite(it->second, "1\n", 2, 0);
}

// Tells the NetBIOS hook (when one is configured) of the adapter's first
// address, and the datagram receiver after it. recordStart records the
// hook's process before it may run (see RunNetbiosHook). 1, or 0 after the
// message.
int TellNetbiosHook(const char* address, const char* mask, const char* adapter,
                    const std::function<int(const pf::ProcessIdentity&)>& recordStart) {
    const std::string program = NetbiosHookCommand();
    if (!program.empty()) {
        const pf::ChildEnd end = RunNetbiosHook(program, adapter, address, mask, recordStart);
        if (end.how == pf::ChildEnd::kKilledPastBound) {
            std::printf("SetNbtIpAddress: %s for %s did not end within %d s\n", program.c_str(), adapter,
                        kHookLimitMs / 1000);
            return 0;
        }
        if (end.how == pf::ChildEnd::kNotStarted) {
            std::printf("SetNbtIpAddress: %s for %s was not run, Error %d\n", program.c_str(), adapter,
                        pf::Win32FromErrno(end.code));
            return 0;
        }
        if (!end.Succeeded()) {
            std::printf("SetNbtIpAddress: %s for %s ended with %d\n", program.c_str(), adapter,
                        end.how == pf::ChildEnd::kExited ? end.code : -1);
            return 0;
        }
    }
    return InformBrowser(NbtDevicePath(adapter).c_str());
}

// One netlink socket serves every change this process makes (a switch is a
// removal and an add). It belongs to the network namespace of the thread
// that first asks; the library is used from one thread at a time.
RouteNetlink& ProcessNetlink() {
    static RouteNetlink netlink;
    return netlink;
}

// Adds an address to an interface unless another interface holds it: for
// every adapter of the system the check and the add are one step, under
// the lock of the records' directory, so that two switches (or a switch and
// the settling of another) never both put one address on. 0, EADDRINUSE
// (*holder the interface that has it) or an errno value of the lock, the
// listing or the add.
int AddIfNoOtherHolds(unsigned ifindex, std::uint32_t address, int prefix, const std::string& label,
                      unsigned* holder) {
    RouteNetlink& netlink = ProcessNetlink();
    const int all = ::open(ContextRecord::Directory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int rc = all < 0 ? errno : 0;
    while (rc == 0 && ::flock(all, LOCK_EX) != 0)
        if (errno != EINTR) rc = errno;
    std::vector<InterfaceAddress> held;
    if (rc == 0) rc = netlink.Addresses(0, &held);
    for (const InterfaceAddress& a : held) {
        if (rc == 0 && a.ifindex != ifindex && a.address == address) {
            *holder = a.ifindex;
            rc = EADDRINUSE;
        }
    }
    if (rc == 0) rc = netlink.AddAddress(ifindex, address, prefix, label);
    if (all >= 0) ::close(all);
    return rc;
}

bool IndexedEdit(const std::string& adapter, unsigned index, const std::string* address, const std::string* mask) {
    AdapterSettings s;
    if (!GetAdapterSettings(adapter, &s)) return false;
    if (index >= s.addresses.size() || index >= s.masks.size()) return false;
    if (address != nullptr) {
        s.addresses[index] = *address;
        s.masks[index] = *mask;
    } else {
        s.addresses.erase(s.addresses.begin() + index);
        s.masks.erase(s.masks.begin() + index);
    }
    return SetAdapterSettings(adapter, s) == 1;
}

const InterfaceAddress* FindLive(const std::vector<InterfaceAddress>& live, std::uint32_t address) {
    for (const InterfaceAddress& a : live)
        if (a.address == address) return &a;
    return nullptr;
}

// One side of a switch is live only with its own prefix: the kernel keeps
// an address under another prefix as another entry.
bool LiveAsRecorded(const std::vector<InterfaceAddress>& live, const InterfaceAddress& side) {
    if (side.address == 0) return false;
    for (const InterfaceAddress& a : live)
        if (a.address == side.address && a.prefix == side.prefix) return true;
    return false;
}

// Why an address cannot serve as an adapter's address with this prefix;
// empty when it can. 0.0.0.0 (taking the address off) is no address here.
std::string CannotServe(std::uint32_t networkOrder, int prefix) {
    const std::uint32_t a = ntohl(networkOrder);
    if (a == 0xFFFFFFFFu) return "is the broadcast address";
    if ((a >> 24) == 127) return "is a loopback address";
    if ((a >> 28) == 0xE) return "is a multicast address";
    if ((a >> 28) == 0xF) return "is a reserved address";
    if ((a >> 24) == 0) return "is no host address (0.0.0.0/8)";
    if (prefix <= 30) {
        const std::uint32_t host = ~ntohl(PrefixMask(prefix));
        if ((a & host) == host) return "is the broadcast address of its subnet";
        if ((a & host) == 0) return "is the network address of its subnet";
    }
    return {};
}

// Whom an adapter's record speaks for: its index and link-layer address.
std::string AdapterIdentity(const char* adapter, unsigned ifindex) {
    const std::string link = ProcessNetlink().LinkAddress(adapter);
    return "ifindex-" + std::to_string(ifindex) + "-link-" + (link.empty() ? "-" : link);
}

std::string InterfaceName(unsigned ifindex) {
    char name[IF_NAMESIZE] = {};
    return ::if_indextoname(ifindex, name) != nullptr ? name : "interface " + std::to_string(ifindex);
}

}  // namespace

SwitchEnd ContextSwitch::Settle(const PendingSwitch& pending) {
    RouteNetlink& netlink = ProcessNetlink();
    std::vector<InterfaceAddress> live;
    const int listed = netlink.Addresses(change_.ifindex, &live);
    const bool fromLive = LiveAsRecorded(live, pending.from);
    const bool toLive = LiveAsRecorded(live, pending.to);
    ContextState state;
    if (listed != 0) {
        // Cannot tell what the kernel holds: the record says nothing of this
        // context rather than something that may be wrong.
        std::printf("SetIpAddress: the addresses of %s cannot be listed, Error %d\n", change_.adapter.c_str(),
                    pf::Win32FromErrno(listed));
        return SwitchEnd::Lost;
    }
    if (toLive || (pending.to.address == 0 && !fromLive)) {
        // Done (or done but for taking the old address off): completed.
        if (toLive && fromLive &&
            (pending.from.address != pending.to.address || pending.from.prefix != pending.to.prefix))
            (void)netlink.DeleteAddress(change_.ifindex, pending.from.address, pending.from.prefix);
        state.holds = pending.to.address != 0;
        state.address = pending.to.address;
        state.prefix = pending.to.address != 0 ? pending.to.prefix : -1;
        state.label = pending.to.label;
        record_.Set(pending.context, state);
        return SwitchEnd::Switched;
    }
    if (pending.from.address == 0 || fromLive) return SwitchEnd::Unchanged;  // the state as recorded before
    // The old address is gone and the new one never came: it goes back, with
    // the checks of a switch, unless this adapter (another context, under
    // another mask) or another adapter took it since.
    state.label = pending.from.label;
    const std::string old = DottedQuad(pending.from.address) + "/" + std::to_string(pending.from.prefix);
    unsigned holder = change_.ifindex;
    int back = FindLive(live, pending.from.address) != nullptr ? EADDRINUSE : 0;
    if (back == 0)
        back = AddIfNoOtherHolds(change_.ifindex, pending.from.address, pending.from.prefix, pending.from.label,
                                 &holder);
    if (back == 0) {
        state.holds = true;
        state.address = pending.from.address;
        state.prefix = pending.from.prefix;
        record_.Set(pending.context, state);
        return SwitchEnd::Unchanged;
    }
    if (back == EADDRINUSE)
        std::printf("SetIpAddress: %s was not put back on %s context %u: it is an address of %s now\n", old.c_str(),
                    change_.adapter.c_str(), pending.context, InterfaceName(holder).c_str());
    else
        std::printf("SetIpAddress: %s could not be put back on %s, Error %d\n", old.c_str(), change_.adapter.c_str(),
                    pf::Win32FromErrno(back));
    record_.Set(pending.context, state);
    return SwitchEnd::Lost;
}

int ContextSwitch::Open(const char* adapter, bool* unknown, bool takeDamaged) {
    RouteNetlink& netlink = ProcessNetlink();
    change_.adapter = adapter;
    change_.ifindex = netlink.InterfaceIndex(adapter);
    if (change_.ifindex == 0) {
        if (unknown != nullptr) {
            *unknown = true;
            return 0;
        }
        std::printf("SetIpAddress: Could not open %s, Error %d\n", adapter, pf::Win32FromErrno(errno));
        return 0;
    }
    // The record is locked before the settings and the live addresses are
    // read, so that neither a switch of another context of this adapter nor
    // a seeding of its settings can come between.
    if (const int rc = record_.Open(adapter, AdapterIdentity(adapter, change_.ifindex), takeDamaged); rc != 0) {
        if (rc == EINVAL && unknown != nullptr) {
            *unknown = true;
            return 0;
        }
        if (rc == EBADMSG) {
            std::printf("SetIpAddress: the address record %s/%s is damaged: what the addresses of %s hold now "
                        "cannot be told; hvreg adapters takes its present addresses as its configuration\n",
                        ContextRecord::Directory().c_str(), adapter, adapter);
            return 0;
        }
        std::printf("SetIpAddress: the address record of %s cannot be opened, Error %d\n", adapter,
                    pf::Win32FromErrno(rc));
        return 0;
    }
    const std::optional<pf::ProcessIdentity> hook = record_.Hook();
    if (!record_.Pending() && !hook) return 1;
    // A hook call of a switch that died may still run: it is stopped first,
    // so that what it would say cannot land after what the settling says.
    if (hook) {
        const HookStop stop = StopRecordedHook(*hook);
        if (stop != HookStop::Gone) {
            std::printf("SetNbtIpAddress: the NetBIOS hook of an interrupted switch of %s (process group %d) %s\n",
                        adapter, static_cast<int>(hook->pid),
                        stop == HookStop::Stuck ? "did not end when killed" : "cannot be told running or not");
            return 0;
        }
        record_.ClearHook();
    }
    const std::optional<PendingSwitch> pending = record_.Pending();
    const SwitchEnd end = pending ? Settle(*pending) : SwitchEnd::Unchanged;
    record_.ClearPending();
    if (const int saved = record_.Save(); saved != 0) {
        std::printf("SetIpAddress: the address record of %s cannot be written, Error %d\n", adapter,
                    pf::Win32FromErrno(saved));
        return 0;
    }
    if (pending) {
        std::printf("SetIpAddress: an interrupted switch of %s context %u was %s\n", adapter, pending->context,
                    end == SwitchEnd::Switched    ? "completed"
                    : end == SwitchEnd::Unchanged ? "undone"
                                                  : "undone, its old address lost");
    }
    if (pending && pending->context == 0) {
        // NetBIOS may have learnt only half of it: it learns what the
        // context holds now.
        const InterfaceAddress* held = nullptr;
        if (end == SwitchEnd::Switched && pending->to.address != 0) held = &pending->to;
        if (end == SwitchEnd::Unchanged && pending->from.address != 0) held = &pending->from;
        const int prefix = held != nullptr ? held->prefix : pending->from.address != 0 ? pending->from.prefix : 32;
        (void)TellNetbios(held != nullptr ? DottedQuad(held->address).c_str() : "0.0.0.0",
                          DottedQuad(PrefixMask(prefix)).c_str());
    } else if (hook) {
        // A hook call cut short with no switch pending: NetBIOS is told again
        // what the first address holds.
        std::printf("SetNbtIpAddress: a NetBIOS hook call for %s was cut short; it is told again\n", adapter);
        AdapterSettings settings;
        if (GetAdapterSettings(adapter, &settings)) {
            const auto held = Held(settings);
            if (!held.empty()) (void)TellNetbios(held[0].first.c_str(), held[0].second.c_str());
        }
    }
    return 1;
}

int ContextSwitch::Prepare(const char* address, const char* mask, unsigned context, const char* adapter) {
    IpChange* change = &change_;
    std::uint32_t netmask = 0;
    if (!ParseDottedQuad(address, &change->address)) {
        std::printf("SetIpAddress: %s is not an IPv4 address\n", address);
        return 0;
    }
    if (!ParseDottedQuad(mask, &netmask) || (change->prefix = MaskPrefix(netmask)) < 0) {
        std::printf("SetIpAddress: %s is not a contiguous subnet mask\n", mask);
        return 0;
    }
    if (change->prefix == 0) {
        std::printf("SetIpAddress: %s is no subnet mask: it has no network bit\n", mask);
        return 0;
    }
    if (change->address != 0) {
        if (const std::string why = CannotServe(change->address, change->prefix); !why.empty()) {
            std::printf("SetIpAddress: %s %s: it cannot serve as an address of %s\n", address, why.c_str(), adapter);
            return 0;
        }
    }
    if (!Open(adapter)) return 0;
    change->context = context;
    AdapterSettings settings;
    if (!GetAdapterSettings(adapter, &settings)) {
        std::printf("SetIpAddress: the settings of adapter %s cannot be read\n", adapter);
        return 0;
    }
    if (context >= settings.addresses.size()) {
        std::printf("SetIpAddress: %s has no address at context %u (its list holds %zu)\n", adapter, context,
                    settings.addresses.size());
        return 0;
    }
    // Every interface's addresses: this adapter's, and the others' that the
    // new address must not be one of.
    std::vector<InterfaceAddress> all, live;
    if (const int rc = ProcessNetlink().Addresses(0, &all); rc != 0) {
        std::printf("SetIpAddress: Could not open %s, Error %d\n", adapter, pf::Win32FromErrno(rc));
        return 0;
    }
    for (const InterfaceAddress& a : all) {
        if (a.ifindex == change->ifindex) {
            live.push_back(a);
        } else if (change->address != 0 && a.address == change->address) {
            std::printf("SetIpAddress: %s is already an address of %s\n", address, InterfaceName(a.ifindex).c_str());
            return 0;
        }
    }
    // A switched context holds what was recorded; any other, its configured
    // address, unless a switched context took that one.
    const InterfaceAddress* now = nullptr;
    ContextState recorded;
    if (record_.Find(context, &recorded)) {
        change->label = recorded.label;
        if (recorded.holds) now = FindLive(live, recorded.address);
    } else {
        const std::uint32_t configured = InetAddr(settings.addresses[context]);
        if (configured != INADDR_NONE && !record_.HeldElsewhere(context, configured))
            now = FindLive(live, configured);
    }
    if (now != nullptr) {
        change->live = true;
        change->current = *now;
        change->label = now->label;
    }
    if (change->label.empty()) change->label = adapter;
    if (change->address != 0) {
        const InterfaceAddress* taken = FindLive(live, change->address);
        if (taken != nullptr && taken != now) {
            std::printf("SetIpAddress: %s is already an address of %s\n", address, adapter);
            return 0;
        }
    }
    return 1;
}

int ContextSwitch::Begin() {
    const IpChange& c = change_;
    PendingSwitch pending;
    pending.context = c.context;
    if (c.live) {
        pending.from = c.current;
        if (pending.from.label.empty()) pending.from.label = c.adapter;
    }
    pending.to.address = c.address;
    pending.to.prefix = c.prefix;
    pending.to.label = c.label;
    record_.SetPending(pending);
    if (const int saved = record_.Save(); saved != 0) {
        record_.ClearPending();
        std::printf("SetIpAddress: the address record of %s cannot be written, Error %d\n", c.adapter.c_str(),
                    pf::Win32FromErrno(saved));
        return 0;
    }
    return 1;
}

int ContextSwitch::Apply() {
    RouteNetlink& netlink = ProcessNetlink();
    const IpChange& c = change_;
    // The same address under another mask is another kernel entry: the old
    // one goes as well.
    if (c.live && (c.current.address != c.address || c.current.prefix != c.prefix)) {
        PromoteSecondaries(c.adapter);
        if (const int rc = netlink.DeleteAddress(c.ifindex, c.current.address, c.current.prefix); rc != 0) {
            std::printf("Error in ioctl access: %d\n", pf::Win32FromErrno(rc));
            return 0;
        }
        TestKillPoint("removed");
    }
    if (c.address == 0) return 1;
    // A switch of another adapter may have taken the address since the check.
    unsigned holder = 0;
    const int rc = AddIfNoOtherHolds(c.ifindex, c.address, c.prefix, c.label, &holder);
    if (rc == EADDRINUSE) {
        std::printf("SetIpAddress: %s is already an address of %s\n", DottedQuad(c.address).c_str(),
                    InterfaceName(holder).c_str());
        return 0;
    }
    if (rc != 0) {
        std::printf("Error in ioctl access: %d\n", pf::Win32FromErrno(rc));
        return 0;
    }
    return 1;
}

SwitchEnd ContextSwitch::Finish() {
    const std::optional<PendingSwitch> pending = record_.Pending();
    if (!pending) return SwitchEnd::Unchanged;
    const SwitchEnd end = Settle(*pending);
    // Saved with the pending switch gone; when that fails the file keeps it,
    // and the next switch settles it again from what the kernel holds.
    record_.ClearPending();
    if (const int saved = record_.Save(); saved != 0)
        std::printf("SetIpAddress: the address record of %s cannot be written, Error %d; the next switch of the "
                    "adapter completes it\n",
                    change_.adapter.c_str(), pf::Win32FromErrno(saved));
    return end;
}

std::vector<std::pair<std::string, std::string>> ContextSwitch::Held(const AdapterSettings& settings) const {
    std::vector<std::pair<std::string, std::string>> held;
    for (std::size_t i = 0; i < settings.addresses.size() && i < settings.masks.size(); ++i) {
        ContextState state;
        if (!record_.Find(static_cast<unsigned>(i), &state)) {
            held.emplace_back(settings.addresses[i], settings.masks[i]);
        } else if (!state.holds) {
            held.emplace_back("0.0.0.0", settings.masks[i]);
        } else {
            held.emplace_back(DottedQuad(state.address),
                              state.prefix >= 0 ? DottedQuad(PrefixMask(state.prefix)) : settings.masks[i]);
        }
    }
    return held;
}

RecordLook LookAtRecord(const char* adapter, unsigned* context) {
    const unsigned ifindex = ProcessNetlink().InterfaceIndex(adapter);
    if (ifindex == 0) return RecordLook::Clean;
    ContextRecord record;
    switch (record.Inspect(adapter, AdapterIdentity(adapter, ifindex))) {
    case 0: break;
    case ENOENT:
    case EINVAL: return RecordLook::Clean;  // none, or a name no record can have
    case EWOULDBLOCK: return RecordLook::Running;
    case EBADMSG: return RecordLook::Damaged;
    default: return RecordLook::Unreadable;
    }
    if (record.Pending()) {
        *context = record.Pending()->context;
        return RecordLook::Interrupted;
    }
    if (record.Hook()) {
        *context = 0;  // the hook is told of the first address only
        return RecordLook::Interrupted;
    }
    return RecordLook::Clean;
}

int SetIpAddress(const char* address, const char* mask, unsigned context, const char* adapter) {
    ContextSwitch change;
    if (!change.Prepare(address, mask, context, adapter) || !change.Begin()) return 0;
    const bool applied = change.Apply();
    return change.Finish() == SwitchEnd::Switched && applied ? 1 : 0;
}

std::string NbtDevicePath(const std::string& adapter) { return "\\Device\\NetBT_" + adapter; }

int SetNbtIpAddress(const char* address, const char* mask, const char* adapter) {
    return TellNetbiosHook(address, mask, adapter, [](const pf::ProcessIdentity&) { return 0; });
}

int ContextSwitch::TellNetbios(const char* address, const char* mask) {
    const char* adapter = change_.adapter.c_str();
    bool recorded = false;
    const int told = TellNetbiosHook(address, mask, adapter, [&](const pf::ProcessIdentity& hook) {
        record_.SetHook(hook);
        const int saved = record_.Save();
        if (saved != 0) {
            record_.ClearHook();
            std::printf("SetNbtIpAddress: the address record of %s cannot be written, Error %d\n", adapter,
                        pf::Win32FromErrno(saved));
        }
        recorded = saved == 0;
        return saved;
    });
    // Seen to end: forgotten. Where that cannot be written, the next holder
    // of the lock finds it ended and tells NetBIOS again what the first
    // address holds.
    if (recorded) {
        record_.ClearHook();
        (void)record_.Save();
    }
    return told;
}

int InformBrowser(const char*) { return 1; }

int GetBoundAdapters(std::vector<std::string>* adapters) {
    std::vector<std::string> bind;
    if (!ReadMachineList(kBindKey, "Bind", &bind)) return 0;
    adapters->clear();
    for (const std::string& entry : bind) adapters->push_back(LastComponent(entry));
    return 1;
}

int GetFirstBoundAdapter(std::string* adapter) {
    std::vector<std::string> adapters;
    if (!GetBoundAdapters(&adapters) || adapters.empty()) return 0;
    *adapter = adapters.front();
    return 1;
}

int GetNbtDevice(std::string* path, std::string* name, unsigned n) {
    std::vector<std::string> exports;
    if (n == 0 || !ReadMachineList(kExportKey, "Export", &exports) || exports.size() < n) return 0;
    *path = exports[n - 1];
    *name = LastComponent(*path);
    return 1;
}

int FindIpAddress(const std::string& adapter, const std::string& address, unsigned* index, int* notFound) {
    AdapterSettings s;
    if (!GetAdapterSettings(adapter, &s)) return 0;
    for (std::size_t i = 0; i < s.addresses.size(); ++i) {
        if (s.addresses[i] == address) {
            *index = static_cast<unsigned>(i);
            *notFound = 0;
            return 1;
        }
    }
    *index = static_cast<unsigned>(s.addresses.size());
    *notFound = 1;
    return 1;
}

int FindAdapterByAddress(const std::string& address, std::string* adapter, unsigned* index) {
    std::vector<std::string> adapters;
    if (!GetBoundAdapters(&adapters)) return 0;
    const std::uint32_t wanted = InetAddr(address);
    for (const std::string& a : adapters) {
        AdapterSettings s;
        if (!GetAdapterSettings(a, &s)) continue;
        for (std::size_t i = 0; i < s.addresses.size(); ++i) {
            if (InetAddr(s.addresses[i]) == wanted) {
                *adapter = a;
                *index = static_cast<unsigned>(i);
                return 1;
            }
        }
    }
    return 0;
}

int AppendIpAddress(const std::string& adapter, const std::string& address, const std::string& mask) {
    AdapterSettings s;
    if (!GetAdapterSettings(adapter, &s)) return 0;
    s.addresses.push_back(address);
    s.masks.push_back(mask);
    return SetAdapterSettings(adapter, s);
}

int ReplaceIpAddress(const std::string& adapter, unsigned index, const std::string& address,
                     const std::string& mask) {
    return IndexedEdit(adapter, index, &address, &mask) ? 1 : 0;
}

int RemoveIpAddress(const std::string& adapter, unsigned index) {
    return IndexedEdit(adapter, index, nullptr, nullptr) ? 1 : 0;
}

}  // namespace ipslib
