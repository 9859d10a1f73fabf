// The systems this socket agent has paths to, per device: the cluster
// network is not trusted, so an inbound connection is taken only from an
// address that a configured path's remote alias resolves to, and a peer's
// PipeInitMsg must name the system of such a path. Filled by AddHost,
// emptied by DeleteHost; one thread (the agent's loop).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bStr.h"

// One path's peer: device path name, remote alias (the name connected to),
// remote system name (the name the peer gives itself).
void SockPeerAdd(const bStr& device, const bStr& alias, const bStr& system);
// Removes one entry equal to these three; nothing when there is none.
void SockPeerRemove(const bStr& device, const bStr& alias, const bStr& system);
// Whether any path remains on device.
bool SockPeerAnyOn(const bStr& device);
void SockPeerClear();

// The systems of the paths on device whose alias is known to resolve to
// addr (IPv4, network byte order). Aliases are resolved off the loop
// (SockNameResolver): when added, and again when an address matches none of
// them (at most once every few seconds each); a stranger's connect never
// waits for the resolver. *unresolved: an alias on device has no answer yet
// (the connection may be its peer's).
std::vector<std::string> SockPeerSystemsAt(const bStr& device, std::uint32_t addr, bool* unresolved);
// Whether the addresses of all the remote aliases on device are known (the
// unknown ones are asked for), and whether any of them lies outside
// loopback (*anyElsewhere).
bool SockPeerAddressesKnown(const bStr& device, bool* anyElsewhere);
// The systems of the paths on device that connect to alias.
std::vector<std::string> SockPeerSystemsOf(const bStr& device, const bStr& alias);
// "a.b.c.d:port" of an IPv4 address and port, both in network byte order.
std::string SockAddrText(std::uint32_t addr, std::uint16_t port);
