#include "SockPrivilegedPort.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

bool IsPrivilegedPort(unsigned short port) { return port > 0 && port < kFirstUnprivilegedPort; }

PrivilegedPortSet NamedServicePorts(const char* path) {
    constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
    constexpr std::size_t kMaxLine = 1024;
    PrivilegedPortSet named;
    std::ifstream in(path);
    if (!in) return named;
    std::size_t total = 0;
    std::string line;
    // getline on a bounded buffer: a line longer than the bound ends the read.
    char buf[kMaxLine + 1];
    while (total < kMaxBytes && in.getline(buf, sizeof buf)) {
        total += static_cast<std::size_t>(in.gcount());
        line.assign(buf);
        if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream fields(line);
        std::string name;
        std::string portProto;
        if (!(fields >> name >> portProto)) continue;
        const auto slash = portProto.find('/');
        if (slash == std::string::npos || slash == 0 || slash > 5 || portProto.substr(slash + 1) != "tcp") continue;
        char* end = nullptr;
        const unsigned long port = std::strtoul(portProto.c_str(), &end, 10);
        if (end != portProto.c_str() + slash) continue;
        if (port > 0 && port < kFirstUnprivilegedPort) named.set(port);
    }
    return named;
}

const PrivilegedPortSet& SystemServicePorts() {
    static const PrivilegedPortSet named = NamedServicePorts("/etc/services");
    return named;
}

int BindPrivilegedPort(int fd, std::uint32_t addr, unsigned short* port, const PrivilegedPortSet& skip) {
    constexpr unsigned kCount = kFirstUnprivilegedPort - kLowestSourcePort;
    // The loop is single-threaded: a plain counter moves the start.
    static unsigned next = 0;
    const unsigned start = next++ % kCount;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int err = EADDRINUSE;
    for (unsigned i = 0; i < kCount; ++i) {
        const auto candidate = static_cast<unsigned short>(kFirstUnprivilegedPort - 1 - (start + i) % kCount);
        if (skip.test(candidate)) continue;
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

int BindPrivilegedPort(int fd, std::uint32_t addr, unsigned short* port) {
    return BindPrivilegedPort(fd, addr, port, SystemServicePorts());
}

InboundAdmission AdmitInbound(const std::vector<std::string>& systems, bool unresolved, unsigned short port) {
    if (systems.empty()) return unresolved ? InboundAdmission::NotYetKnown : InboundAdmission::Stranger;
    return IsPrivilegedPort(port) ? InboundAdmission::Accepted : InboundAdmission::UnprivilegedPort;
}
