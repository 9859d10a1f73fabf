// A hook call is a child this process started: however it ends (refused
// before it runs, or run to its end), it is reaped and no longer counted
// among this process's own children, whose pids a later sweep for adopted
// children would otherwise pass over.
#include "NetbiosHook.h"

#include "platform/OwnChildren.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace {

namespace pf = portlib::platform;

TEST(NetbiosHook, ACallIsReapedAndForgottenWhetherRefusedOrRun) {
    struct Case {
        const char* what;
        int recorded;  // what the record of its start answers
        pf::ChildEnd::How how;
        int code;
    };
    for (const Case& c : {Case{"refused before it runs", EIO, pf::ChildEnd::kNotStarted, EIO},
                          Case{"run to its end", 0, pf::ChildEnd::kExited, 0}}) {
        SCOPED_TRACE(c.what);
        pid_t started = -1;
        const pf::ChildEnd end = ipslib::RunNetbiosHook("/bin/true", "hvtest0", "10.1.2.3", "255.255.255.0",
                                                        [&](const pf::ProcessIdentity& id) {
                                                            started = id.pid;
                                                            return c.recorded;
                                                        });
        EXPECT_EQ(end.how, c.how);
        EXPECT_EQ(end.code, c.code);
        ASSERT_GT(started, 0);
        const auto own = pf::LockOwnChildren();
        EXPECT_FALSE(pf::IsOwnChild(started));
    }
}

}  // namespace
