#include "platform/ProcessIdentity.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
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
    ProcessIdentity self;
    ASSERT_EQ(ProcessIdentity::Self(&self), 0);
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
    EXPECT_EQ(st.parent, ::getpid());
    EXPECT_NE(st.state, 'Z');
    ProcessIdentity id;
    ASSERT_EQ(ProcessIdentity::Of(child, &id), 0);
    EXPECT_EQ(id.Check(), Presence::Lives);
    EXPECT_GE(id.startTicks, self.startTicks);
    // The parent is an ancestor of this process, the child is not.
    EXPECT_TRUE(IsSelfOrAncestor(self));
    EXPECT_FALSE(IsSelfOrAncestor(id));
    EXPECT_EQ(st.session, ::getsid(0));

    // Ended but not reaped: a zombie has ended.
    ::close(gate[1]);
    for (int i = 0; i < 2000 && ReadProcessStat(child, &st) == 0 && st.state != 'Z'; ++i) ::usleep(5000);
    EXPECT_EQ(st.state, 'Z');
    EXPECT_EQ(id.Check(), Presence::Ended);
    ProcessIdentity none;
    EXPECT_EQ(ProcessIdentity::Of(child, &none), ENOENT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(ReadProcessStat(child, &st), ENOENT);
    EXPECT_EQ(id.Check(), Presence::Ended);
    EXPECT_EQ(ReadProcessStat(0, &st), EINVAL);
}

// With the descriptor table full, /proc cannot be read: a live process is
// not called ended, and the reading process cannot tell its own identity.
TEST(ProcessIdentity, AProcessThatCannotBeReadCountsAsRunning) {
    int gate[2];
    const pid_t child = OddlyNamedChild(gate);
    ASSERT_GT(child, 0);
    ProcessIdentity id;
    ASSERT_EQ(ProcessIdentity::Of(child, &id), 0);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t probe = ::fork();
    if (probe == 0) {
        ::close(report[0]);
        // Full: every descriptor below the limit is taken.
        while (::open("/dev/null", O_RDONLY) >= 0) {
        }
        const int full = errno;
        int error = 0;
        const Presence p = id.Check(&error);
        ProcessIdentity me;
        const int self = ProcessIdentity::Self(&me);
        char out[5] = {static_cast<char>(full == EMFILE), static_cast<char>(p == Presence::Unknown),
                       static_cast<char>(error == EMFILE), static_cast<char>(::kill(child, 0) == 0),
                       static_cast<char>(self == EMFILE)};
        (void)!::write(report[1], out, sizeof out);
        ::_exit(0);
    }
    ::close(report[1]);
    char got[5] = {};
    EXPECT_EQ(::read(report[0], got, sizeof got), 5);
    ::close(report[0]);
    ::waitpid(probe, nullptr, 0);
    EXPECT_EQ(std::string(got, 5), std::string(5, '\1'));
    ::close(gate[1]);
    ::waitpid(child, nullptr, 0);
}

}  // namespace
