#include "SockPeerTable.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

#include "SOCKCAWorld.h"
#include "SockLocalAddress.h"
#include "SockNameResolver.h"

namespace {
struct Peer {
    std::string device;
    std::string alias;
    std::string system;
};

std::vector<Peer>& Peers() {
    static std::vector<Peer> peers;
    return peers;
}

std::string Text(const bStr& s) {
    const char* p = static_cast<const char*>(s);
    return p != nullptr ? std::string(p) : std::string();
}
}  // namespace

void SockPeerAdd(const bStr& device, const bStr& alias, const bStr& system) {
    Peer p{Text(device), Text(alias), Text(system)};
    // The alias's address is asked for now, off the loop.
    std::uint32_t addr = 0;
    if (SockNameResolver* r = SOCKCAWorld::CurrentResolver(); r != nullptr) r->Known(p.alias, &addr);
    Peers().push_back(std::move(p));
}

void SockPeerRemove(const bStr& device, const bStr& alias, const bStr& system) {
    std::vector<Peer>& peers = Peers();
    const auto it = std::find_if(peers.begin(), peers.end(), [&](const Peer& p) {
        return p.device == Text(device) && p.alias == Text(alias) && p.system == Text(system);
    });
    if (it != peers.end()) peers.erase(it);
}

bool SockPeerAnyOn(const bStr& device) {
    const std::string d = Text(device);
    return std::any_of(Peers().begin(), Peers().end(), [&](const Peer& p) { return p.device == d; });
}

void SockPeerClear() { Peers().clear(); }

std::vector<std::string> SockPeerSystemsAt(const bStr& device, std::uint32_t addr, bool* unresolved) {
    const std::string d = Text(device);
    std::vector<std::string> found;
    *unresolved = false;
    SockNameResolver* resolver = SOCKCAWorld::CurrentResolver();
    if (resolver == nullptr || addr == 0) return found;
    for (const Peer& p : Peers()) {
        if (p.device != d) continue;
        std::uint32_t known = 0;
        if (!resolver->Known(p.alias, &known))
            *unresolved = true;
        else if (known != 0 && known == addr)
            found.push_back(p.system);
    }
    // A peer's address may have changed since its alias was resolved: the
    // device's aliases are asked again (off the loop, at most every few
    // seconds each); this connection is judged by what is known now.
    if (found.empty())
        for (const Peer& p : Peers())
            if (p.device == d) resolver->Refresh(p.alias);
    return found;
}

bool SockPeerAddressesKnown(const bStr& device, bool* anyElsewhere) {
    const std::string d = Text(device);
    SockNameResolver* resolver = SOCKCAWorld::CurrentResolver();
    bool all = resolver != nullptr;
    *anyElsewhere = false;
    for (const Peer& p : Peers()) {
        if (p.device != d || resolver == nullptr) continue;
        std::uint32_t addr = 0;
        if (!resolver->Known(p.alias, &addr))
            all = false;
        else if (addr != 0 && !IsLoopbackAddress(addr))
            *anyElsewhere = true;
    }
    return all;
}

std::vector<std::string> SockPeerSystemsOf(const bStr& device, const bStr& alias) {
    std::vector<std::string> out;
    for (const Peer& p : Peers())
        if (p.device == Text(device) && p.alias == Text(alias)) out.push_back(p.system);
    return out;
}

std::string SockAddrText(std::uint32_t addr, std::uint16_t port) {
    return SockDotted(addr) + ":" + std::to_string(ntohs(port));
}
