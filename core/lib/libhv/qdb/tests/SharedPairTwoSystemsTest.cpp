// A SHARED pair on two systems joined by the relay: a1 on NODEA is the
// primary of b1 on NODEB. A change into service never decides from a copy
// it could not read: a partner whose database stays busy makes it wait and
// then fail, and two changes at the same moment never leave both copies in
// service, and a switch-over whose remote remove went unanswered leaves the
// pair where it was, the given-up remove never run later. A stop that sets
// a resource OSF tells its COMMON partner after
// the lock is let go, within the stop's bound, even when that partner's
// daemon does not answer.
#include "LockHolder.h"
#include "OwnerScripts.h"
#include "TwoSystemsFixture.h"
#include "application.h"
#include "equivalency.h"
#include "hvresource.h"
#include "network.h"
#include "AutoQdbLock.h"
#include "qdberr.h"
#include "qdbkivra.h"
#include "resource_type.h"
#include "systems.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

class SharedPair : public qdbfixture::TwoSystemsFixture {
protected:
    // On each system: the other one, an application, a type and one instance
    // (tagA on NODEA, tagB on NODEB), joined by an equivalency of the kind.
    void PreparePair(const char* tagA, const char* tagB, int kind) {
        auto setUp = [](const char* other, const char* tag) {
            std::string out = Result(sys_create(nullptr, other));
            out += Result(sys_setstate(nullptr, other, 'A', "peer"));
            out += Result(app_create(nullptr, "app1"));
            out += Result(typ_create(nullptr, "app1", "typ1"));
            return out + Result(ins_create(nullptr, "app1", "typ1", 's', tag, (std::string("id-") + tag).c_str(), ""));
        };
        ASSERT_EQ(ClientOfA([&] { return setUp("NODEB", tagA); }), "0/00/00/00/00/0");
        ASSERT_EQ(ClientOfB([&] { return setUp("NODEA", tagB); }), "0/00/00/00/00/0");
        ASSERT_EQ(ClientOfA([&] { return Result(eqv_create(nullptr, "NODEA", tagA, "NODEB", tagB, kind)); }), "0/0");
    }
    void Prepare() { PreparePair("a1", "b1", SHARED); }
    // A client of s whose waits (for a partner, for replies) are shortened.
    static std::string QuickClientOf(const qdbfixture::System& s, const std::function<std::string()>& body) {
        return qdbfixture::ClientNote(
            [&s] {
                s.Enter();
                ::setenv("HV_TEST_TIME_SCALE", "0.2", 1);
            },
            body);
    }
    // NODEA's database records a path to NODEB ALIVE (as its manager would
    // on a heartbeat; the relay has none to report): NODEB's silence is no
    // loss of NODEB. "1" once it holds.
    std::string PathToBAliveOnA() {
        return ClientOfA([] {
            std::string path = "NODEB\x01" "relay\x01" "l\x01" "0\x01" "1\x01" "1\x01" "1\x01" "2\n";
            {
                AUTO_QDB_LOCK(lk);
                if (lk.lock(-1) != 0 || network::createmany(0, "NODEA", path.data(), 0) != 0) return std::string("not made");
            }
            return std::to_string(network::are_any_alive("NODEB"));
        });
    }
    // Writes s's action script for app1's type.
    static void WriteActionScript(const qdbfixture::System& s, const std::string& action, const std::string& text) {
        namespace fs = std::filesystem;
        const fs::path path = fs::path(s.root) / "subsys/app1/actions" / (action + ".ksh");
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        fs::permissions(path, fs::perms::owner_all);
    }
    // A script's first lines: the journal J it writes to and the hold file H
    // it may wait on.
    static std::string ScriptHead(const std::string& journal, const std::string& hold) {
        return "#!/bin/sh\nJ='" + journal + "' H='" + hold + "'\n";
    }
    // A restore of h2 on the calling client's system: its result and h2's state.
    static std::string RestoreH2() {
        const int rc = perfaction(const_cast<char*>("h2"), 0, const_cast<char*>("restore"), const_cast<char*>(""),
                                  KIVRA_ALL, 0);
        return Result(rc) + ";" + ownertest::StatesAndInits({"h2"});
    }
    struct HolderRun {
        bool started = false;  // NODEB's restore script began
        std::string onA, onB;  // each restore's result and h2's state
    };
    // Writes the action scripts (NODEB's and NODEA's restore bodies as given
    // after the head, each remove a journal line), makes the hold file, starts
    // NODEB's restore of h2 and, once its script has begun, NODEA's; whileHeld
    // runs after that, before the hold file goes.
    HolderRun RestoreOnAWhileBHolds(const std::string& journal, const std::string& hold, const std::string& bRestore,
                                    const std::string& aRestore, const std::function<void()>& whileHeld = {}) {
        const std::string head = ScriptHead(journal, hold);
        WriteActionScript(b_, "restore", head + bRestore);
        WriteActionScript(a_, "restore", head + aRestore);
        WriteActionScript(a_, "remove", head + "echo A remove >> \"$J\"\n");
        WriteActionScript(b_, "remove", head + "echo B remove >> \"$J\"\n");
        std::ofstream(hold) << "";
        HolderRun run;
        std::thread holder([&] { run.onB = ClientOfB(RestoreH2); });
        run.started = Eventually([&] { return cfgtest::ReadFile(journal).find("B restore-start") != std::string::npos; });
        if (run.started) run.onA = ClientOfA(RestoreH2);
        if (whileHeld) whileHeld();
        std::filesystem::remove(hold);
        holder.join();
        return run;
    }
    std::string BothStates() {
        return ClientOfA([] { return ownertest::StatesAndInits({"a1"}); }) + "," +
               ClientOfB([] { return ownertest::StatesAndInits({"b1"}); });
    }
    static bool InService(const std::string& states, const char* tag) {
        return states.find(std::string(tag) + "=ISP") != std::string::npos;
    }
    // ins_setstate's result, error number and whether its text names the
    // partner as not told.
    static std::string SetState(const char* tag, int st) {
        const int rc = ins_setstate(nullptr, tag, st, "by the test");
        const bool untold = Qdb_errbuf != nullptr && std::strstr(Qdb_errbuf, "cannot be told") != nullptr;
        return Result(rc) + (untold ? " untold" : "");
    }
};

