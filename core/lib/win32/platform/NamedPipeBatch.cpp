#include "platform/NamedPipeBatch.h"

#include "platform/NamedPipeErrno.h"
#include "platform/NamedPipeIo.h"
#include "platform/NamedPipeRecv.h"
#include "platform/NamedPipeSend.h"
#include "platform/NamedPipeSideTable.h"
#include "platform/Win32Error.h"

#include <cerrno>
#include <sys/socket.h>

namespace portlib::platform {

namespace {

// Served by PipeRead: it knows the kept tail, byte mode and a kept error.
int ReadOneThroughLayer(int fd, PipeBatchSlot& slot, std::size_t* got) {
    slot.length = 0;
    slot.result = 0;
    const int rc = PipeRead(fd, slot.buf, slot.size, &slot.length);
    if (rc != 0 && rc != HV_ERROR_MORE_DATA) return rc;
    slot.result = rc;
    *got = 1;
    return 0;
}

// The count of received entries that are messages: a receive at the end of
// the stream gives 0 bytes, and recvmmsg goes on filling entries with such
// zeros. So a run of empty entries that reaches the end of the batch is the
// end of the stream when the pipe says so; any entry with bytes after an empty
// one makes it an empty message.
std::size_t MessagesBeforeEnd(int fd, const mmsghdr* entries, std::size_t received) {
    std::size_t last = received;
    while (last > 0 && entries[last - 1].msg_len == 0) --last;
    if (last == received || !PipeEndOfStream(fd)) return received;
    return last;
}

}  // namespace

int PipeReadBatch(int fd, PipeBatchSlot* slots, std::size_t count, std::size_t* got) {
    std::size_t dummy = 0;
    if (!got) got = &dummy;
    *got = 0;
    if (fd < 0) return HV_ERROR_INVALID_HANDLE;
    if (!slots || count == 0) return HV_ERROR_INVALID_PARAMETER;
    if (count > kPipeBatchMax) count = kPipeBatchMax;
    for (std::size_t i = 0; i < count; ++i)
        if (!slots[i].buf && slots[i].size) return HV_ERROR_INVALID_PARAMETER;
    if (!PipeSideTable::Instance().IsPlain(fd)) return ReadOneThroughLayer(fd, slots[0], got);

    iovec iov[kPipeBatchMax];
    mmsghdr entries[kPipeBatchMax];
    for (std::size_t i = 0; i < count; ++i) {
        iov[i] = {slots[i].buf, slots[i].size};
        entries[i] = {};
        entries[i].msg_hdr.msg_iov = &iov[i];
        entries[i].msg_hdr.msg_iovlen = 1;
    }
    int resets = 0;
    int received = 0;
    for (;;) {
        // Waits (on a blocking descriptor) for the first message only.
        received = ::recvmmsg(fd, entries, static_cast<unsigned>(count), MSG_WAITFORONE, nullptr);
        if (received > 0) break;
        if (received == 0) return HV_ERROR_NO_DATA;
        if (const int rc = PipeRecvError(errno, &resets); rc != 0) return rc;
    }
    const std::size_t messages = MessagesBeforeEnd(fd, entries, static_cast<std::size_t>(received));
    if (messages == 0) return HV_ERROR_BROKEN_PIPE;
    for (std::size_t i = 0; i < messages; ++i) {
        // A message the slot could not hold was cut by the kernel: the part
        // that arrived is no message, so none of it is handed on.
        const bool cut = (entries[i].msg_hdr.msg_flags & MSG_TRUNC) != 0;
        slots[i].length = cut ? 0 : entries[i].msg_len;
        slots[i].result = cut ? HV_ERROR_INVALID_DATA : 0;
    }
    *got = messages;
    return 0;
}

int PipeWriteBatch(int fd, const PipeBatchMessage* messages, std::size_t count, std::size_t* sent) {
    std::size_t dummy = 0;
    if (!sent) sent = &dummy;
    *sent = 0;
    if (fd < 0) return HV_ERROR_INVALID_HANDLE;
    if (!messages || count == 0) return HV_ERROR_INVALID_PARAMETER;
    if (count > kPipeBatchMax) count = kPipeBatchMax;
    iovec iov[2 * kPipeBatchMax];
    mmsghdr entries[kPipeBatchMax];
    for (std::size_t i = 0; i < count; ++i) {
        const PipeBatchMessage& m = messages[i];
        if (m.headSize + m.bodySize == 0 || (!m.head && m.headSize) || (!m.body && m.bodySize))
            return HV_ERROR_INVALID_PARAMETER;
        iov[2 * i] = {const_cast<char*>(m.head), m.headSize};
        iov[2 * i + 1] = {const_cast<char*>(m.body), m.bodySize};
        entries[i] = {};
        entries[i].msg_hdr.msg_iov = &iov[2 * i];
        entries[i].msg_hdr.msg_iovlen = 2;
    }
    bool grown = false;
    for (;;) {
        // One message needs no vector of them: the plain send is cheaper.
        int went = 0;
        if (count == 1) {
            const ssize_t n = ::sendmsg(fd, &entries[0].msg_hdr, MSG_NOSIGNAL);
            went = n < 0 ? -1 : 1;
            if (n >= 0) entries[0].msg_len = static_cast<unsigned>(n);
        } else {
            went = ::sendmmsg(fd, entries, static_cast<unsigned>(count), MSG_NOSIGNAL);
        }
        if (went > 0) {
            // A SOCK_SEQPACKET send takes a whole message or nothing.
            for (int i = 0; i < went; ++i) {
                if (entries[i].msg_len != messages[i].headSize + messages[i].bodySize) return HV_ERROR_GEN_FAILURE;
                ++*sent;
            }
            return 0;
        }
        const int err = went == 0 ? EAGAIN : errno;
        if (err == EINTR) continue;
        if (err == EAGAIN) return HV_WSAEWOULDBLOCK;
        if (err == EMSGSIZE && !grown) {
            grown = true;
            if (PipeWidenSendBuffer(fd, messages[0].headSize + messages[0].bodySize)) continue;
        }
        return PipeErrorFromErrno(err);
    }
}

}  // namespace portlib::platform
