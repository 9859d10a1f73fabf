/*
 * Holds the agent's retry intervals, the reading of a device name's port and an IPv4 look-up that
 * prefers a non-loopback address. Both intervals pass through the test time scale.
 */
#include "SockNetConfig.h"

#include <netdb.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

#include "platform/TestTimeScale.h"

unsigned SockNetConfig::RetryMs() { return portlib::platform::ScaledMs(30000); }

unsigned SockNetConfig::FirstRetryMs() { return portlib::platform::ScaledMs(1000); }

unsigned short SockNetConfig::PortOf(const bStr& devicePathName) const {
    const char* text = static_cast<const char*>(devicePathName);
    // A device name with no text, or with no ':', takes the configured default port.
    if (text == nullptr) return Port;
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr) return Port;
    // atoi's reading: leading digits count, the rest is ignored. A number
    // that is no port is taken as none rather than cut to 16 bits.
    const long port = std::strtol(colon + 1, nullptr, 10);
    // For example, "TCPIP:1501" gives 1501, "TCPIP:12ab" gives 12, and "TCPIP:70000" or ":-5"
    // gives Port, which is 1500 unless set otherwise.
    if (port <= 0 || port > 65535) return Port;
    return static_cast<unsigned short>(port);
}

bool IsLoopbackAddress(std::uint32_t addr) { return (ntohl(addr) >> 24) == 127; }

std::uint32_t ResolveHostAddress(const char* name) {
    if (name == nullptr || name[0] == '\0') return 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // A look-up that fails or returns nothing gives 0 and leaves nothing to free.
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return 0;
    std::uint32_t loopback = 0;
    std::uint32_t addr = 0;
    for (const addrinfo* a = found; a != nullptr && addr == 0; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addr == nullptr) continue;
        const std::uint32_t each = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        if (!IsLoopbackAddress(each))
            addr = each;
        else if (loopback == 0)
            loopback = each;
    }
    freeaddrinfo(found);
    return addr != 0 ? addr : loopback;
}
