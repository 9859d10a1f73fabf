// The start-up pass while the daemon serves: instances removed and created
// while one of its restores runs leave the pass on live records only.
#include "ActionFixture.h"
#include "InstanceInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>

namespace {

using namespace actiontest;

// K and G restore themselves at start-up, each alone; the daemon starts with
// both restore scripts held, so the pass waits in the first one it runs.
class StartupPassChanges : public ActionTest {
protected:
    std::string TypeOne() override { return Line("K", {}, 'A') + Line("G", {}, 'A'); }
    std::string TypeTwo() override { return ""; }
    void SetUp() override {
        qdbfixture::QdbDaemonTest::SetUp();
        cfgtest::InstallRootBin(root_);
        ::setenv("MXRHOSTNAME", "NODE1", 1);
        BeforeDaemon();
        Hold("restore", "K");
        Hold("restore", "G");
        daemon_ = StartDaemon();
        manager_ = StartProgram(HV_MXRCFGSTORE_BIN, "mxrcfgstore");
        ASSERT_TRUE(WaitForLine(daemon_, "qdb: serving")) << Err(daemon_) << Out(daemon_);
    }
    void TearDown() override {
        std::filesystem::remove_all(root_ + "/hold");
        ActionTest::TearDown();
    }
};

TEST_F(StartupPassChanges, AnInstanceRemovedAndOneCreatedWhileARestoreRunsAreLeftAloneAndThePassEnds) {
    std::string first;
    ASSERT_TRUE(qdbfixture::Eventually(
        [&] {
            first = Count("restore", "K") ? "K" : Count("restore", "G") ? "G" : "";
            return !first.empty();
        },
        20000))
        << Err(daemon_);
    const std::string other = first == "K" ? "G" : "K";
    // While the first restore runs: the other instance goes, a new one comes.
    EXPECT_EQ(Client([&other] {
                  std::string out = Result(ins_remove(nullptr, nullptr, nullptr, nullptr, other.c_str(), nullptr, nullptr, 0, 0));
                  return out + "," + Result(ins_create(nullptr, "app1", "typ1", 'A', "NEW", "id-NEW", ""));
              }),
              "0/0,0/0");
    Release("restore", first);
    Release("restore", other);
    ASSERT_TRUE(WaitForLine(daemon_, "qdb: start-up states given")) << Err(daemon_) << Out(daemon_);
    int status = 0;
    EXPECT_EQ(::waitpid(daemon_, &status, WNOHANG), 0) << "the daemon ended: " << Err(daemon_);
    const std::string said = Out(daemon_) + Err(daemon_);
    EXPECT_EQ(cfgtest::Count(said, "start-up pass: resource \"" + other + "\" was removed while the pass ran: skipped"), 1)
        << said;
    EXPECT_EQ(cfgtest::Count(said, "corrupted"), 0) << said;
    // The first restored, the removed one never, the new one left as made.
    EXPECT_EQ(Client([&] { return States({first.c_str(), other.c_str(), "NEW"}); }), first + "=ISP," + other + "=none,NEW=OSU");
    EXPECT_EQ(Count("restore", other), 0);
    EXPECT_EQ(Count("restore", "NEW"), 0);
}

}  // namespace
