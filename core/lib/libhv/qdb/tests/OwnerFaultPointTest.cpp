// The owner of a lost system's recovery, faulted at each step of its work:
// claimed, its script spawned (held), recorded, running, ended, its outcome
// recorded, about to end the recovery. At each step it is killed (SIGKILL),
// stopped (SIGTERM), or stalled (SIGSTOP) and taken over by an operator's
// restore past the reservation time-out, then let go on. Whatever happens,
// SEC's restore scripts never run two at once (a script that traps SIGTERM
// and cleans up slowly still counts until its clean-up ends), the loss is
// recovered and only once, nothing is left reserved or claimed, and nothing
// is left running.
#include "ActionFixture.h"
#include "AutoQdbLock.h"
#include "DbMgr.h"
#include "dependency.h"
#include "RecoveryOwner.h"
#include "flg.h"
#include "network.h"
#include "systems.h"
#include "platform/ProcessGroupStop.h"
#include "platform/TestTimeScale.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace actiontest;

// A step of the owner: a pause place in its code, or the script itself
// (kScriptRunning: the first script waits on its hold file meanwhile).
constexpr const char* kScriptRunning = "script-running";

struct FaultPoint {
    const char* step;
    int signal;           // SIGSTOP: stalled, taken over, then continued; 0: taken over while it runs on
    bool inStep = false;  // the script's work runs in a "timeout" step (a group of its own) it leaves behind
};

std::string Name(const FaultPoint& f) {
    std::string out;
    for (const char* p = f.step; *p; ++p)
        if (*p != '-') out += p == f.step || p[-1] == '-' ? static_cast<char>(std::toupper(*p)) : *p;
    out += f.signal == SIGKILL ? "Killed" : f.signal == SIGTERM ? "Stopped" : f.signal == 0 ? "LiveTakenOver" : "TakenOver";
    return out + (f.inStep ? "InStep" : "");
}

std::vector<FaultPoint> AllFaultPoints() {
    std::vector<FaultPoint> out;
    for (const char* step : {"recovery-claimed", "action-spawned", "action-recorded", kScriptRunning, "action-ended",
                             "outcome-recorded", "recovery-ending"})
        for (const int sig : {SIGKILL, SIGTERM, SIGSTOP}) out.push_back({step, sig});
    // A live, slow holder taken over while its script runs: it is fenced
    // before its script is stopped, so it starts nothing after.
    out.push_back({kScriptRunning, 0});
    // The work outlives the script's first process, in a group of its own:
    // it counts as the running script until it ends, and a stop reaches it.
    for (const int sig : {SIGKILL, SIGTERM, SIGSTOP, 0}) out.push_back({kScriptRunning, sig, true});
    return out;
}

