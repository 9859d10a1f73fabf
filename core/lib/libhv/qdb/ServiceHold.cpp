#include "ServiceHold.h"

#include "PreserveClient.h"

#include "platform/NamedPipeName.h"
#include "platform/PollUntil.h"
#include "platform/Win32Error.h"

#include <sys/stat.h>

namespace cfgstore {

namespace pp = portlib::platform;

namespace {

constexpr int kLookEveryMs = 250;

}  // namespace

bool AwaitServiceHold(const std::string& segment, const std::string& lock, int withinMs,
                      const std::function<bool()>& stop) {
    std::string pipe;
    const bool named = pp::PipeNameToPath(portlib::kPreservePipeName, &pipe) == 0;
    bool held = false;
    bool nobody = false;
    (void)pp::PollUntil(
        [&] {
            int rc = portlib::IsShmPreserved(segment.c_str());
            const bool asked = rc == static_cast<int>(portlib::kPreserveStatusNotFound);
            if (asked) rc = portlib::PreserveShm(segment.c_str());
            held = rc == 0;
            // A service that lacked the segment's hold lacks its lock's too
            // (both are asked for at the daemon's start): without it the lock
            // would end with this daemon, and with it the word that a user
            // died holding it half-way through a change.
            if (held && asked && !lock.empty()) (void)portlib::PreserveMutex(lock.c_str());
            struct stat st {};
            nobody = !held && rc == pp::HV_ERROR_FILE_NOT_FOUND && (!named || ::lstat(pipe.c_str(), &st) != 0);
            return held || nobody || stop();
        },
        withinMs, kLookEveryMs);
    return held;
}

}  // namespace cfgstore
