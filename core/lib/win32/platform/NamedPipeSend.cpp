/*
 * Widens a socket's send buffer so that one message of a given size fits.
 */
#include "platform/NamedPipeSend.h"

#include <climits>
#include <sys/socket.h>

namespace portlib::platform {

bool PipeWidenSendBuffer(int fd, std::size_t size) {
    // The cap keeps the int arithmetic and the kernel's doubling of SO_SNDBUF from overflowing.
    if (size >= INT_MAX / 4) return false;
    int want = static_cast<int>(size) + 4096;
    return ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &want, sizeof want) == 0;
}

}  // namespace portlib::platform
