/*
 * Defines the one process-wide change count that Now reads and Advance bumps.
 */
#include "ReceiverLookupEpoch.h"

// Starts at zero; Advance only ever increases it.
std::atomic<std::uint64_t> ReceiverLookupEpoch::count{0};
