// A process of a test build dies at the step named by HV_TEST_KILL_AT, as a
// kill -9 at that moment would leave it; other builds have no such step.
#pragma once

#ifdef HV_TEST_BUILD
#include <csignal>
#include <cstdlib>
#include <cstring>
#endif

namespace ipslib {

inline void TestKillPoint([[maybe_unused]] const char* step) {
#ifdef HV_TEST_BUILD
    const char* at = std::getenv("HV_TEST_KILL_AT");
    if (at != nullptr && std::strcmp(at, step) == 0) std::raise(SIGKILL);
#endif
}

}  // namespace ipslib
