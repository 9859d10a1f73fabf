// Who recovers a lost system: one recovery process per loss, however often
// it is started (the loss's own event, the manager host back, a second
// program), and a new one only once the recorded one and its script have
// ended: then the database runs it again, once; a loss that nobody claims
// within the bound is run again once too. A stop of the owner in its script
// stops the script and records the outcome; a system set down by hand is
// recovered as one lost by its paths.
#include "ActionFixture.h"
#include "Holders.h"
#include "LockHolder.h"
#include "RecoveryOwner.h"
#include "flg.h"
#include "network.h"
#include "systems.h"
#include "platform/ProcessIdentity.h"
#include "platform/TestTimeScale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace actiontest;
using portlib::platform::ProcessIdentity;

// A process that has ended, known by its identity while it ran.
bool EndedProcess(ProcessIdentity* out) {
    int gate[2];
    if (::pipe(gate) != 0) return false;
    const pid_t child = ::fork();
    if (child == 0) {
        char c;
        ::close(gate[1]);
        (void)!::read(gate[0], &c, 1);
        ::_exit(0);
    }
    ::close(gate[0]);
    const bool known = ProcessIdentity::Of(child, out) == 0;
    ::close(gate[1]);
    ::waitpid(child, nullptr, 0);
    return known;
}

