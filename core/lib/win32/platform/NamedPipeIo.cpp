/*
 * Reads, writes and peeks one pipe descriptor; a read first serves any tail of an earlier message
 * kept in the descriptor's side-table entry before it touches the socket. A message longer than
 * the caller's buffer arrives whole through PipeRecvMessage, its overflow in the thread's spill
 * area, and KeepTail copies that overflow into the entry so the next read or peek sees it first.
 * PipeNoteHeldNews then tells pollers that bytes are held. Each write sends one whole message and
 * widens the send buffer at most once on EMSGSIZE.
 */
#include "platform/NamedPipeIo.h"

#include "platform/NamedPipeErrno.h"
#include "platform/NamedPipePoll.h"
#include "platform/NamedPipeRecv.h"
#include "platform/NamedPipeSend.h"
#include "platform/NamedPipeSideTable.h"
#include "platform/Win32Error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace portlib::platform {

namespace {

using EntryPtr = std::shared_ptr<PipeSideTable::Entry>;

// Keeps the tail of the message just received (it sits in the spill area).
void KeepTail(int fd, EntryPtr& entry, std::size_t tail) {
    // The entry is made only when there is a tail to keep; later reads and peeks find it through
    // the table.
    if (!entry) entry = PipeSideTable::Instance().FindOrAdd(fd);
    const char* data = PipeSpillArea();
    std::lock_guard<std::mutex> lock(entry->mu);
    // The copy must happen before this thread's next receive, which overwrites the spill area.
    entry->rest.assign(data, data + tail);
    entry->restPos = 0;
    PipeSideTable::Instance().Note(fd, *entry);
    PipeNoteHeldNews();
}

// A message-mode read of a descriptor with nothing held: one receive.
int ReadMessage(int fd, char* out, std::size_t size, EntryPtr& entry, std::size_t* bytesRead) {
    std::size_t length = 0;
    if (int rc = PipeRecvMessage(fd, out, size, 0, &length)) return rc;
    if (length <= size) {
        *bytesRead = length;
        return 0;
    }
    // Example: an 8-byte message read into a 5-byte buffer gives length 8, so 3 bytes are kept and
    // 5 are returned with MORE_DATA.
    KeepTail(fd, entry, length - size);
    *bytesRead = size;
    return HV_ERROR_MORE_DATA;
}

}  // namespace

int PipeRead(int fd, void* buf, std::size_t size, std::size_t* bytesRead) {
    std::size_t dummy = 0;
    if (!bytesRead) bytesRead = &dummy;
    *bytesRead = 0;
    if (fd < 0) return HV_ERROR_INVALID_HANDLE;
    if (!buf && size) return HV_ERROR_INVALID_PARAMETER;
    char* out = static_cast<char*>(buf);

    PipeSideTable& table = PipeSideTable::Instance();
    EntryPtr entry;
    // A plain descriptor has no tail or error kept, so one message receive answers the read.
    if (table.IsPlain(fd)) return ReadMessage(fd, out, size, entry, bytesRead);
    entry = table.Find(fd);
    PipeReadMode mode = PipeReadMode::Message;
    std::size_t copied = 0;
    if (entry) {
        std::lock_guard<std::mutex> lock(entry->mu);
        mode = entry->mode;
        if (std::size_t held = entry->Held()) {
            copied = std::min(held, size);
            if (copied) std::memcpy(out, entry->rest.data() + entry->restPos, copied);
            entry->restPos += copied;
            const bool more = entry->Held() != 0;
            if (!more) {
                entry->Clear();
                table.Note(fd, *entry);
            }
            // In message mode the tail alone answers the read, with MORE_DATA while part of it
            // stays. In byte mode a read that emptied the tail falls through to the socket to fill
            // the rest of the buffer.
            if (mode == PipeReadMode::Message || more) {
                *bytesRead = copied;
                return (more && mode == PipeReadMode::Message) ? HV_ERROR_MORE_DATA : 0;
            }
        }
    }

    if (entry) {
        // An error the poll layer read from the socket is this read's, as
        // the receive would have reported it.
        std::lock_guard<std::mutex> lock(entry->mu);
        if (const int err = entry->pendingError; err != 0) {
            entry->pendingError = 0;
            table.Note(fd, *entry);
            *bytesRead = copied;
            return PipeErrorFromErrno(err);
        }
    }

    if (mode == PipeReadMode::Message) return ReadMessage(fd, out, size, entry, bytesRead);

    // Byte mode: wait (on a blocking descriptor) only while nothing has been
    // read; after that take only what is already queued.
    while (copied < size) {
        const std::size_t room = size - copied;
        std::size_t length = 0;
        int rc = PipeRecvMessage(fd, out + copied, room, copied ? MSG_DONTWAIT : 0, &length);
        if (rc) {
            *bytesRead = copied;
            // Once some bytes are copied, running out of queued data or meeting the end of the
            // stream still ends the read with success; the end shows again on the next read.
            if (copied && (rc == HV_ERROR_NO_DATA || rc == HV_ERROR_BROKEN_PIPE)) return 0;
            return rc;
        }
        // Example: with room 4 and a 10-byte message, 4 bytes land in the buffer, 6 are kept and
        // the buffer counts as full.
        if (length > room) {
            KeepTail(fd, entry, length - room);
            copied = size;
            break;
        }
        copied += length;
    }
    *bytesRead = copied;
    return 0;
}

