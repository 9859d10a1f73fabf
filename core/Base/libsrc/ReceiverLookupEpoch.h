// A count of the changes that may change the receiver an address resolves
// to: a route, a dynamic row or a well-known name made, changed or gone; an
// address changed in place; this process's identity set; and any message
// handed to a receiver (a handler may do any of these). A receiver found for
// an address stays the one a lookup would find while the count stands
// still, so it may be used again without a second lookup.
#pragma once

#include <atomic>
#include <cstdint>

namespace ReceiverLookupEpoch {

extern std::atomic<std::uint64_t> count;

inline std::uint64_t Now() { return count.load(std::memory_order_relaxed); }
inline void Advance() { count.fetch_add(1, std::memory_order_relaxed); }

}  // namespace ReceiverLookupEpoch
