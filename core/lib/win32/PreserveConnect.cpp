// Connecting to the object-persistence service and reading its data blocks.
#include "PreserveClient.h"
#include "PreservePipeIo.h"

#include "platform/NamedPipeConnect.h"
#include "platform/NamedPipeErrno.h"
#include "platform/NamedPipeMode.h"
#include "platform/TestTimeScale.h"
#include "platform/Win32Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>

namespace portlib {

// The handle is set to -1 before any later failure, so a caller may pass it to ClosePPipe
// unchecked.
int createPPipe(int /*trace*/, int* handle, int length, char* text) {
    if (handle == nullptr) return platform::HV_ERROR_INVALID_PARAMETER;
    *handle = -1;
    // Blocking, read as a byte stream (PreservePipeIo.h).
    const platform::PipeConnectOptions options{kPreserveWaitMs, platform::PipeReadMode::Byte, false};
    int fd = -1;
    int rc = platform::PipeConnect(kPreservePipeName, options, &fd);
    // The service not running is final, so a second attempt is made only for other errors.
    if (rc != platform::HV_ERROR_SUCCESS && rc != platform::HV_ERROR_FILE_NOT_FOUND) {
        // Busy or refused for the moment: wait once more and try again.
        rc = platform::PipeConnect(kPreservePipeName, options, &fd);
    }
    if (rc != platform::HV_ERROR_SUCCESS) {
        static constexpr char kText[] = "Win32 Error";
        // The text is 12 bytes with its terminator, so length must be at least 12; a shorter
        // buffer is left untouched.
        if (text != nullptr && length > static_cast<int>(sizeof kText - 1)) std::memcpy(text, kText, sizeof kText);
        return rc;
    }
    // The bound is split into seconds and microseconds: for example, 30500 ms gives 30 s and
    // 500000 µs.
    const unsigned replyMs = platform::ScaledMs(kPreserveReplyMs);
    timeval bound{};
    bound.tv_sec = static_cast<time_t>(replyMs / 1000);
    bound.tv_usec = static_cast<suseconds_t>((replyMs % 1000) * 1000);
    // The descriptor is closed on failure, so none leaks while the handle stays -1.
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) != 0) {
        const int err = platform::PipeErrorFromErrno(errno);
        platform::PipeClose(fd);
        return err;
    }
    *handle = fd;
    return platform::HV_ERROR_SUCCESS;
}

int createPPipe(int* handle) { return createPPipe(0, handle, 0, nullptr); }

void ClosePPipe(int handle) {
    if (handle >= 0) platform::PipeClose(handle);
}

int ReadPipeData(int handle, int length, char* buffer) {
    DWORD size = 0;
    int rc = PreservePipeIo::ReadWord(handle, &size);
    if (rc != 0) return rc;
    DWORD keep = 0;
    if (buffer != nullptr && length > 0) {
        // One byte is kept for the terminator: with a block of 300 and a length of 100, 99 bytes
        // are kept and 201 are dropped, in pieces of 128 and 73.
        keep = std::min<DWORD>(size, static_cast<DWORD>(length - 1));
        rc = PreservePipeIo::ReadExact(handle, buffer, keep);
        // A failed read leaves an empty string rather than partial text.
        buffer[rc == 0 ? keep : 0] = '\0';
        if (rc != 0) return rc;
    }
    char drain[128];
    // With no buffer, keep stays 0 and the whole block is read and dropped.
    for (DWORD left = size - keep; left > 0;) {
        DWORD piece = std::min<DWORD>(left, sizeof drain);
        rc = PreservePipeIo::ReadExact(handle, drain, piece);
        if (rc != 0) return rc;
        left -= piece;
    }
    return platform::HV_ERROR_SUCCESS;
}

}  // namespace portlib
