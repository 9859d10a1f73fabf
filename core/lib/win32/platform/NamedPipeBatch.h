// Several whole messages per system call on a message-mode pipe descriptor:
// one recvmmsg reads a bounded batch, one sendmmsg writes one.
//
// The guarantees are those of PipeRead / PipeWrite (NamedPipeIo.h), message
// by message: the unread tail of an earlier short read comes first and is
// never overtaken; a message never spills into the next one; the end of the
// stream shows only after every message sent before it; every send is
// MSG_NOSIGNAL. A descriptor that blocks waits for the first message (or for
// room) only: the rest of a batch is what is there already.
#pragma once

#include <cstddef>

namespace portlib::platform {

// The most messages one batch call moves; larger counts are cut to it.
inline constexpr std::size_t kPipeBatchMax = 64;

// One message of a batch read: the caller's room, and what arrived in it.
struct PipeBatchSlot {
    char* buf = nullptr;
    std::size_t size = 0;
    std::size_t length = 0;  // bytes of the message stored (0 for an empty message)
    // 0, or HV_ERROR_INVALID_DATA (13) for a message longer than size: it was
    // dropped whole (length 0), and the messages after it still arrive. A
    // kept tail served alone may instead end in HV_ERROR_MORE_DATA, as
    // PipeRead ends it.
    int result = 0;
};

// Reads up to count messages into slots[0..count), in order. *got is the
// count of slots filled (each with its length and result). Returns:
//   0                            *got >= 1
//   HV_ERROR_NO_DATA (232)       non-blocking, nothing to read now (*got 0)
//   HV_ERROR_BROKEN_PIPE (109)   the peer is gone and everything it sent has been read
//   other errors as PipeRead returns them
// A descriptor in byte mode, or with a tail or an error kept, is served by one
// PipeRead into slots[0] (*got 1 when it returns 0 or MORE_DATA), so nothing
// it keeps is overtaken. A batch shorter than count took every message
// queued at the time; a full one may have left more.
int PipeReadBatch(int fd, PipeBatchSlot* slots, std::size_t count, std::size_t* got);

// One message of a batch write: its bytes, in at most two parts that go out
// as one message (a header kept apart from its data, say).
struct PipeBatchMessage {
    const char* head = nullptr;
    std::size_t headSize = 0;
    const char* body = nullptr;
    std::size_t bodySize = 0;
};

// Writes messages[0..count) in order, one message each. *sent is how many
// went. Returns:
//   0                                  *sent >= 1; fewer than count when the pipe took
//                                      no more now: the rest stays the caller's, to be
//                                      written first, in order (a failure that stopped the
//                                      batch shows on that next write)
//   HV_WSAEWOULDBLOCK (10035)          non-blocking and no room for the first (*sent 0)
//   HV_ERROR_INVALID_PARAMETER (87)    count 0 or a message of 0 bytes (nothing sent)
//   other errors as PipeWrite returns them (*sent 0)
int PipeWriteBatch(int fd, const PipeBatchMessage* messages, std::size_t count, std::size_t* sent);

}  // namespace portlib::platform