// While a client holds NODEB's lock, NODEA's change of a1 into service (and
// a restore's check before its script) waits and then fails with error 11,
// a1 left out of service and no script run; once the lock is let go either
// side's change is decided from the other's real state.
TEST_F(SharedPair, APeerWhoseLockIsHeldMakesTheChangeWaitThenFailAndNeverBothInService) {
    Prepare();
    std::filesystem::create_directories(a_.root + "/subsys/app1/actions");
    const std::string script = a_.root + "/subsys/app1/actions/restore.ksh";
    std::ofstream(script) << ownertest::ActionScript(dirA_.Path(), "NODEA", "restore");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    {
        b_.Enter();
        stoptest::LockHolder holder;
        ASSERT_TRUE(holder.Holds());
        EXPECT_EQ(QuickClientOf(a_, [] { return SetState("a1", 'p'); }), "-1/11 untold");
        EXPECT_EQ(QuickClientOf(a_, [] {
                      const int rc = perfaction(const_cast<char*>("a1"), 0, const_cast<char*>("restore"),
                                                const_cast<char*>("-R"), KIVRA_ALL, 0);
                      return Result(rc) + ";" + ownertest::StatesAndInits({"a1"});
                  }),
                  "-1/11;a1=OSU/INIT_OSU");
        EXPECT_EQ(holder.LetGo(), 0);
    }
    EXPECT_EQ(cfgtest::ReadFile(dirA_.Path() + "/journal"), "");
    // The lock let go: B comes in, and A is refused by B's real state.
    EXPECT_EQ(ClientOfB([] { return SetState("b1", 'p'); }), "0/0");
    EXPECT_EQ(ClientOfA([] { return SetState("a1", 'p'); }), "-1/5");
    EXPECT_EQ(BothStates(), "a1=OSU/INIT_OSU,b1=ISP/INIT_OSU");
}

