// A bound of a caller's own on the answers of the requests it sends.
#pragma once

namespace cfgstore {

// While one lives, the requests this thread sends wait for their answer at
// most ms (less than REMOTETIMEOUT): a caller with a bound of its own, such
// as a stop. Nested caps keep the shortest.
class ReplyWaitCap {
public:
    explicit ReplyWaitCap(unsigned ms);
    ~ReplyWaitCap();
    ReplyWaitCap(const ReplyWaitCap&) = delete;
    ReplyWaitCap& operator=(const ReplyWaitCap&) = delete;

private:
    unsigned before_;
};

}  // namespace cfgstore
