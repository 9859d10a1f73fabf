// Who recovers a lost system: one recovery process per loss, however often
// it is started (the loss's own event, the manager host back, a second
// program), and a new one only once the recorded one has ended.
#include "ActionFixture.h"
#include "RecoveryOwner.h"
#include "flg.h"
#include "network.h"
#include "systems.h"
#include "platform/ProcessIdentity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace actiontest;
using portlib::platform::ProcessIdentity;

// SEC is the secondary of SEC2 on NODE2, which NODE1 reaches by one path:
// NODE2's loss has SEC restored here.
class RecoveryOwnerTest : public ActionTest {
protected:
    std::string TypeOne() override { return Line("SEC", {}, 'E'); }
    std::string TypeTwo() override { return ""; }
    void MoreFiles() override {
        ActionTest::MoreFiles();
        RootFile("config/equivalencies", "NODE2\x01SEC2\x01NODE1\x01SEC\x01S\n");
        RootFile("config/networks", "NODE2\x01" "TCPIP:1501\x01" "l\x01" "0\x01" "1\x01" "1\x01" "1\x01" "2\n");
    }
    void TearDown() override {
        // A recovery still held goes on and ends by itself.
        std::filesystem::remove_all(root_ + "/hold");
        qdbfixture::Eventually([this] { return Owner() == 0; }, 20000);
        ActionTest::TearDown();
    }
    // NODE2's only path goes down, as the manager's database link reports
    // it: the loss is recorded and its event starts the recovery, detached.
    void LoseNode2() {
        EXPECT_EQ(Client([] {
                      network::mxr_comm_up("NODE2", "TCPIP:1501");
                      network::mxr_comm_down("NODE2", "TCPIP:1501");
                      qdberrclr();
                      return std::string(1, static_cast<char>(sys_getstate(nullptr, "NODE2")));
                  }),
                  "D");
    }
    // The live process recorded as recovering NODE2 (0: none).
    int Owner() {
        return std::atoi(Client([] {
                             AUTO_QDB_LOCK(lk);
                             DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
                             const systems* s = db ? systems::find(db, "NODE2") : nullptr;
                             return std::to_string(s ? cfgstore::RecoveryOwner(s).pid : -1);
                         }).c_str());
    }
    bool Recovered() {
        return Client([] {
                   const int rc = flg_test(nullptr, "!recovered!NODE2", 0);
                   qdberrclr();
                   return std::to_string(rc);
               }) == "0";
    }
    // The manager's host dies and comes back with the daemon, which ends
    // with it (they restart as one group); the segment lives on in the
    // recovery that holds it. At its start the manager's host asks for the
    // recoveries that did not end.
    void RestartManagerHost() {
        Stop(manager_, SIGKILL);
        const pid_t old = daemon_;
        if (qdbfixture::Eventually([old] { return ::waitpid(old, nullptr, WNOHANG) == old; }, 20000))
            daemons_.erase(std::remove(daemons_.begin(), daemons_.end(), old), daemons_.end());
        else
            Stop(old);
        daemon_ = StartDaemon();
        manager_ = StartProgram(HV_MXRCFGSTORE_BIN, "mxrcfgstore");
        ASSERT_TRUE(WaitForLine(daemon_, "qdb: serving")) << Output(daemon_);
    }
    std::string Output(pid_t pid) { return Out(pid) + Err(pid); }
};

TEST_F(RecoveryOwnerTest, TheManagerHostBackDuringARecoveryLeavesItToItsOwnerAndSecRestoresOnce) {
    Hold("restore", "SEC");
    LoseNode2();
    ASSERT_TRUE(qdbfixture::Eventually([this] { return Count("restore", "SEC") == 1; }, 20000)) << MxrLog();
    const int owner = Owner();
    ASSERT_GT(owner, 0) << MxrLog();

    RestartManagerHost();
    ASSERT_FALSE(HasFatalFailure());
    const std::string left =
        "COMM_DOWN event of NODE2 not run again: process " + std::to_string(owner) + " still recovers it";
    ASSERT_TRUE(qdbfixture::Eventually([&] { return Output(manager_).find(left) != std::string::npos; }, 20000))
        << Output(manager_) << "\n-- daemon:\n" << Output(daemon_) << "\n-- MXR:\n" << MxrLog();
    // Another recovery program started meanwhile leaves it to the owner too.
    const pid_t second = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-M", "NODE2"});
    EXPECT_EQ(Ended(second), 0);
    EXPECT_NE(Output(second).find("is not started again: process " + std::to_string(owner) + " runs it"),
              std::string::npos)
        << Output(second);

    Release("restore", "SEC");
    ASSERT_TRUE(qdbfixture::Eventually([this] { return Recovered(); }, 20000)) << MxrLog();
    EXPECT_EQ(Count("restore", "SEC"), 1);
    EXPECT_EQ(Client([] { return States({"SEC"}); }), "SEC=ISP");
    const std::string log = MxrLog();
    EXPECT_EQ(cfgtest::Count(log, "-E comm_down"), 1) << log;
    EXPECT_EQ(cfgtest::Count(log, "is owned by process"), 1) << log;
    EXPECT_EQ(Owner(), 0);
    // Once recovered, a later start restores nothing.
    const pid_t late = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-M", "NODE2"});
    EXPECT_EQ(Ended(late), 0);
    EXPECT_NE(Output(late).find("its loss is recovered already"), std::string::npos) << Output(late);
    EXPECT_EQ(Count("restore", "SEC"), 1);
}

