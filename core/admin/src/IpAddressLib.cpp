#include "IpAddressLib.h"

#include "IpText.h"
#include "RouteNetlink.h"
#include "platform/BoundedChild.h"
#include "platform/ErrnoWin32.h"
#include "platform/RegistryStore.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

namespace ipslib {

namespace pf = portlib::platform;

namespace {

constexpr const char* kHookKey = "SYSTEM\\CurrentControlSet\\Services\\NetBT\\Parameters";
constexpr int kHookLimitMs = 30000;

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

std::string HookCommand() {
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

// Runs the hook program (no shell) with its three arguments, its input on
// /dev/null, given kHookLimitMs to end.
pf::ChildEnd RunHook(const std::string& program, const char* adapter, const char* address, const char* mask) {
    pf::SpawnSpec spec;
    spec.program = program;
    spec.argv = {program, adapter, address, mask};
    spec.env = pf::ChangedEnvironment({});
    spec.redirects = {pf::StdRedirect::Of(pf::StdRedirect::kNull, 0)};
    return pf::RunWithin(spec, kHookLimitMs);
}

// One netlink socket serves every change this process makes (a switch is a
// removal and an add). It belongs to the network namespace of the thread
// that first asks; the library is used from one thread at a time.
RouteNetlink& ProcessNetlink() {
    static RouteNetlink netlink;
    return netlink;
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

}  // namespace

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
    RouteNetlink& netlink = ProcessNetlink();
    change->ifindex = netlink.InterfaceIndex(adapter);
    if (change->ifindex == 0) {
        std::printf("SetIpAddress: Could not open %s, Error %d\n", adapter, pf::Win32FromErrno(errno));
        return 0;
    }
    change->adapter = adapter;
    change->context = context;
    // The record is locked before the settings and the live addresses are
    // read, so that neither a switch of another context of this adapter nor
    // a seeding of its settings can come between.
    const std::string link = netlink.LinkAddress(adapter);
    const std::string identity = "ifindex-" + std::to_string(change->ifindex) + "-link-" + (link.empty() ? "-" : link);
    if (const int rc = record_.Open(adapter, identity); rc != 0) {
        std::printf("SetIpAddress: the address record of %s cannot be opened, Error %d\n", adapter,
                    pf::Win32FromErrno(rc));
        return 0;
    }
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
    std::vector<InterfaceAddress> live;
    if (const int rc = netlink.Addresses(change->ifindex, &live); rc != 0) {
        std::printf("SetIpAddress: Could not open %s, Error %d\n", adapter, pf::Win32FromErrno(rc));
        return 0;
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

int ContextSwitch::Apply() {
    RouteNetlink& netlink = ProcessNetlink();
    const IpChange& c = change_;
    const bool removes = c.live && c.current.address != c.address;
    if (removes) {
        PromoteSecondaries(c.adapter);
        if (const int rc = netlink.DeleteAddress(c.ifindex, c.current.address, c.current.prefix); rc != 0) {
            std::printf("Error in ioctl access: %d\n", pf::Win32FromErrno(rc));
            return 0;
        }
    }
    if (c.address == 0) return 1;
    const int rc = netlink.AddAddress(c.ifindex, c.address, c.prefix, c.label);
    if (rc == 0) return 1;
    std::printf("Error in ioctl access: %d\n", pf::Win32FromErrno(rc));
    if (removes) {
        const int back = netlink.AddAddress(c.ifindex, c.current.address, c.current.prefix, c.current.label);
        if (back != 0)
            std::printf("SetIpAddress: %s/%d could not be put back on %s, Error %d\n",
                        DottedQuad(c.current.address).c_str(), c.current.prefix, c.adapter.c_str(),
                        pf::Win32FromErrno(back));
    }
    return 0;
}

int ContextSwitch::Record() {
    ContextState state;
    state.label = change_.label;
    state.holds = change_.address != 0;
    state.address = change_.address;
    record_.Set(change_.context, state);
    if (const int saved = record_.Save(); saved != 0) {
        std::printf("SetIpAddress: the address record of %s cannot be written, Error %d\n", change_.adapter.c_str(),
                    pf::Win32FromErrno(saved));
        return 0;
    }
    return 1;
}

int SetIpAddress(const char* address, const char* mask, unsigned context, const char* adapter) {
    ContextSwitch change;
    return change.Prepare(address, mask, context, adapter) && change.Apply() && change.Record() ? 1 : 0;
}

std::string NbtDevicePath(const std::string& adapter) { return "\\Device\\NetBT_" + adapter; }

int SetNbtIpAddress(const char* address, const char* mask, const char* adapter) {
    const std::string program = HookCommand();
    if (!program.empty()) {
        const pf::ChildEnd end = RunHook(program, adapter, address, mask);
        if (end.how == pf::ChildEnd::kKilledPastBound) {
            std::printf("SetNbtIpAddress: %s for %s did not end within %d s\n", program.c_str(), adapter,
                        kHookLimitMs / 1000);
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
