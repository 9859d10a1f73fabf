// The flags load tests debug traces against the names it has stored so far.
// A trace of another thread of the loading process (a stop during the
// start-up) reads those names while the load adds to them, and one that
// took the test during the load may run it after the load has ended: both
// must find them whole.
#include "DebugFlags.h"
#include "OneSystemFixture.h"
#include "flg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

class FlagsLoadThreads : public qdbfixture::OneSystemTest {};

TEST_F(FlagsLoadThreads, AnotherThreadsTracesReadTheLoadedNamesSafely) {
    // Patterns, which every trace's test runs through, and which the load
    // keeps in a list that grows while it runs.
    std::string text;
    for (int i = 0; i < 200; ++i) text += "pattern" + std::to_string(i) + "*\n";
    RootFile("config/flg", text);
    const std::string note = Client([] {
        std::atomic<bool> done{false};
        long tests = 0;
        std::thread tracer([&] {
            while (!done.load()) {
                (void)cfgstore::GetDebugFlagTest()("LD.no.such.trace", 1);
                ++tests;
                // Not a spin on the loader's mutex: a slow (sanitized) load
                // would starve.
                std::this_thread::yield();
            }
        });
        const int rc = flg::flg_readall();
        done = true;
        tracer.join();
        qdberrclr();
        return std::to_string(rc) + "," + std::to_string(tests > 0) + "," +
               std::to_string(cfgstore::GetDebugFlagTest()("pattern199.trace", 1));
    });
    EXPECT_EQ(note, "0,1,1");
}

}  // namespace