// SEC is the secondary of SEC2 on NODE2: NODE2's loss has SEC restored here.
class OwnerFaultPoint : public ActionTest, public ::testing::WithParamInterface<FaultPoint> {
protected:
    std::string TypeOne() override { return Line("SEC", {}, 'E'); }
    std::string TypeTwo() override { return ""; }
    void MoreFiles() override {
        ActionTest::MoreFiles();
        // No global scripts: SEC's restore is the owner's one script.
        std::filesystem::remove_all(root_ + "/subsys/actions");
        for (const char* when : {"pre", "post"})
            for (const char* a : {"restore", "remove", "delete"})
                std::filesystem::remove(root_ + "/subsys/app1/actions/" + when + a + ".ksh");
        RootFile("config/equivalencies", "NODE2\x01SEC2\x01NODE1\x01SEC\x01S\n");
        RootFile("config/networks", "NODE2\x01" "TCPIP:1501\x01" "l\x01" "0\x01" "1\x01" "1\x01" "1\x01" "2\n");
        // The restore script journals "start|end <tag> <pid> <time>", keeps
        // its pid, and on SIGTERM cleans up for a second before its end.
        const std::string script = "subsys/app1/resources/typ1/actions/restore.ksh";
        const std::string tagLine = "tag=''; for a in \"$@\"; do [ \"$prev\" = -t ] && tag=$a; prev=$a; done\n";
        const std::string head = "#!/bin/sh\nr='" + root_ + "'\necho $$ >> \"$r/pids\"\n";
        if (GetParam().inStep) {
            RootFile(script, head + tagLine + "timeout 60 \"$r/step\" \"$tag\" &\nexit 0\n");
            std::filesystem::permissions(root_ + "/" + script, std::filesystem::perms::owner_all);
        }
        RootFile(GetParam().inStep ? "step" : script,
                         head + (GetParam().inStep ? std::string("tag=$1\n") : tagLine) +
                         "stamp() { echo \"$1 $tag $$ $(date +%s.%N)\" >> \"$r/journal\"; }\n"
                         "trap 'trap \"\" TERM; sleep 1; stamp end; exit 1' TERM\n"
                         "stamp start\n"
                         "if [ -e \"$r/hold/restore.$tag\" ] && mkdir \"$r/held.once\" 2>/dev/null; then\n"
                         "  n=0; while [ -e \"$r/hold/restore.$tag\" ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n"
                         "fi\n"
                         "stamp end\n"
                         "exit 0\n");
        std::filesystem::permissions(root_ + "/" + (GetParam().inStep ? "step" : script),
                                     std::filesystem::perms::owner_all);
        // The first recovery program of a lost system (the loss's owner)
        // pauses at the step named in <root>/pause.at; those after it run
        // through.
        const std::string gate = root_ + "/bin/qdbrecover";
        std::filesystem::remove(gate);
        RootFile("bin/qdbrecover", "#!/bin/sh\n"
                                   "r='" + root_ + "'\n"
                                   "case \" $* \" in *\" -M \"*) first=yes;; *) first=no;; esac\n"
                                   "if [ $first = yes ] && mkdir \"$r/first.owner\" 2>/dev/null; then\n"
                                   "  HV_PAUSE_AT=$(cat \"$r/pause.at\"); HV_PAUSE_FILE=\"$r/paused\"; export HV_PAUSE_AT HV_PAUSE_FILE\n"
                                   "fi\n"
                                   "exec '" HV_QDBRECOVER_BIN "' \"$@\"\n");
        std::filesystem::permissions(gate, std::filesystem::perms::owner_all);
    }
    void TearDown() override {
        std::filesystem::remove_all(root_ + "/hold");
        std::filesystem::remove(root_ + "/paused");
        for (const pid_t pid : ScriptPids()) ::kill(pid, SIGKILL);
        ActionTest::TearDown();
    }

    // "<recorded owner pid>,<live owner pid>,<instances reserved>,<marked>".
    std::string Record() {
        return Client([] {
            AUTO_QDB_LOCK(lk);
            DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
            const systems* s = db ? systems::find(db, "NODE2") : nullptr;
            if (s == nullptr) return std::string("no NODE2");
            int reserved = 0;
            for (hvresource* r : cfgstore::AllInstances(db)) reserved += r->resrvpid != 0;
            const bool marked = flg_test(nullptr, cfgstore::RecoveredMarkOf("NODE2").c_str(), 0) == 0;
            qdberrclr();
            return std::to_string(s->recoveryPid) + "," + std::to_string(cfgstore::RecoveryOwner(s).pid) + "," +
                   std::to_string(reserved) + "," + (marked ? "marked" : "open");
        });
    }
    int Owner() { return std::atoi(Record().c_str()); }
    std::vector<pid_t> ScriptPids() {
        std::vector<pid_t> out;
        std::ifstream in(root_ + "/pids");
        for (pid_t p; in >> p;) out.push_back(p);
        return out;
    }
    static bool Gone(pid_t pid) { return !portlib::platform::ProcessesLeft(pid); }
    // The journal's start and end lines of SEC, checked for an overlap; the
    // number of scripts started.
    int Starts(std::string* overlap) {
        int open = 0, starts = 0;
        for (const std::string& l : JournalLines()) {
            std::istringstream in(l);
            std::string what, tag;
            in >> what >> tag;
            if (what == "start") {
                ++starts;
                if (open++ > 0) *overlap += l + "\n";
            } else if (what == "end") {
                --open;
            }
        }
        return starts;
    }
};

