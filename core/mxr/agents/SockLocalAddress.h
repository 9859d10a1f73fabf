// This system's address for a path's listen or connect, from the resolver's
// answer for this system's name (or its local alias). A name may map to a
// loopback address as well as to the cluster address (Debian writes
// "127.0.1.1 <fqdn> <hostname>" into /etc/hosts): the resolver takes the
// cluster one. A name that maps only to loopback serves only paths whose
// peers are on loopback too; for a peer elsewhere the set-up is not tried,
// the event log says why and how to mend it (once for each answer), and the
// name is asked again, so that a mended /etc/hosts takes effect at the
// set-up's next try.
#pragma once

#include <cstdint>
#include <string>

class SockNameResolver;

enum class SockLocalAddressState {
    Ready,         // *addr is the address to use
    Waiting,       // not known yet: asked for, the answer wakes the set-up
    Unresolved,    // the name does not resolve
    LoopbackOnly,  // only a loopback address, and a peer is elsewhere
};

// name: this system's name; peerElsewhere: a peer of the path (or of the
// listen's device) has an address outside loopback; what: the set-up, for
// the report ("the path to SYSB over TCPIP:1500").
SockLocalAddressState SockLocalAddress(const std::string& name, bool peerElsewhere, const std::string& what,
                                       std::uint32_t* addr);

// name resolves only to the loopback address addr while what (a set-up)
// needs it elsewhere: reported to the event log, once for each answer, and
// asked again.
void SockLoopbackOnly(SockNameResolver& resolver, const std::string& name, std::uint32_t addr, const std::string& what);

// The dotted text of an IPv4 address in network byte order.
std::string SockDotted(std::uint32_t addr);