// A group under a pid that an earlier process had: its leader made it, started
// a member and ended; the member runs until gate's write end is closed. The
// earlier process (start tick 1) is what a stale record names.
ProcessIdentity StrangerGroup(int gate[2], pid_t* leader) {
    if (::pipe(gate) != 0) return {};
    *leader = ::fork();
    if (*leader == 0) {
        ::setpgid(0, 0);
        if (::fork() == 0) {
            char c;
            ::close(gate[1]);
            (void)!::read(gate[0], &c, 1);
            ::_exit(0);
        }
        ::_exit(0);
    }
    ::close(gate[0]);
    ::waitpid(*leader, nullptr, 0);
    return {*leader, 1};
}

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
        // SEC's restore script journals as the others do, keeps its pid and
        // start time in <root>/running.SEC while it runs, and journals
        // "OVERLAP" when it starts while another one still runs.
        const std::string script = "subsys/app1/resources/typ1/actions/restore.ksh";
        RootFile(script, "#!/bin/sh\n"
                         "line='NODE1 restore'; for a in \"$@\"; do line=\"$line [$a]\"; done\n"
                         "tag=''; for a in \"$@\"; do [ \"$prev\" = -t ] && tag=$a; prev=$a; done\n"
                         "f='" + root_ + "/running.'$tag\n"
                         "me=$(cut -d' ' -f22 /proc/$$/stat)\n"
                         "if read p s < \"$f\" 2>/dev/null && [ \"$(cut -d' ' -f3,22 /proc/$p/stat 2>/dev/null)\" != \"Z $s\" ] &&\n"
                         "   [ \"$(cut -d' ' -f22 /proc/$p/stat 2>/dev/null)\" = \"$s\" ]; then echo \"OVERLAP $tag\" >> '" + root_ + "/journal'; fi\n"
                         "echo \"$$ $me\" > \"$f\"\n"
                         "echo \"$line\" >> '" + root_ + "/journal'\n"
                         "n=0; while [ -e \"" + root_ + "/hold/restore.$tag\" ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n"
                         "rm -f \"$f\"\n"
                         "exit 0\n");
        std::filesystem::permissions(root_ + "/" + script, std::filesystem::perms::owner_all);
    }
    void TearDown() override {
        // A recovery still held goes on and ends by itself.
        std::filesystem::remove_all(root_ + "/hold");
        qdbfixture::Eventually([this] { return Owner() == 0; }, 20000);
        ActionTest::TearDown();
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
    bool Recovered(const std::string& system = "NODE2") {
        return Client([&system] {
                   const int rc = flg_test(nullptr, cfgstore::RecoveredMarkOf(system.c_str()).c_str(), 0);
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
    // NODE2 lost, and its recovery held in SEC's restore script: the
    // owner's pid and the script's.
    void OwnerInScript(int* owner, int* script) {
        Hold("restore", "SEC");
        LoseNode2();
        ASSERT_TRUE(qdbfixture::Eventually([this] { return Count("restore", "SEC") == 1; }, 20000)) << MxrLog();
        *owner = Owner();
        ASSERT_GT(*owner, 0) << MxrLog();
        *script = std::atoi(cfgtest::ReadFile(root_ + "/running.SEC").c_str());
        ASSERT_GT(*script, 0);
    }
    static bool Gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }
    // The owner started again by the database, once, after the first ended
    // unfinished: SEC restored twice, never two at once, the loss marked.
    void RecoveredOnceMore() {
        ASSERT_TRUE(qdbfixture::Eventually([this] { return Recovered(); }, 30000)) << MxrLog();
        EXPECT_EQ(Count("restore", "SEC"), 2);
        for (const std::string& l : JournalLines()) EXPECT_EQ(l.find("OVERLAP"), std::string::npos) << l;
        EXPECT_EQ(Client([] { return States({"SEC"}); }), "SEC=ISP");
        const std::string log = MxrLog();
        EXPECT_EQ(cfgtest::Count(log, "-E comm_down"), 2) << log;
        EXPECT_EQ(cfgtest::Count(Output(daemon_), "ended unfinished"), 1) << Output(daemon_);
        // The hand-out says why.
        EXPECT_EQ(cfgtest::Count(Output(daemon_), "the recovery of NODE2 is handed out: COMM_DOWN event (again: the "
                                                  "recovery of NODE2 ended unfinished)"),
                  1)
            << Output(daemon_);
        EXPECT_EQ(cfgtest::Count(log, "is owned by process"), 2) << log;
        EXPECT_EQ(Owner(), 0);
    }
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

TEST_F(RecoveryOwnerTest, AnOwnerKilledInItsScriptCountsUntilTheScriptEndsAndTheLossRunsAgainOnce) {
    int owner = 0, script = 0;
    OwnerInScript(&owner, &script);
    ASSERT_FALSE(HasFatalFailure());
    // The owner dies mid-restore; its script runs on and is still its work.
    ASSERT_EQ(::kill(owner, SIGKILL), 0);
    ASSERT_TRUE(qdbfixture::Eventually([owner] { return Gone(owner); }, 20000));
    EXPECT_FALSE(Gone(script));
    EXPECT_EQ(Owner(), owner);
    const pid_t second = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-M", "NODE2"});
    EXPECT_EQ(Ended(second), 0);
    EXPECT_NE(Output(second).find("is not started again: process " + std::to_string(owner) + " runs it"),
              std::string::npos)
        << Output(second);
    EXPECT_EQ(Count("restore", "SEC"), 1);

    // Once the script ends, the database runs the loss again, and the new
    // owner finds the dead one's reservation free.
    Release("restore", "SEC");
    RecoveredOnceMore();
    EXPECT_EQ(cfgtest::Count(MxrLog(), "clears the reservations of process " + std::to_string(owner)), 1) << MxrLog();
}

TEST_F(RecoveryOwnerTest, AStopOfTheOwnerInItsScriptStopsTheScriptAndRecordsTheOutcome) {
    int owner = 0, script = 0;
    OwnerInScript(&owner, &script);
    ASSERT_FALSE(HasFatalFailure());
    // The stop ends the script's group first, records SEC failed and gives
    // the recovery up; the process ends within the stop's bound.
    ASSERT_EQ(::kill(owner, SIGTERM), 0);
    ASSERT_TRUE(qdbfixture::Eventually([owner] { return Gone(owner); }, 30000)) << MxrLog();
    EXPECT_TRUE(Gone(script));
    const std::string log = MxrLog();
    EXPECT_NE(log.find("the restore action of resource \"SEC\" was stopped: it is OSF"), std::string::npos) << log;
    EXPECT_NE(log.find("is given up by process " + std::to_string(owner)), std::string::npos) << log;
    Release("restore", "SEC");
    RecoveredOnceMore();
}

// Stopped while another process holds the lock, the owner still ends within
// its bound: it stops its script, says that it cannot record the outcome and
// ends; once the lock is free the loss is run again, once.
TEST_F(RecoveryOwnerTest, AStopOfTheOwnerWhileAnotherProcessHoldsTheLockEndsWithinItsBound) {
    int owner = 0, script = 0;
    OwnerInScript(&owner, &script);
    ASSERT_FALSE(HasFatalFailure());
    {
        stoptest::LockHolder holder;
        ASSERT_TRUE(holder.Holds());
        ASSERT_EQ(::kill(owner, SIGTERM), 0);
        ASSERT_TRUE(qdbfixture::Eventually([owner] { return Gone(owner); }, 40000)) << MxrLog();
        EXPECT_TRUE(Gone(script));
        EXPECT_EQ(holder.LetGo(), 0);
    }
    const std::string log = MxrLog();
    EXPECT_NE(log.find("the outcome of the stopped restore action is not recorded"), std::string::npos) << log;
    Release("restore", "SEC");
    RecoveredOnceMore();
}

TEST_F(RecoveryOwnerTest, ASystemSetDownByHandIsRecoveredOnce) {
    EXPECT_EQ(Client([] {
                  const int rc = sys_setstate(nullptr, "NODE2", 'D', "set down by hand");
                  const bool flagged = flg_test(nullptr, "!comm_down!NODE2", 0) == 0;
                  qdberrclr();
                  return std::to_string(rc) + "," + (flagged ? "flagged" : "no flag");
              }),
              "0,no flag");
    const pid_t first = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-M", "NODE2"});
    EXPECT_EQ(Ended(first), 0) << Output(first);
    EXPECT_NE(Output(first).find("is owned by process"), std::string::npos) << Output(first);
    EXPECT_TRUE(Recovered());
    EXPECT_EQ(Count("restore", "SEC"), 1);
    EXPECT_EQ(Client([] { return States({"SEC"}); }), "SEC=ISP");
    const pid_t again = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-M", "NODE2"});
    EXPECT_EQ(Ended(again), 0);
    EXPECT_NE(Output(again).find("its loss is recovered already"), std::string::npos) << Output(again);
    EXPECT_EQ(Count("restore", "SEC"), 1);
}

// A system this database does not know (names match exactly, case too) is
// an error of its own, not "nothing to do".
TEST_F(RecoveryOwnerTest, RecoveryOfAnUnknownSystemFailsWithItsOwnExitCode) {
    for (const char* name : {"NOSUCH", "node2"}) {
        const pid_t asked = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-M", name});
        EXPECT_EQ(Ended(asked), 3) << name << Output(asked);
        EXPECT_NE(Output(asked).find("no such system"), std::string::npos) << Output(asked);
    }
    EXPECT_EQ(Count("restore", "SEC"), 0);
}

TEST_F(RecoveryOwnerTest, AProcessThatCannotReadItsIdentityClaimsNothing) {
    const std::string note = Client([] {
        sys_setstate(nullptr, "NODE2", 'D', "set down by hand");
        qdberrclr();
        std::vector<int> taken;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
        int owner = -1;
        const cfgstore::RecoveryClaim claim = cfgstore::ClaimRecovery("NODE2", &owner);
        for (const int fd : taken) ::close(fd);
        qdberrclr();
        return std::to_string(claim == cfgstore::RecoveryClaim::Refused) + "," + std::to_string(owner);
    });
    EXPECT_EQ(note, "1,0");
}

TEST_F(RecoveryOwnerTest, EveryStartGoesByOneRule) {
    const std::string note = Client([] {
        ProcessIdentity ended, me;
        if (!EndedProcess(&ended) || ProcessIdentity::Self(&me) != 0) return std::string("no identity");
        const ProcessIdentity reused{me.pid, me.startTicks + 1};
        int gate[2];
        pid_t leader = 0;
        const ProcessIdentity strangerGroup = StrangerGroup(gate, &leader);
        struct Case {
            char state;
            int losses;
            bool marked;
            ProcessIdentity owner, action;
        } cases[] = {
            {'D', 1, false, {}, {}},      // lost, nobody recovers it: 1
            {'D', 1, false, me, {}},      // a live owner: 0
            {'D', 1, false, ended, {}},   // its owner has ended: 1
            {'D', 1, false, reused, {}},  // the owner's pid names a later process: 1
            {'D', 1, false, ended, me},   // the owner has ended, its script runs: 0
            // Its script's pid numbers a later process's group: 1.
            {'D', 1, false, ended, strangerGroup},
            {'D', 1, true, {}, {}},       // recovered: 0
            {'D', 0, false, {}, {}},      // down, but no loss recorded here: 0
            {'A', 1, false, {}, {}},      // back: 0
        };
        std::string out;
        for (const Case& c : cases) {
            const bool has = flg_test(nullptr, "!recovered!NODE2", 0) == 0;
            if (c.marked && !has) flg_create(nullptr, "!recovered!NODE2");
            if (!c.marked && has) flg_remove(nullptr, "!recovered!NODE2");
            qdberrclr();
            AUTO_QDB_LOCK(lk);
            DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
            systems* s = systems::find(db, "NODE2");
            if (s == nullptr) return std::string("no NODE2");
            s->state = c.state;
            s->losses = c.losses;
            cfgstore::Pack(c.owner, &s->recoveryPid, s->recoveryStart);
            cfgstore::Pack(c.action, &s->actionPid, s->actionStart);
            out += cfgstore::RecoveryMayStart(db, s) ? '1' : '0';
        }
        ::close(gate[1]);
        return out;
    });
    EXPECT_EQ(note, "101101000");
}

// What the database records of NODE2's recovery and SEC's reservation: 1
// or 0 for each of the recovery's holder, its action, the reservation's
// holder, its action.
std::string RecordedHolds() {
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    const systems* s = db ? systems::find(db, "NODE2") : nullptr;
    const hvresource* r = db ? hvresource::findres(db, "SEC", nullptr) : nullptr;
    qdberrclr();
    if (s == nullptr || r == nullptr) return "no NODE2 or SEC";
    return std::to_string(s->recoveryPid != 0) + std::to_string(s->actionPid != 0) +
           std::to_string(r->resrvpid != 0) + std::to_string(r->actionpid != 0);
}

// Records holder and action on SEC's reservation, and with recovery on
// NODE2's recovery too: "set".
std::string RecordHolds(const ProcessIdentity& holder, const ProcessIdentity& action, bool recovery) {
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    systems* s = db ? systems::find(db, "NODE2") : nullptr;
    hvresource* r = db ? hvresource::findres(db, "SEC", nullptr) : nullptr;
    qdberrclr();
    if (s == nullptr || r == nullptr) return "no NODE2 or SEC";
    if (recovery) {
        cfgstore::Pack(holder, &s->recoveryPid, s->recoveryStart);
        cfgstore::Pack(action, &s->actionPid, s->actionStart);
    }
    cfgstore::Pack(holder, &r->resrvpid, r->resrvstart);
    r->resrvtype = 'S';
    cfgstore::Pack(action, &r->actionpid, r->actionstart);
    return "set";
}

// An action recorded beside a hold is forgotten by the database's check once
// it has ended, though nobody looks at the hold: its session's number may be
// given to a later process's session, which a record left standing would name.
// The holds themselves stay as they are.
TEST_F(RecoveryOwnerTest, TheDatabaseForgetsAnEndedActionWithoutWaitingForALook) {
    const auto recorded = [this] { return Client([] { return RecordedHolds(); }); };
    ASSERT_EQ(Client([] {
                  ProcessIdentity holder, action;
                  if (!EndedProcess(&holder) || !EndedProcess(&action)) return std::string("no identity");
                  return RecordHolds(holder, action, true);
              }),
              "set");
    EXPECT_TRUE(qdbfixture::Eventually([&] { return recorded() == "1010"; }, 20000)) << recorded();
}

// A recorded action that still runs is never forgotten by that check: its
// leader ended (reaped or not) with a member left in its session, or its
// leader stopped. Once the rest of it ends, the check forgets it.
TEST_F(RecoveryOwnerTest, TheDatabaseKeepsAnActionWhileAnyOfItRuns) {
    enum class Leader { Reaped, Unreaped, Stopped };
    const auto recorded = [this] { return Client([] { return RecordedHolds(); }); };
    for (const Leader kind : {Leader::Reaped, Leader::Unreaped, Leader::Stopped}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // The leader starts its session (and a member in it but when it is to
        // stop), waits for go, then ends; the member and a stopped leader
        // wait for gate to close.
        int gate[2], go[2];
        ASSERT_EQ(::pipe(gate), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t leader = ::fork();
        if (leader == 0) {
            char c;
            ::close(gate[1]);
            ::close(go[1]);
            ::setsid();
            if (kind != Leader::Stopped && ::fork() == 0) {
                (void)!::read(gate[0], &c, 1);
                ::_exit(0);
            }
            (void)!::read(go[0], &c, 1);
            if (kind == Leader::Stopped) (void)!::read(gate[0], &c, 1);
            ::_exit(0);
        }
        ::close(gate[0]);
        ::close(go[0]);
        ProcessIdentity action;
        ASSERT_EQ(ProcessIdentity::Of(leader, &action), 0);
        ::close(go[1]);
        if (kind == Leader::Reaped) {
            ASSERT_EQ(::waitpid(leader, nullptr, 0), leader);
        }
        if (kind == Leader::Stopped) {
            ASSERT_EQ(::kill(leader, SIGSTOP), 0);
        }
        ASSERT_EQ(Client([action] {
                      ProcessIdentity holder;
                      return EndedProcess(&holder) ? RecordHolds(holder, action, false) : std::string("no identity");
                  }),
                  "set");
        // Several passes of the check (every 2 s) keep it (a bounded wait for
        // what must not come).
        EXPECT_FALSE(qdbfixture::Eventually([&] { return recorded() == "0010"; }, 5000)) << recorded();
        ::close(gate[1]);
        if (kind == Leader::Stopped) ::kill(leader, SIGCONT);
        if (kind != Leader::Reaped) {
            ASSERT_EQ(::waitpid(leader, nullptr, 0), leader);
        }
        EXPECT_TRUE(qdbfixture::Eventually([&] { return recorded() == "0010"; }, 20000)) << recorded();
    }
}

// The database's check for losses nobody claimed, at a test time scale (its
// bound the least it takes, 5 s). The recovery program that a loss's event
// starts goes through a gate under <root>/bin: "<root>/fail/claim" makes the
// next one end before its claim; while "<root>/hold/claim" exists, the first
// one to come waits there before its claim.
class UnclaimedLossTest : public RecoveryOwnerTest {
protected:
    void SetUp() override {
        ::setenv(portlib::platform::kTestTimeScaleVar, "0.01", 1);
        RecoveryOwnerTest::SetUp();
    }
    void TearDown() override {
        std::filesystem::remove(root_ + "/hold/claim");
        RecoveryOwnerTest::TearDown();
        ::unsetenv(portlib::platform::kTestTimeScaleVar);
    }
    void MoreFiles() override {
        RecoveryOwnerTest::MoreFiles();
        RootFile("config/systems", "NODE1\x01" "A\x01" "\n" "NODE2\x01" "A\x01" "\n" "NODE3\x01" "A\x01" "\n"
                                   "NODE4\x01" "A\x01" "\n");
        const std::string gate = root_ + "/bin/qdbrecover";
        std::filesystem::remove(gate);
        RootFile("bin/qdbrecover", "#!/bin/sh\n"
                                   "r='" + root_ + "'\n"
                                   "if [ -e \"$r/fail/claim\" ]; then rm -f \"$r/fail/claim\"; echo \"CLAIM LOST $*\" >> \"$r/journal\"; exit 1; fi\n"
                                   "if [ -e \"$r/hold/claim\" ] && mkdir \"$r/claim.gated\" 2>/dev/null; then\n"
                                   "  echo \"CLAIM GATED $*\" >> \"$r/journal\"\n"
                                   "  n=0; while [ -e \"$r/hold/claim\" ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n"
                                   "fi\n"
                                   "exec '" HV_QDBRECOVER_BIN "' \"$@\"\n");
        std::filesystem::permissions(gate, std::filesystem::perms::owner_all);
    }
    int Journaled(const std::string& text) {
        int n = 0;
        for (const std::string& l : JournalLines()) n += l.find(text) != std::string::npos;
        return n;
    }
    int RunAgainUnclaimed(const char* system) {
        return cfgtest::Count(Output(daemon_), std::string("no recovery process claimed the loss of ") + system);
    }
};

TEST_F(UnclaimedLossTest, ALossWhoseEventClaimsNothingIsRunAgainOnceWithinTheBound) {
    RootFile("fail/claim", "");
    LoseNode2();
    // The event's recovery program ended before its claim; the database
    // runs the event again once the bound has passed, and that one recovers.
    ASSERT_TRUE(qdbfixture::Eventually([this] { return Recovered(); }, 30000)) << MxrLog() << Output(daemon_);
    EXPECT_EQ(Journaled("CLAIM LOST -M NODE2"), 1);
    EXPECT_EQ(Count("restore", "SEC"), 1);
    EXPECT_EQ(Client([] { return States({"SEC"}); }), "SEC=ISP");
    const std::string log = MxrLog();
    EXPECT_EQ(cfgtest::Count(log, "-E comm_down"), 2) << log;
    EXPECT_EQ(cfgtest::Count(log, "is owned by process"), 1) << log;
    EXPECT_EQ(RunAgainUnclaimed("NODE2"), 1) << Output(daemon_);
    EXPECT_EQ(Owner(), 0);
    EXPECT_EQ(cfgtest::Count(Output(daemon_), "the recovery of NODE2 is handed out: COMM_DOWN event (again: no "
                                              "recovery process claimed the loss of NODE2 within "),
              1)
        << Output(daemon_);
}

// The loss's own recovery program comes to its claim while the one the
// check started recovers: the claim rule leaves the loss to the first.
TEST_F(UnclaimedLossTest, TheOwnEventClaimingWhileTheCheckRecoversLeavesOneOwner) {
    RootFile("hold/claim", "");
    Hold("restore", "SEC");
    LoseNode2();
    ASSERT_TRUE(qdbfixture::Eventually([this] { return Count("restore", "SEC") == 1; }, 30000))
        << MxrLog() << Output(daemon_);
    const int owner = Owner();
    ASSERT_GT(owner, 0);
    EXPECT_EQ(Journaled("CLAIM GATED -M NODE2"), 1);
    std::filesystem::remove(root_ + "/hold/claim");
    const std::string left = "is not started again: process " + std::to_string(owner) + " runs it";
    ASSERT_TRUE(WaitForMxrLog(left)) << MxrLog();
    Release("restore", "SEC");
    ASSERT_TRUE(qdbfixture::Eventually([this] { return Recovered(); }, 30000)) << MxrLog();
    EXPECT_EQ(Count("restore", "SEC"), 1);
    const std::string log = MxrLog();
    EXPECT_EQ(cfgtest::Count(log, "-E comm_down"), 2) << log;
    EXPECT_EQ(cfgtest::Count(log, "is owned by process"), 1) << log;
    EXPECT_EQ(RunAgainUnclaimed("NODE2"), 1) << Output(daemon_);
    EXPECT_EQ(Owner(), 0);
}

// A loss claimed by its own event is never run again while its owner works,
// and a system set down by hand is never recovered unasked: NODE3, lost
// later as a path event records it and claimed by nobody, is the witness
// that the check has passed both bounds (it hands NODE3 out in a pass past
// them).
// A boot: NODE2 down and its loss open on disk only, the segment new. The
// start-up pass hands the loss out, and its recovery program waits at the
// gate before its claim while the check runs pass after pass.
class BootLossTest : public UnclaimedLossTest {
protected:
    void MoreFiles() override {
        UnclaimedLossTest::MoreFiles();
        RootFile("config/systems", "NODE1\x01" "A\x01" "\n" "NODE2\x01" "D\x01" "\n" "NODE3\x01" "A\x01" "\n"
                                   "NODE4\x01" "A\x01" "\n");
        RootFile("config/flg", cfgstore::LossFlagOf("NODE2") + "\n");
        RootFile("hold/claim", "");
    }
};

TEST_F(BootLossTest, ALossFoundOnDiskAtABootIsHandedOutOnceWhileItsClaimIsToCome) {
    ASSERT_TRUE(qdbfixture::Eventually([this] { return Journaled("CLAIM GATED -M NODE2") == 1; }, 30000))
        << MxrLog() << Output(daemon_);
    // No owner in this segment yet is not an owner that ended: the check
    // hands nothing out again (a bounded wait for what must not come).
    EXPECT_FALSE(qdbfixture::Eventually([this] { return cfgtest::Count(MxrLog(), "-E comm_down") > 1; }, 6000))
        << MxrLog();
    std::filesystem::remove(root_ + "/hold/claim");
    ASSERT_TRUE(qdbfixture::Eventually([this] { return Recovered(); }, 30000)) << MxrLog() << Output(daemon_);
    const std::string log = MxrLog();
    EXPECT_EQ(cfgtest::Count(log, "-E comm_down"), 1) << log;
    EXPECT_EQ(cfgtest::Count(log, "is owned by process"), 1) << log;
    EXPECT_EQ(cfgtest::Count(Output(daemon_), "ended unfinished"), 0) << Output(daemon_);
    EXPECT_EQ(Count("restore", "SEC"), 1);
}

TEST_F(UnclaimedLossTest, ALossClaimedByItsEventOrSetDownByHandIsNeverRunByTheCheck) {
    int owner = 0, script = 0;
    OwnerInScript(&owner, &script);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Client([] {
                  // Without paths it is down from the start, no loss.
                  const int up = sys_setstate(nullptr, "NODE4", 'A', "up by hand");
                  const int down = sys_setstate(nullptr, "NODE4", 'D', "set down by hand");
                  qdberrclr();
                  return std::to_string(up) + std::to_string(down);
              }),
              "00");
    EXPECT_EQ(Client([] {
                  AUTO_QDB_LOCK(lk);
                  DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
                  systems* s = db ? systems::find(db, "NODE3") : nullptr;
                  if (s == nullptr) return std::string("no NODE3");
                  s->state = 'D';
                  cfgstore::RecordLoss(db, s, cfgstore::LossStart::ByEvent);
                  return std::string("lost");
              }),
              "lost");
    ASSERT_TRUE(qdbfixture::Eventually([this] { return RunAgainUnclaimed("NODE3") == 1; }, 30000)) << Output(daemon_);
    // NODE3's recovery (nothing of it runs here) ends.
    EXPECT_TRUE(qdbfixture::Eventually([this] { return Recovered("NODE3"); }, 30000)) << MxrLog();
    EXPECT_EQ(RunAgainUnclaimed("NODE2"), 0) << Output(daemon_);
    EXPECT_EQ(RunAgainUnclaimed("NODE4"), 0) << Output(daemon_);
    EXPECT_FALSE(Recovered("NODE4"));
    EXPECT_EQ(Owner(), owner);
    EXPECT_EQ(cfgtest::Count(MxrLog(), "-E comm_down -s1 -m HV:MXR -O" + root_ + "/out/MXR -nNODE2"), 1) << MxrLog();
    Release("restore", "SEC");
    ASSERT_TRUE(qdbfixture::Eventually([this] { return Recovered(); }, 30000)) << MxrLog();
    EXPECT_EQ(Count("restore", "SEC"), 1);
    EXPECT_EQ(RunAgainUnclaimed("NODE2"), 0) << Output(daemon_);
}

// The check's rule on one record, at times given (no waiting): how often
// each of three passes (before the bound, past it, past it again) hands the
// loss out.
TEST_F(RecoveryOwnerTest, TheCheckHandsOutAnAbandonedLossAtOnceAnUnclaimedOneOnceItsBoundHasPassedAndEachOnce) {
    const std::string note = Client([] {
        ProcessIdentity ended, me;
        if (!EndedProcess(&ended) || ProcessIdentity::Self(&me) != 0) return std::string("no identity");
        constexpr unsigned kBoundMs = 60000;
        struct Case {
            bool claimed;  // the loss is the one the owner claimed
            ProcessIdentity owner, action;
            bool since;    // its wait for a claim runs (else: handed out already)
        } cases[] = {
            {true, me, {}, true},         // its owner works: 000
            {true, ended, me, true},      // its owner ended, its script runs: 000
            {true, ended, {}, true},      // abandoned: 100
            {false, {}, {}, true},        // nobody claimed it: 010
            {false, me, {}, true},        // the owner of the loss before works: 000
            {false, ended, {}, true},     // the owner of the loss before ended: 010
            {false, {}, {}, false},       // handed out already: 000
        };
        std::string out;
        AUTO_QDB_LOCK(lk);
        DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
        systems* s = db ? systems::find(db, "NODE2") : nullptr;
        if (s == nullptr) return std::string("no NODE2");
        const std::uint32_t t0 = cfgstore::LossClock();
        for (const Case& c : cases) {
            s->state = 'D';
            s->losses = 2;
            s->recoveryLoss = c.claimed ? 2 : 1;
            s->recoverySince = c.since ? t0 : 0;
            cfgstore::Pack(c.owner, &s->recoveryPid, s->recoveryStart);
            cfgstore::Pack(c.action, &s->actionPid, s->actionStart);
            for (const std::uint32_t at : {t0 + 1, t0 + kBoundMs / 1000, t0 + 10 * kBoundMs / 1000}) {
                int n = 0;
                for (const cfgstore::LossToRun& l : cfgstore::TakeLossesToRun(db, at, kBoundMs))
                    n += l.system == "NODE2";
                out += std::to_string(n);
            }
            out += ',';
        }
        // Nothing left for the daemon's own check.
        s->state = 'A';
        cfgstore::Pack({}, &s->recoveryPid, s->recoveryStart);
        return out;
    });
    EXPECT_EQ(note, "000,000,100,010,000,010,000,");
}

// Beside SEC, the hierarchy HA on HB on HC (typ2: the common scripts,
// which fail on a marker), each the secondary of NODE2's copy: a restore of
// any of the three runs the whole hierarchy. Two retries a second apart.
class FailedRecoveryTest : public RecoveryOwnerTest {
protected:
    std::string TypeTwo() override { return Line("HA", {"HB"}, 'E') + Line("HB", {"HC"}, 'E') + Line("HC", {}, 'E'); }
    void MoreFiles() override {
        RecoveryOwnerTest::MoreFiles();
        RootFile("config/equivalencies", "NODE2\x01SEC2\x01NODE1\x01SEC\x01S\n"
                                         "NODE2\x01HA2\x01NODE1\x01HA\x01S\n"
                                         "NODE2\x01HB2\x01NODE1\x01HB\x01S\n"
                                         "NODE2\x01HC2\x01NODE1\x01HC\x01S\n");
        Tunables("RESTORERETRIES=2\nRESTORERETRYSECS=1\n");
    }
};

// HB's restore script fails every time. The recovery runs it once and once
// a retry, not once for each member of its hierarchy; it ends with the loss
// open, HB OSF, and is not handed out again; the administrator's restore
// once the fault is mended brings the hierarchy in.
TEST_F(FailedRecoveryTest, AScriptThatFailsEveryTimeRunsOncePerTryAndTheLossIsNotHandedOutAgain) {
    Fail("restore", "HB");
    LoseNode2();
    ASSERT_TRUE(qdbfixture::Eventually([this] { return MxrLog().find("qdbrecover -M: result") != std::string::npos; },
                                       60000))
        << MxrLog();
    EXPECT_EQ(Count("restore", "HB"), 1 + 2) << MxrLog();
    EXPECT_EQ(Count("restore", "HC"), 1);
    EXPECT_EQ(Count("restore", "HA"), 0);
    EXPECT_EQ(Count("restore", "SEC"), 1);
    EXPECT_EQ(Client([] { return States({"SEC", "HA", "HB", "HC"}); }), "SEC=ISP,HA=OSU,HB=OSF,HC=ISP");
    EXPECT_FALSE(Recovered());
    EXPECT_EQ(Owner(), 0);
    const std::string log = MxrLog();
    EXPECT_EQ(cfgtest::Count(log, "tried again"), 2) << log;
    EXPECT_EQ(cfgtest::Count(log, "\"HB\" NOT restored after the failure of machine \"NODE2\""), 1) << log;
    EXPECT_EQ(cfgtest::Count(log, "\"HC\" restored after the failure of machine \"NODE2\", but not all"), 1) << log;
    // Several passes of the database's check (every 2 s) hand nothing out
    // (a bounded wait for what must not come).
    EXPECT_FALSE(qdbfixture::Eventually([this] { return cfgtest::Count(MxrLog(), "-E comm_down") > 1; }, 6000))
        << MxrLog();
    EXPECT_EQ(Count("restore", "HB"), 1 + 2);

    std::filesystem::remove(root_ + "/fail/restore.HB");
    EXPECT_EQ(Client([] {
                  const int rc = perfaction(const_cast<char*>("HA"), 0, const_cast<char*>("restore"),
                                            const_cast<char*>(""), KIVRA_ALL, 0);
                  qdberrclr();
                  return std::to_string(rc) + ";" + States({"HA", "HB", "HC"});
              }),
              "0;HA=ISP,HB=ISP,HC=ISP");
    EXPECT_EQ(Count("restore", "HB"), 1 + 2 + 1);
    EXPECT_EQ(Count("restore", "HC"), 1);
}

// HC below both HA and HB, each the secondary of NODE2's copy, and it fails
// every time: each try runs it once, whichever member's restore comes to it.
class SharedFailedRecoveryTest : public FailedRecoveryTest {
protected:
    std::string TypeTwo() override { return Line("HA", {"HC"}, 'E') + Line("HB", {"HC"}, 'E') + Line("HC", {}, 'E'); }
};

TEST_F(SharedFailedRecoveryTest, AFailingMemberOfTwoHierarchiesRunsOncePerTry) {
    Fail("restore", "HC");
    LoseNode2();
    ASSERT_TRUE(WaitForMxrLog("qdbrecover -M: result")) << MxrLog();
    EXPECT_EQ(Count("restore", "HC"), 1 + 2) << MxrLog();
    EXPECT_EQ(Count("restore", "HA"), 0);
    EXPECT_EQ(Count("restore", "HB"), 0);
    EXPECT_EQ(Client([] { return States({"SEC", "HA", "HB", "HC"}); }), "SEC=ISP,HA=OSU,HB=OSU,HC=OSF");
}

}  // namespace
