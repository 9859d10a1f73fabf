// The COMMON state copies of a change made under the lock, sent after the
// lock is let go. While one lives on a thread, the copies that this
// thread's state changes make (hvresource::common_copy) are kept, not
// sent: a caller with a bound of its own (a stop) records its change
// locally and tells the partners afterwards, each answer waited for within
// a bound, so that a partner whose daemon does not answer holds neither the
// lock nor the caller for REMOTETIMEOUT.
#pragma once

#include <string>
#include <vector>

namespace cfgstore {

class CommonCopiesLater {
public:
    CommonCopiesLater();
    ~CommonCopiesLater();  // what was not sent is dropped
    CommonCopiesLater(const CommonCopiesLater&) = delete;
    CommonCopiesLater& operator=(const CommonCopiesLater&) = delete;

    // Sends what was kept (the keeping ends), each answer waited for at most
    // replyMs. 0, or -1 when a partner did not take its copy (said in the
    // event log).
    int Send(unsigned replyMs);

    // Keeps one copy (request text of type 'E', command 'f') for system when
    // a keeper lives on this thread; false when none does.
    static bool Keep(const std::string& system, const std::string& text);

private:
    struct Copy {
        std::string system, text;
    };
    std::vector<Copy> kept_;
    CommonCopiesLater* before_;
};

}  // namespace cfgstore