// NODEB answers busy and then falls silent (its daemon stopped), with no
// path between them ALIVE: silence after a busy answer is no proof that
// NODEB went away, so NODEA's change still fails at the end of its wait
// instead of deciding from its old copy, however little of the wait was left
// for the last read.
TEST_F(SharedPair, APartnerThatAnsweredBusyAndThenFallsSilentStillCannotBeTold) {
    Prepare();
    b_.Enter();
    stoptest::LockHolder holder;
    ASSERT_TRUE(holder.Holds());
    const pid_t change = stoptest::Fork([this] {
        a_.Enter();
        ::setenv("HV_TEST_TIME_SCALE", "0.2", 1);
        qdbfixture::StartClient();
        if (ins_setstate(nullptr, "a1", 'p', "by the test") == 0) return 0;
        return Qdb_errno == QDB_RETRY ? 11 : 1;
    });
    const pid_t partner = daemons_["NODEB"];
    const bool askedOnce = WaitForLine(partner, "answered busy");
    ::kill(partner, SIGSTOP);
    int status = 0;
    const bool ended = cfgtest::ReapOrKill(change, &status, 120000);
    ::kill(partner, SIGCONT);
    ASSERT_TRUE(askedOnce && ended) << Logs();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 11) << "status " << status << "\n" << Logs();
    EXPECT_EQ(holder.LetGo(), 0);
    EXPECT_EQ(ClientOfA([] { return ownertest::StatesAndInits({"a1"}); }), "a1=OSU/INIT_OSU");
}

// Both systems set their copy into service at the same moment, again and
// again: at most one of them ends in service each time. Each change loads
// the other's copy under its own lock; the two answer each other busy, let
// their locks go and try again.
TEST_F(SharedPair, BothSidesSettingInServiceAtOnceNeverEndBothInService) {
    Prepare();
    for (int round = 0; round < 4; ++round) {
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        auto racer = [&](const qdbfixture::System& s, const char* tag) {
            return stoptest::Fork([&s, tag, &go] {
                ::close(go[1]);
                s.Enter();
                qdbfixture::StartClient();
                char c;
                if (::read(go[0], &c, 1) != 0) return 2;  // the pipe's close starts both at once
                return ins_setstate(nullptr, tag, 'p', "race") == 0 ? 0 : 1;
            });
        };
        const pid_t onA = racer(a_, "a1");
        const pid_t onB = racer(b_, "b1");
        ::close(go[0]);
        ::close(go[1]);
        int statusA = 0, statusB = 0;
        ASSERT_TRUE(cfgtest::ReapOrKill(onA, &statusA, 120000));
        ASSERT_TRUE(cfgtest::ReapOrKill(onB, &statusB, 120000));
        const std::string states = BothStates();
        EXPECT_FALSE(InService(states, "a1") && InService(states, "b1")) << "round " << round << ": " << states;
        // What a change reported is what its copy holds.
        EXPECT_EQ(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0, InService(states, "a1")) << states;
        EXPECT_EQ(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0, InService(states, "b1")) << states;
        ASSERT_EQ(ClientOfA([] { return SetState("a1", 'u'); }) + ClientOfB([] { return SetState("b1", 'u'); }),
                  "0/00/0");
    }
}

// c1 on NODEA has a COMMON partner cb on NODEB whose daemon is stopped
// (SIGSTOP): a stop of c1's restore still ends within its bound, c1 recorded
// OSF here, and the partner not told is said in the event log.
TEST_F(SharedPair, AStopOfARestoreWhoseCommonPartnersDaemonIsStoppedEndsWithinItsBound) {
    ASSERT_NO_FATAL_FAILURE(PreparePair("c1", "cb", COMMON));
    std::filesystem::create_directories(a_.root + "/subsys/app1/actions");
    const std::string started = dirA_.Path() + "/started.c1";
    const std::string script = a_.root + "/subsys/app1/actions/restore.ksh";
    std::ofstream(script) << "#!/bin/sh\n: > '" << started << "'\nsleep 100\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    const pid_t restore = Start(a_, HV_QDBRECOVER_BIN, {"qdbrecover", "-A", "restore", "c1"});
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(started); }, 30000)) << Logs();
    const pid_t partner = daemons_["NODEB"];
    ASSERT_EQ(::kill(partner, SIGSTOP), 0);
    ASSERT_EQ(::kill(restore, SIGTERM), 0);
    // The script ends at once on SIGTERM: the stop is bounded by the
    // partner's answer (5 s), far below REMOTETIMEOUT.
    int status = 0;
    const bool ended = Eventually([&] { return ::waitpid(restore, &status, WNOHANG) == restore; }, 20000);
    ::kill(partner, SIGCONT);
    ASSERT_TRUE(ended) << Logs();
    started_.erase(std::find(started_.begin(), started_.end(), restore));
    EXPECT_EQ(ClientOfA([] { return ownertest::StatesAndInits({"c1"}); }), "c1=OSF/INIT_OSU");
    const std::string events = cfgtest::ReadFile(a_.dir + "/log/eventlog");
    const std::size_t at = events.find("the COMMON state copy for machine \"NODEB\" was not taken within 5000 ms");
    ASSERT_NE(at, std::string::npos) << events;
    // Its reason is said as text, not as another report inside the line.
    const std::string line = events.substr(at, events.find('\n', at) - at);
    EXPECT_EQ(line.find("(No. "), std::string::npos) << line;
    EXPECT_NE(line.find("no answer from system \"NODEB\""), std::string::npos) << line;
}

