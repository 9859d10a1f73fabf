// A stop of any program while it runs an action script for what it holds:
// hvconfig's restore and remove, qdbrecover's recovery of one failure event,
// the daemon's restore in its start-up pass.
// The script's process group is stopped, the instance the script acts on is
// OSF, the reservations are cleared, and the program ends by its signal; a
// script that acts on no instance (a global script) is named in the event
// log and no instance state changes.
#include "ActionFixture.h"
#include "flg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace actiontest;

const std::vector<std::pair<std::string, state>> kAllIn{{"R", ISP}, {"M1", ISP}, {"M2", ISP}, {"X", ISP}, {"L", ISP}};

// The failure event "hw,down" has a recovery script on typ2 (M2 and L): for
// an event against L, M2 is the farthest candidate and runs first.
class ActionStopTest : public ActionTest {
protected:
    void MoreFiles() override {
        ActionTest::MoreFiles();
        Script("subsys/app1/resources/typ2/recovery/hw/down", "recovery");
    }
    // The processes that run a script below this root (the shells and what
    // they started): their command lines name it.
    int ScriptsRunning() {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            const std::string name = e.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::string cmd = cfgtest::ReadFile(e.path().string() + "/cmdline");
            n += cmd.find(root_ + "/subsys/") != std::string::npos;
        }
        return n;
    }
    // Waits until the journal has a line with text, then stops pid with sig:
    // it ends by that signal within the stop's bound (15 s for the script,
    // 5 s for the lock, and the start's slack), its script gone.
    void StopInScript(pid_t pid, const std::string& text, int sig) {
        const auto started = [&] {
            for (const std::string& l : JournalLines())
                if (l.find(text) != std::string::npos) return true;
            return false;
        };
        ASSERT_TRUE(qdbfixture::Eventually(started, 20000)) << Out(pid) << Err(pid);
        ASSERT_GT(ScriptsRunning(), 0);
        ASSERT_EQ(::kill(pid, sig), 0);
        int status = 0;
        const bool ended = qdbfixture::Eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 40000);
        if (!ended) return ADD_FAILURE() << "not ended: " << Err(pid);
        daemons_.erase(std::remove(daemons_.begin(), daemons_.end(), pid), daemons_.end());
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status << "\n" << Err(pid);
        EXPECT_EQ(ScriptsRunning(), 0);
    }
    // The tags that are still reserved, joined by ','.
    std::string Reserved() {
        return Client([] {
            std::string out;
            AUTO_QDB_LOCK(lk);
            DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
            for (const char* t : {"R", "M1", "M2", "X", "L"})
                if (const hvresource* r = hvresource::findres(db, t, nullptr); r && r->resrvpid != 0)
                    out.append(out.empty() ? "" : ",").append(t);
            return out;
        });
    }
    std::string Said(pid_t pid) { return Out(pid) + Err(pid); }
};