TEST_F(RecoveryOwnerTest, ARecoveryWhoseProcessDiedIsStartedAgainOnceAndItsReservationIsFree) {
    Hold("restore", "SEC");
    LoseNode2();
    ASSERT_TRUE(qdbfixture::Eventually([this] { return Count("restore", "SEC") == 1; }, 20000)) << MxrLog();
    const int owner = Owner();
    ASSERT_GT(owner, 0) << MxrLog();
    // The owner dies mid-restore, its reservation of SEC left behind.
    ASSERT_EQ(::kill(owner, SIGKILL), 0);
    ASSERT_TRUE(qdbfixture::Eventually([this] { return Owner() == 0; }, 20000));
    Release("restore", "SEC");

    // The manager's return starts the recovery again, and it ends.
    EXPECT_EQ(Client([] {
                  network::mxr_avail(0);
                  qdberrclr();
                  return std::string("asked");
              }),
              "asked");
    ASSERT_TRUE(qdbfixture::Eventually([this] { return Recovered(); }, 20000)) << MxrLog();
    EXPECT_EQ(Count("restore", "SEC"), 2);
    EXPECT_EQ(Client([] { return States({"SEC"}); }), "SEC=ISP");
    // A later return runs nothing more.
    Client([] {
        network::mxr_avail(0);
        qdberrclr();
        return std::string();
    });
    const std::string log = MxrLog();
    EXPECT_EQ(cfgtest::Count(log, "-E comm_down"), 2) << log;
    EXPECT_EQ(cfgtest::Count(log, "clears the reservations of process " + std::to_string(owner)), 1) << log;
}

TEST_F(RecoveryOwnerTest, EveryStartGoesByOneRule) {
    const std::string note = Client([] {
        // A process that has ended, known by its identity while it ran.
        int gate[2];
        if (::pipe(gate) != 0) return std::string("no pipe");
        const pid_t child = ::fork();
        if (child == 0) {
            char c;
            ::close(gate[1]);
            (void)!::read(gate[0], &c, 1);
            ::_exit(0);
        }
        ::close(gate[0]);
        const ProcessIdentity ended = ProcessIdentity::Of(child);
        ::close(gate[1]);
        ::waitpid(child, nullptr, 0);
        const ProcessIdentity me = ProcessIdentity::Self();
        const ProcessIdentity reused{me.pid, me.startTicks + 1};
        struct Case {
            char state;
            bool flagged, marked;
            ProcessIdentity owner;
        } cases[] = {
            {'D', true, false, {}},       // lost, nobody recovers it: 1
            {'D', true, false, me},       // a live owner: 0
            {'D', true, false, ended},    // its owner has ended: 1
            {'D', true, false, reused},   // the owner's pid names a later process: 1
            {'D', true, true, {}},        // recovered: 0
            {'D', false, false, {}},      // no loss flagged: 0
            {'A', true, false, {}},       // back: 0
        };
        std::string out;
        for (const Case& c : cases) {
            for (const auto& [name, want] : {std::pair{"!comm_down!NODE2", c.flagged}, std::pair{"!recovered!NODE2", c.marked}}) {
                const bool has = flg_test(nullptr, name, 0) == 0;
                if (want && !has) flg_create(nullptr, name);
                if (!want && has) flg_remove(nullptr, name);
            }
            qdberrclr();
            AUTO_QDB_LOCK(lk);
            DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
            systems* s = systems::find(db, "NODE2");
            if (s == nullptr) return std::string("no NODE2");
            s->state = c.state;
            s->recoveryPid = c.owner.pid;
            s->recoveryStart[0] = static_cast<std::uint32_t>(c.owner.startTicks >> 32);
            s->recoveryStart[1] = static_cast<std::uint32_t>(c.owner.startTicks);
            out += cfgstore::RecoveryMayStart(db, s) ? '1' : '0';
        }
        return out;
    });
    EXPECT_EQ(note, "1011000");
}

}  // namespace
