// The proof that a TCP peer is a root process of its system: only root may
// bind a port below 1024. The agent opens its connections from such a port
// and takes a connection only from one; a listener is known as root's by
// its port in that range. Neither end of a connection from any other port
// can be a root process's, whatever it says in its PipeInitMsg.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

constexpr unsigned short kLowestSourcePort = 512;   // the range a connection leaves from
constexpr unsigned short kFirstUnprivilegedPort = 1024;

// Whether port (host byte order) only root can bind: 1..1023.
bool IsPrivilegedPort(unsigned short port);

// Ports below 1024 by number: those a source port must pass over.
using PrivilegedPortSet = std::bitset<kFirstUnprivilegedPort>;

// The TCP ports below 1024 that the services file at path names (a service
// of this system may listen there later). Read with bounds: at most 1 MiB
// and lines of at most 1 KiB; an unreadable file names none.
PrivilegedPortSet NamedServicePorts(const char* path);
// /etc/services's, read once.
const PrivilegedPortSet& SystemServicePorts();

// Binds fd to addr (IPv4, network byte order) at a free port of
// kLowestSourcePort..1023 that skip does not hold, each tried once, from a
// start that moves on with each call so that reconnects do not all meet the
// same port. The socket takes SO_REUSEADDR first: a daemon started later
// with SO_REUSEADDR may still listen on the port the connection holds. 0
// with *port (host order), or the errno of the last try (EADDRINUSE: every
// port taken, EACCES: the process may not bind them).
int BindPrivilegedPort(int fd, std::uint32_t addr, unsigned short* port, const PrivilegedPortSet& skip);
// The same, passing over the ports /etc/services names.
int BindPrivilegedPort(int fd, std::uint32_t addr, unsigned short* port);

// What the listen does with a connection, given the systems whose paths
// have its source address (unresolved: some path's peer address is not
// known yet) and its source port (host order).
enum class InboundAdmission {
    Accepted,         // a path's peer address, from a privileged port
    NotYetKnown,      // no system found, but a peer's address is unknown yet
    Stranger,         // no path of the device has a system at the address
    UnprivilegedPort  // a peer's address, but no root process made it
};
InboundAdmission AdmitInbound(const std::vector<std::string>& systems, bool unresolved, unsigned short port);
