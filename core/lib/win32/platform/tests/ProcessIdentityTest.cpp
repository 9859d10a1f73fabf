#include "platform/ProcessIdentity.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace portlib::platform;

namespace {

// A child that names itself with blanks and parentheses and waits until
// its pipe closes; its pid, or -1.
pid_t OddlyNamedChild(int* gate) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(gate) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(gate[1]);
        ::close(ready[0]);
        ::prctl(PR_SET_NAME, "a) 9 Z (b", 0, 0, 0);
        ::setpgid(0, 0);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(gate[0], &c, 1);
        ::_exit(0);
    }
    ::close(gate[0]);
    ::close(ready[1]);
    char c = 0;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    return pid;
}

TEST(ProcessIdentity, AProcessLivesUntilItEndsAndItsPidAloneNeverNamesAnother) {
    const ProcessIdentity self = ProcessIdentity::Self();
    EXPECT_EQ(self.pid, ::getpid());
    EXPECT_TRUE(self.Lives());
    // The same pid with another start time is another process.
    EXPECT_FALSE((ProcessIdentity{self.pid, self.startTicks + 1}).Lives());
    EXPECT_FALSE(ProcessIdentity{}.Lives());

    int gate[2];
    const pid_t child = OddlyNamedChild(gate);
    ASSERT_GT(child, 0);
    // The name's blanks and parentheses do not shift the fields.
    ProcessStat st;
    ASSERT_EQ(ReadProcessStat(child, &st), 0);
    EXPECT_EQ(st.group, child);
    EXPECT_NE(st.state, 'Z');
    const ProcessIdentity id = ProcessIdentity::Of(child);
    EXPECT_TRUE(id.Lives());
    EXPECT_GE(id.startTicks, self.startTicks);

    // Ended but not reaped: a zombie has ended.
    ::close(gate[1]);
    for (int i = 0; i < 2000 && ReadProcessStat(child, &st) == 0 && st.state != 'Z'; ++i) ::usleep(5000);
    EXPECT_EQ(st.state, 'Z');
    EXPECT_FALSE(id.Lives());
    EXPECT_EQ(ProcessIdentity::Of(child).pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(ReadProcessStat(child, &st), ENOENT);
    EXPECT_FALSE(id.Lives());
    EXPECT_EQ(ReadProcessStat(0, &st), EINVAL);
}

}  // namespace