TEST_F(ActionStopTest, HvconfigStoppedInARestoreOrRemoveScriptStopsItAndLeavesItsInstanceFailed) {
    const struct Case {
        const char* verb;
        const char* tag;
        int sig;
        const char* states;
    } cases[] = {
        // L is restored first: the rest of its hierarchies never start.
        {"restore", "L", SIGTERM, "R=OSU,M1=OSU,M2=OSU,X=OSU,L=OSF"},
        // R is taken out first (parents first): what lies below stays in.
        {"remove", "R", SIGHUP, "R=OSF,M1=ISP,M2=ISP,X=ISP,L=ISP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verb);
        Client([&c] {
            if (std::strcmp(c.verb, "remove") == 0) SetStates(kAllIn);
            return std::string();
        });
        Journal();
        Hold(c.verb, c.tag);
        const pid_t tool = StartProgram(HV_HVCONFIG_BIN, {"hvconfig", "ins", c.verb, c.tag});
        StopInScript(tool, std::string(" ") + c.verb + " [-t] [" + c.tag + "]", c.sig);
        Release(c.verb, c.tag);
        EXPECT_EQ(Client([] { return States({"R", "M1", "M2", "X", "L"}); }), c.states);
        EXPECT_EQ(Client([&c] { return Description(c.tag); }), std::string(c.verb) + " action was stopped");
        EXPECT_NE(Said(tool).find(std::string("the ") + c.verb + " action of resource \"" + c.tag +
                                  "\" was stopped: it is OSF"),
                  std::string::npos)
            << Said(tool);
        EXPECT_EQ(Reserved(), "");
        EXPECT_EQ(Count(c.verb, c.tag), 1);
    }
}

TEST_F(ActionStopTest, ARecoveryOfOneEventStoppedInItsScriptLeavesTheCandidateFailed) {
    Client([] {
        SetStates(kAllIn);
        return std::string();
    });
    Hold("recovery", "M2");
    const pid_t recovery = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-E", "hw", "down", "id-L", "-t", "M2"});
    StopInScript(recovery, " recovery [-t] [M2]", SIGINT);
    Release("recovery", "M2");
    // M2's recovery script was cut short: M2 is failed; L, whose event it
    // served, keeps its state, and no other candidate ran.
    EXPECT_EQ(Client([] { return States({"R", "M1", "M2", "X", "L"}) + ";" + Description("M2"); }),
              "R=ISP,M1=ISP,M2=OSF,X=ISP,L=ISP;recovery action was stopped");
    EXPECT_NE(Said(recovery).find("the recovery action of resource \"M2\" was stopped: it is OSF"), std::string::npos)
        << Said(recovery);
    EXPECT_EQ(Reserved(), "");
    EXPECT_EQ(Steps(), "recovery M2");
}

TEST_F(ActionStopTest, ARecoveryStoppedInAGlobalScriptNamesItAndChangesNoInstance) {
    // The recovery succeeds; its post restore scripts run (a pre script ran
    // before) and are stopped.
    Client([] {
        SetStates(kAllIn);
        flg_create(nullptr, "!restore");
        qdberrclr();
        return std::string();
    });
    for (const char* who : {"global", "app1"}) Hold(std::string(who) + " post restore", "");
    const pid_t recovery = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-E", "hw", "down", "id-L", "-t", "M2"});
    StopInScript(recovery, " post restore", SIGTERM);
    const std::string said = Said(recovery);
    const std::size_t at = said.find("postrestore.ksh\" (process ");
    EXPECT_NE(at, std::string::npos) << said;
    EXPECT_NE(said.find("was stopped; it acts on no instance here: no instance state was changed", at),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("was stopped: it is OSF"), std::string::npos) << said;
    EXPECT_EQ(Client([] { return States({"R", "M1", "M2", "X", "L"}); }), "R=ISP,M1=ISP,M2=ISP,X=ISP,L=ISP");
    EXPECT_EQ(Reserved(), "");
    for (const char* who : {"global", "app1"}) Release(std::string(who) + " post restore", "");
}

// L restores itself at the start ('A'): the daemon's start-up pass runs its
// restore script.
class DaemonStopTest : public ActionStopTest {
protected:
    std::string TypeTwo() override { return Line("M2", {"L"}) + Line("L", {}, 'A'); }
};

TEST_F(DaemonStopTest, TheDaemonStoppedInAStartupRestoreStopsTheScriptAndEnds) {
    Hold("restore", "L");
    Stop(daemon_);
    Stop(manager_);
    Journal();
    daemon_ = StartDaemon();
    manager_ = StartProgram(HV_MXRCFGSTORE_BIN, "mxrcfgstore");
    const auto started = [this] { return Count("restore", "L") == 1; };
    ASSERT_TRUE(qdbfixture::Eventually(started, 20000)) << Err(daemon_) << Out(daemon_);
    ASSERT_GT(ScriptsRunning(), 0);
    ASSERT_EQ(::kill(daemon_, SIGTERM), 0);
    EXPECT_EQ(Ended(daemon_), 0) << Err(daemon_);
    EXPECT_EQ(ScriptsRunning(), 0);
    EXPECT_NE(Err(daemon_).find("the restore action of resource \"L\" was stopped: it is OSF"), std::string::npos)
        << Err(daemon_);
    Release("restore", "L");
}

}  // namespace