// h2 in service on NODEB; NODEA's restore of h2 asks NODEB to remove its
// copy while NODEB's daemon is stopped past NODEA's REMOTETIMEOUT, a path
// between them ALIVE. NODEA's restore gives up and is refused (the remove
// was not done, as far as it knows), and when NODEB's daemon goes on, its
// worker finds the remove given up and does not run it: h2 stays in service on NODEB alone.
TEST_F(SharedPair, ARemoteRemoveGivenUpDuringASwitchOverIsNeverRunLater) {
    ASSERT_NO_FATAL_FAILURE(PreparePair("h2", "h2", SHARED));
    const std::string shared = dirA_.Path();
    for (const qdbfixture::System* s : {&a_, &b_})
        for (const char* action : {"restore", "remove"})
            WriteActionScript(*s, action, ownertest::ActionScript(shared, s->name, action));
    ASSERT_EQ(PathToBAliveOnA(), "1");
    ASSERT_EQ(ClientOfB(RestoreH2), "0/0;h2=ISP/INIT_OSU");
    const std::string before = cfgtest::ReadFile(shared + "/journal");
    ASSERT_EQ(before, "NODEB restore -t h2 -i id-h2\n");

    std::ofstream(a_.root + "/etc/Holdervane", std::ios::app) << "REMOTETIMEOUT=3\n";
    const pid_t daemonB = daemons_["NODEB"];
    ASSERT_EQ(::kill(daemonB, SIGSTOP), 0);
    const std::string switched = QuickClientOf(a_, RestoreH2);
    ::kill(daemonB, SIGCONT);
    EXPECT_EQ(switched.substr(0, 5), "-1/9;") << switched;
    // NODEB's daemon takes the queued remove now: its worker asks NODEA's
    // restore, which has given up, and runs nothing.
    const std::string eventsB = b_.dir + "/log/eventlog";
    EXPECT_TRUE(Eventually([&] {
        return cfgtest::ReadFile(eventsB).find("remote remove request \"NODEA|h2\" not run") != std::string::npos;
    }, 60000)) << Logs();
    EXPECT_NE(Out(daemonB).find("qdb: request @&NODEA|h2\n"), std::string::npos) << Out(daemonB);
    EXPECT_EQ(ClientOfB([] { return ownertest::StatesAndInits({"h2"}); }), "h2=ISP/INIT_OSU");
    EXPECT_EQ(ClientOfA([] { return ownertest::StatesAndInits({"h2"}); }), "h2=OSU/INIT_OSU");
    EXPECT_EQ(cfgtest::ReadFile(shared + "/journal"), before);
    // No answer while a path is ALIVE is no lost communication.
    const std::string eventsA = cfgtest::ReadFile(a_.dir + "/log/eventlog");
    EXPECT_EQ(eventsA.find("lost communication"), std::string::npos) << eventsA;
    // With NODEB's daemon answering again, the same switch-over goes through
    // (given the usual time to answer: a busy machine may take seconds).
    std::ofstream(a_.root + "/etc/Holdervane", std::ios::app) << "REMOTETIMEOUT=120\n";
    EXPECT_EQ(ClientOfA(RestoreH2), "0/0;h2=ISP/INIT_OSU");
    EXPECT_EQ(ClientOfB([] { return ownertest::StatesAndInits({"h2"}); }), "h2=OSU/INIT_OSU");
}

