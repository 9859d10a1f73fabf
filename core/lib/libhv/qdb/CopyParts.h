// The replies of one load of another system's copy, filed by the part of
// the copy each one is. The cache server names the part in the reply-to
// mailbox of each reply ("cacheServer.<part>"), a field every reply has and
// no loader reads otherwise, so a loader of an older release takes such
// replies as it always did. Replies may arrive in any order: the paths to
// the other system (TCP and serial) carry them side by side, and one may
// overtake another while the paths come up.
#pragma once

#include "CachedDb.h"

#include <array>
#include <optional>
#include <string>

namespace cfgstore {

// The reply-to mailbox that names part (0 .. kCacheReplyCount - 1).
std::string CachePartMailbox(int part);

class CopyParts {
public:
    // Files one reply by its reply-to mailbox. False, with *fault saying
    // why, when the reply cannot be placed: a part the copy does not have,
    // a part that came already, or a numbered reply mixed with unnumbered
    // ones.
    bool File(const std::string& replyTo, std::string text, std::string* fault);
    bool Complete() const { return filed_ == kCacheReplyCount; }
    // How many replies were filed, and the parts still missing ("flags,
    // paths").
    int Filed() const { return filed_; }
    std::string Missing() const;
    // The text of a part (empty until it came).
    const std::string& Text(int part) const;

private:
    enum class Mode { kUnknown, kNumbered, kByPosition };
    Mode mode_ = Mode::kUnknown;
    int filed_ = 0;
    std::array<std::optional<std::string>, kCacheReplyCount> parts_;
};

}  // namespace cfgstore
