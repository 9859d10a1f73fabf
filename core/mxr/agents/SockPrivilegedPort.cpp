#include "SockPrivilegedPort.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

bool IsPrivilegedPort(unsigned short port) { return port > 0 && port < kFirstUnprivilegedPort; }

int BindPrivilegedPort(int fd, std::uint32_t addr, unsigned short* port) {
    constexpr unsigned kCount = kFirstUnprivilegedPort - kLowestSourcePort;
    // The loop is single-threaded: a plain counter moves the start.
    static unsigned next = 0;
    const unsigned start = next++ % kCount;
    int err = EADDRINUSE;
    for (unsigned i = 0; i < kCount; ++i) {
        const auto candidate = static_cast<unsigned short>(kFirstUnprivilegedPort - 1 - (start + i) % kCount);
        sockaddr_in me{};
        me.sin_family = AF_INET;
        me.sin_port = htons(candidate);
        me.sin_addr.s_addr = addr;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&me), sizeof me) == 0) {
            *port = candidate;
            return 0;
        }
        err = errno;
        // Only a port in use is worth another try; anything else (no
        // privilege, an address not ours) holds for every port.
        if (err != EADDRINUSE) return err;
    }
    return err;
}

InboundAdmission AdmitInbound(const std::vector<std::string>& systems, bool unresolved, unsigned short port) {
    if (systems.empty()) return unresolved ? InboundAdmission::NotYetKnown : InboundAdmission::Stranger;
    return IsPrivilegedPort(port) ? InboundAdmission::Accepted : InboundAdmission::UnprivilegedPort;
}