TEST_P(OwnerFaultPoint, OneScriptAtATimeTheLossRecoveredOnceNothingLeft) {
    const FaultPoint f = GetParam();
    const bool inScript = std::string(f.step) == kScriptRunning;
    RootFile("pause.at", inScript ? "nowhere" : f.step);
    if (inScript) Hold("restore", "SEC");
    LoseNode2();
    // The owner is at its step: its script has started, or it waits there.
    const std::string at = inScript ? root_ + "/journal" : root_ + "/paused";
    ASSERT_TRUE(qdbfixture::Eventually([&at] { return std::filesystem::exists(at); }, 30000)) << MxrLog();
    const pid_t owner = Owner();
    ASSERT_GT(owner, 0) << Record() << MxrLog();

    if (f.signal != 0) {
        ASSERT_EQ(::kill(owner, f.signal), 0);
    }
    if (f.signal == SIGSTOP || f.signal == 0) {
        // An operator's restore of SEC waits for the stalled owner's
        // reservation time-out (600 s, 3 s at this time scale), then takes
        // it over, its running script stopped first.
        ::setenv(portlib::platform::kTestTimeScaleVar, "0.005", 1);
        const pid_t taker = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-A", "restore", "SEC"});
        ::unsetenv(portlib::platform::kTestTimeScaleVar);
        Ended(taker);
        // Every process that reserves leads its own group: none is named
        // group 0, in a pid namespace either.
        EXPECT_EQ((Out(taker) + Err(taker)).find("process group 0"), std::string::npos) << Out(taker) << Err(taker);
        EXPECT_EQ(MxrLog().find("cannot stop"), std::string::npos) << MxrLog();
        if (f.signal == SIGSTOP) {
            ASSERT_EQ(::kill(owner, SIGCONT), 0);
        }
    } else {
        ASSERT_TRUE(qdbfixture::Eventually([owner] { return Gone(owner); }, 30000)) << MxrLog();
    }
    std::filesystem::remove(root_ + "/paused");
    Release("restore", "SEC");

    ASSERT_TRUE(qdbfixture::Eventually([this] { return Record() == "0,0,0,marked"; }, 60000))
        << Record() << "\n" << MxrLog();
    ASSERT_TRUE(qdbfixture::Eventually([owner] { return Gone(owner); }, 30000)) << MxrLog();
    std::string overlap;
    const int starts = Starts(&overlap);
    EXPECT_EQ(overlap, "") << cfgtest::ReadFile(root_ + "/journal") << MxrLog();
    EXPECT_GE(starts, 1);
    EXPECT_LE(starts, 2) << cfgtest::ReadFile(root_ + "/journal");
    EXPECT_EQ(Client([] { return States({"SEC"}); }), "SEC=ISP") << MxrLog();
    EXPECT_EQ(MxrLog().find("process group 0"), std::string::npos) << MxrLog();
    for (const pid_t pid : ScriptPids()) EXPECT_TRUE(qdbfixture::Eventually([pid] { return Gone(pid); }, 20000)) << pid;
    // Recovered once: a later start finds nothing to do.
    const pid_t late = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-M", "NODE2"});
    EXPECT_EQ(Ended(late), 0);
    EXPECT_NE((Out(late) + Err(late)).find("its loss is recovered already"), std::string::npos) << Out(late) << Err(late);
    EXPECT_EQ(Starts(&overlap), starts);
}

INSTANTIATE_TEST_SUITE_P(Steps, OwnerFaultPoint, ::testing::ValuesIn(AllFaultPoints()),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