int PipeWrite(int fd, const void* buf, std::size_t size, std::size_t* written) {
    std::size_t dummy = 0;
    if (!written) written = &dummy;
    *written = 0;
    if (fd < 0) return HV_ERROR_INVALID_HANDLE;
    if (!buf || size == 0) return HV_ERROR_INVALID_PARAMETER;
    bool grown = false;
    for (;;) {
        ssize_t sent = ::send(fd, buf, size, MSG_NOSIGNAL);
        if (sent >= 0) {
            // A SOCK_SEQPACKET send takes the whole message or nothing.
            if (static_cast<std::size_t>(sent) != size) return HV_ERROR_GEN_FAILURE;
            *written = size;
            return 0;
        }
        const int err = errno;
        if (err == EINTR) continue;
        if (err == EAGAIN) return HV_WSAEWOULDBLOCK;
        // The buffer is widened only once, so a second EMSGSIZE is returned as an error.
        if (err == EMSGSIZE && !grown) {
            grown = true;
            if (PipeWidenSendBuffer(fd, size)) continue;
        }
        return PipeErrorFromErrno(err);
    }
}

int PipePeek(int fd, void* buf, std::size_t size, PipePeekInfo* info) {
    PipePeekInfo result;
    if (info) *info = result;
    if (fd < 0) return HV_ERROR_INVALID_HANDLE;
    if (!buf && size) return HV_ERROR_INVALID_PARAMETER;

    std::size_t held = 0;
    // A peek copies from the kept tail without consuming it, and messageLeft is the tail's size.
    if (EntryPtr entry = PipeSideTable::Instance().Find(fd)) {
        std::lock_guard<std::mutex> lock(entry->mu);
        held = entry->Held();
        result.copied = std::min(held, size);
        if (result.copied) std::memcpy(buf, entry->rest.data() + entry->restPos, result.copied);
        result.messageLeft = held;
    }
    if (!held) {
        int resets = 0;
        for (;;) {
            // The socket is peeked only when nothing is held. MSG_TRUNC makes got the next
            // message's full length, so messageLeft can exceed copied.
            ssize_t got = ::recv(fd, buf, size, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC);
            if (got > 0) {
                result.copied = std::min(static_cast<std::size_t>(got), size);
                result.messageLeft = static_cast<std::size_t>(got);
                break;
            }
            if (got == 0) {
                if (PipeEndOfStream(fd)) return HV_ERROR_BROKEN_PIPE;
                break;
            }
            if (errno == EINTR || (errno == ECONNRESET && ++resets <= 2)) continue;
            // Nothing is queued: the peek reports no bytes, and this is not an error.
            if (errno == EAGAIN) break;
            return PipeErrorFromErrno(errno);
        }
    }
    int queued = 0;
    if (::ioctl(fd, FIONREAD, &queued) != 0) return PipeErrorFromErrno(errno);
    // available is the held bytes plus what the socket still has queued.
    result.available = held + static_cast<std::size_t>(queued);
    if (info) *info = result;
    return 0;
}

}  // namespace portlib::platform
