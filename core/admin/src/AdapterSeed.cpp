#include "AdapterSeed.h"

#include "AdapterSettings.h"
#include "ContextRecord.h"
#include "IpAddressLib.h"
#include "IpText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ifaddrs.h>
#include <map>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <sstream>

namespace ipslib {

namespace {

constexpr unsigned long kUnnumbered = 1ul << 20;  // labels that name no context go last

struct Labelled {
    unsigned long context;
    std::size_t seen;
    std::string address, mask;
};

// The context a label names on its adapter.
unsigned long ContextOf(const std::string& adapter, const std::string& label) {
    if (label == adapter) return 0;
    if (label.size() > adapter.size() + 1 && label.compare(0, adapter.size(), adapter) == 0 &&
        label[adapter.size()] == ':') {
        const std::string n = label.substr(adapter.size() + 1);
        if (n.size() <= 5 && n.find_first_not_of("0123456789") == std::string::npos) return std::stoul(n);
    }
    return kUnnumbered;
}

// Default gateways by interface, from the kernel's IPv4 route table.
std::map<std::string, std::vector<std::string>> DefaultGateways() {
    std::map<std::string, std::vector<std::string>> gateways;
    std::ifstream in("/proc/net/route");
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, dest, gw, flags, refcnt, use, metric, mask;
        if (!(fields >> iface >> dest >> gw >> flags >> refcnt >> use >> metric >> mask)) continue;
        if (dest != "00000000" || mask != "00000000") continue;
        const auto g = static_cast<std::uint32_t>(std::strtoul(gw.c_str(), nullptr, 16));
        if (g != 0) gateways[iface].push_back(DottedQuad(g));
    }
    return gateways;
}

// The adapters but loopback, by index.
int ListAdapters(std::map<unsigned, std::string>* adapters, std::string* error) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        *error = std::string("the interfaces cannot be listed: ") + std::strerror(errno);
        return 0;
    }
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_name == nullptr || (a->ifa_flags & IFF_LOOPBACK)) continue;
        const std::string label = a->ifa_name;
        const std::string adapter = label.substr(0, label.find(':'));
        if (const unsigned index = ::if_nametoindex(adapter.c_str()); index != 0) (*adapters)[index] = adapter;
    }
    ::freeifaddrs(list);
    return 1;
}

}  // namespace

int SeedAdapterSettings(std::vector<SeededAdapter>* seeded, std::string* error) {
    seeded->clear();
    // Every adapter's address record stays locked from before its addresses
    // are read until its settings are written and the record is gone, so
    // that no switch comes between (locks in index order, as one seeding
    // after another takes them).
    std::map<unsigned, std::string> adapters;
    if (!ListAdapters(&adapters, error)) return 0;
    // A switch that was interrupted is settled first, so that the kernel's
    // addresses are whole when they become the configuration.
    std::map<std::string, std::unique_ptr<ContextSwitch>> records;
    for (const auto& [index, adapter] : adapters) {
        auto record = std::make_unique<ContextSwitch>();
        bool unknown = false;
        // A damaged record is taken as empty: the seeding removes it.
        if (!record->Open(adapter.c_str(), &unknown, true)) {
            if (unknown) continue;  // gone since, or a name no record can have
            *error = "the address record of " + adapter + " cannot be locked and settled";
            return 0;
        }
        records[adapter] = std::move(record);
    }

    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        *error = std::string("the interfaces cannot be listed: ") + std::strerror(errno);
        return 0;
    }
    // Adapters in index order, and each one's IPv4 addresses by label.
    adapters.clear();
    std::map<std::string, std::vector<Labelled>> addresses;
    std::size_t seen = 0;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_name == nullptr || (a->ifa_flags & IFF_LOOPBACK)) continue;
        const std::string label = a->ifa_name;
        const std::string adapter = label.substr(0, label.find(':'));
        const unsigned index = ::if_nametoindex(adapter.c_str());
        if (index == 0) continue;
        adapters[index] = adapter;
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET || a->ifa_netmask == nullptr) continue;
        const auto* addr = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        const auto* mask = reinterpret_cast<const sockaddr_in*>(a->ifa_netmask);
        addresses[adapter].push_back({ContextOf(adapter, label), seen++, DottedQuad(addr->sin_addr.s_addr),
                                      DottedQuad(mask->sin_addr.s_addr)});
    }
    ::freeifaddrs(list);

    const auto gateways = DefaultGateways();
    std::vector<std::string> bind, exports;
    for (const auto& [index, adapter] : adapters) {
        AdapterSettings s;
        s.interfaceContext = index;
        auto& mine = addresses[adapter];
        std::stable_sort(mine.begin(), mine.end(), [](const Labelled& x, const Labelled& y) {
            return x.context != y.context ? x.context < y.context : x.seen < y.seen;
        });
        for (const Labelled& l : mine) {
            s.addresses.push_back(l.address);
            s.masks.push_back(l.mask);
        }
        if (auto g = gateways.find(adapter); g != gateways.end()) s.gateways = g->second;
        if (!SetAdapterSettings(adapter, s)) {
            *error = "the settings of " + adapter + " cannot be written (more than the lists hold?)";
            return 0;
        }
        // The live addresses are the configuration now: no switch is recorded.
        if (auto record = records.find(adapter); record != records.end()) {
            if (const int rc = record->second->EraseRecord(); rc != 0) {
                *error = "the address record of " + adapter + " cannot be removed: " + std::strerror(rc);
                return 0;
            }
        }
        seeded->push_back({adapter, s.addresses.size()});
        bind.push_back("\\Device\\" + adapter);
        exports.push_back("\\Device\\NetBT_" + adapter);
    }
    if (!WriteMachineList(kBindKey, "Bind", bind) || !WriteMachineList(kExportKey, "Export", exports)) {
        *error = "the bound adapter lists cannot be written";
        return 0;
    }
    return 1;
}

}  // namespace ipslib