// NODEA's restore of h2 while NODEB's restore of h2 runs (its script slow,
// trapping SIGTERM, with a child that cleans up after the script has
// gone): NODEB's copy is not in service yet, but the remote remove there
// does not call it out before the restore has ended. It waits for the
// holder, takes it over past RESRVTIMEOUT and stops that restore whole;
// only then does NODEA's script start, and h2 ends in service on NODEA alone.
TEST_F(SharedPair, ARemoteRemoveWaitsForTheRestoreRunningThereAndTheRunsNeverOverlap) {
    ASSERT_NO_FATAL_FAILURE(PreparePair("h2", "h2", SHARED));
    const std::string shared = dirA_.Path();
    const std::string journal = shared + "/journal", hold = shared + "/hold";
    std::ofstream(b_.root + "/etc/Holdervane", std::ios::app) << "RESRVTIMEOUT=4\n";
    const auto [started, onA, onB] = RestoreOnAWhileBHolds(
        journal, hold,
        "echo B restore-start >> \"$J\"\n"
        "(trap \"sleep 1; echo B child-end >> '$J'; exit 1\" TERM; k=0; while [ $k -lt 600 ]; do sleep 0.1; k=$((k+1)); done) &\n"
        "trap \"echo B restore-stopped >> '$J'; exit 143\" TERM\n"
        "i=0; while [ -e \"$H\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
        "echo B restore-end >> \"$J\"\n",
        "echo A restore-start >> \"$J\"; echo A restore-end >> \"$J\"\n");
    ASSERT_TRUE(started) << Logs();
    EXPECT_EQ(onA, "0/0;h2=ISP/INIT_OSU") << Logs();
    EXPECT_NE(onB.substr(0, 2), "0/") << onB;
    EXPECT_EQ(ClientOfB([] { return ownertest::StatesAndInits({"h2"}); }).substr(0, 7), "h2=OSU/");
    // NODEB's run, each of its processes, ended before NODEA's began.
    const std::string j = cfgtest::ReadFile(journal);
    const std::size_t aStart = j.find("A restore-start");
    ASSERT_NE(aStart, std::string::npos) << j;
    for (const char* bLine : {"B restore-stopped", "B child-end"}) {
        const std::size_t at = j.find(bLine);
        EXPECT_TRUE(at != std::string::npos && at < aStart) << bLine << " in:\n" << j;
    }
    EXPECT_EQ(j.find("B restore-end"), std::string::npos) << j;
}

// The same, but NODEA gives up its remote remove (REMOTETIMEOUT) before
// NODEB's worker has waited out the holder (RESRVTIMEOUT): the worker asks
// NODEA before it takes anything over, and NODEB's restore is neither
// stopped nor followed by a remove. h2 ends in service on NODEB alone.
TEST_F(SharedPair, ARemoteRemoveGivenUpBeforeTheHolderIsWaitedOutStopsNothingThere) {
    ASSERT_NO_FATAL_FAILURE(PreparePair("h2", "h2", SHARED));
    const std::string shared = dirA_.Path();
    const std::string journal = shared + "/journal", hold = shared + "/hold";
    ASSERT_EQ(PathToBAliveOnA(), "1");
    std::ofstream(a_.root + "/etc/Holdervane", std::ios::app) << "REMOTETIMEOUT=4\n";
    std::ofstream(b_.root + "/etc/Holdervane", std::ios::app) << "RESRVTIMEOUT=12\n";
    bool asked = false;
    const auto [started, onA, onB] = RestoreOnAWhileBHolds(
        journal, hold,
        "echo B restore-start >> \"$J\"\n"
        "trap \"echo B restore-stopped >> '$J'; exit 143\" TERM\n"
        "i=0; while [ -e \"$H\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
        "echo B restore-end >> \"$J\"\n",
        "echo A restore-start >> \"$J\"\n", [&] {
            // NODEB's worker reaches the end of its wait and asks NODEA; on a
            // busy machine the request may reach NODEB after NODEA gave up,
            // and is then refused before the wait.
            asked = Eventually([&] {
                const std::string events = cfgtest::ReadFile(b_.dir + "/log/eventlog");
                return events.find("remote remove request not carried on") != std::string::npos ||
                       events.find("remote remove request \"NODEA|h2\" not run") != std::string::npos;
            });
        });
    ASSERT_TRUE(started) << Logs();
    EXPECT_TRUE(asked) << Logs();
    EXPECT_NE(onA.substr(0, 2), "0/") << onA;
    EXPECT_EQ(onB, "0/0;h2=ISP/INIT_OSU") << Logs();
    EXPECT_EQ(ClientOfA([] { return ownertest::StatesAndInits({"h2"}); }).substr(0, 7), "h2=OSU/");
    const std::string j = cfgtest::ReadFile(journal);
    EXPECT_NE(j.find("B restore-end"), std::string::npos) << j;
    for (const char* none : {"B restore-stopped", "B remove", "A restore-start"})
        EXPECT_EQ(j.find(none), std::string::npos) << none << " in:\n" << j;
}

}  // namespace
