// Internal to the named-pipe layer: what every send path shares.
#pragma once

#include <cstddef>

namespace portlib::platform {

// After a send failed with EMSGSIZE: the socket's send buffer caps the size
// of one message, and NT takes any size, so the buffer is widened to hold a
// message of size bytes (the kernel stops at wmem_max). True when the send
// is worth trying again.
bool PipeWidenSendBuffer(int fd, std::size_t size);

}  // namespace portlib::platform
