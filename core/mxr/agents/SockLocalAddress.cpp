/*
 * Turns the resolver's answer for this system's name into a set-up state, and reports a
 * loopback-only answer. Each call either hands back the address or says why the set-up waits.
 * Every path that does not yield an address asks the resolver again, so a mended name is picked up
 * later.
 */
#include "SockLocalAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "SOCKCAWorld.h"
#include "SockNameResolver.h"
#include "SockNetConfig.h"
#include "SockTrace.h"

std::string SockDotted(std::uint32_t addr) {
    // Zero-filled, so the result is empty if inet_ntop fails.
    char dotted[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = addr;
    ::inet_ntop(AF_INET, &a, dotted, sizeof dotted);
    return dotted;
}

void SockLoopbackOnly(SockNameResolver& resolver, const std::string& name, std::uint32_t addr, const std::string& what) {
    if (resolver.LoopbackReportDue(name))
        SockEventReport(name + " resolves only to " + SockDotted(addr) + ": /etc/hosts must map " + name +
                        " to its address on the cluster network; " + what +
                        " is not tried until it does (tried again with each retry)");
    // Asked again on every call, but Refresh allows at most one fresh look-up per RefreshGapMs.
    resolver.Refresh(name);
}

SockLocalAddressState SockLocalAddress(const std::string& name, bool peerElsewhere, const std::string& what,
                                       std::uint32_t* addr) {
    SockNameResolver* resolver = SOCKCAWorld::CurrentResolver();
    std::uint32_t known = 0;
    // Known has already queued the look-up when it returns false.
    if (resolver == nullptr || !resolver->Known(name, &known)) return SockLocalAddressState::Waiting;
    // An answer of 0 means the name does not resolve.
    if (known == 0) {
        resolver->Refresh(name);
        return SockLocalAddressState::Unresolved;
    }
    // A loopback answer is still used when every peer is on loopback too.
    if (IsLoopbackAddress(known) && peerElsewhere) {
        SockLoopbackOnly(*resolver, name, known, what);
        return SockLocalAddressState::LoopbackOnly;
    }
    *addr = known;
    return SockLocalAddressState::Ready;
}
