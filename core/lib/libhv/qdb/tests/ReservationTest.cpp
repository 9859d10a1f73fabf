// Reservations on one system: the scope of a reservation, clearing by
// process, and between processes: another one waits while the holder runs
// and takes over after the time-out (each round a take-over, the fifth
// time-out a failure), finds free what a holder that has ended left, and
// does not take a later process with the holder's pid for the holder; a
// restore waits for the first restorer's script even when the restorer is
// gone; a holder's own script acts in its scope without waiting.
#include "ActionFixture.h"
#include "Reservations.h"
#include "StalledHolders.h"
#include "dependency.h"
#include "qdbkivra.h"
#include "platform/ProcessGroupStop.h"
#include "platform/ProcessIdentity.h"
#include "platform/TestTimeScale.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace hierarchytest;

// "tag,tag" of the reserved local instances in walk order, "-" for none.
std::string Reserved() {
    AUTO_QDB_LOCK(lk);
    std::string out;
    for (hvresource* r : cfgstore::AllInstances(lk.getDbMgr(nullptr, -1, 1000, 0)))
        if (r->get_resrvpid() != 0) {
            if (!out.empty()) out += ',';
            out += r->tag();
        }
    return out.empty() ? "-" : out;
}

// Stands in for the long pause between rounds: nothing the test holds
// changes meanwhile, so counting it is enough.
int g_pauses = 0;
void CountedPause(unsigned) { ++g_pauses; }

// In a child: reserves and notes "rc/code,pauses,reserved"; the streams
// come back too.
cfgtest::ChildResult Reserve(const char* stops, qdbresrv_t type, bool countPauses) {
    return cfgtest::RunChild([=] {
        qdbfixture::StartClient();
        cfgstore::ReservationHooks hooks{};
        if (countPauses) hooks.pause = &CountedPause;
        cfgstore::SetReservationHooks(hooks);
        const int rc = hvresource::reserve_resources(stops, type);
        const std::string code = std::to_string(Qdb_errno);
        qdberrclr();
        cfgtest::Note(std::to_string(rc) + "/" + code + "," + std::to_string(g_pauses) + "," + Reserved());
        return 0;
    });
}

// A process that reserves and keeps its reservations until it ends (as a
// killed one would: nothing cleared).
class Holder {
public:
    // asJob: it leads a group of its own already, as a shell's job does.
    Holder(const char* stops, qdbresrv_t type, bool asJob = false) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(gate_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(gate_[1]);
            ::close(ready[0]);
            if (asJob) ::setpgid(0, 0);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            qdbfixture::StartClient();
            char c = hvresource::reserve_resources(stops, type) == 0 ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(gate_[0], &c, 1);
            ::_exit(0);
        }
        ::close(gate_[0]);
        ::close(ready[1]);
        char c = 0;
        (void)!::read(ready[0], &c, 1);
        ::close(ready[0]);
        reserved_ = c == 'y';
    }
    ~Holder() { End(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    void End() {
        if (pid_ <= 0) return;
        ::close(gate_[1]);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    bool Reserved() const { return reserved_; }
    pid_t Pid() const { return pid_; }

private:
    int gate_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool reserved_ = false;
};

// typ1: R on M1 and M2, M1 on L, X on M1, and P alone; typ2: M2 on L, L.
class Reservations : public HierarchyTest {
protected:
    std::string TypeOne() override { return Line("R", {"M1", "M2"}) + Line("M1", {"L"}) + Line("X", {"M1"}) + Line("P"); }
    std::string TypeTwo() override { return Line("M2", {"L"}) + Line("L"); }
    void MoreFiles() override { Tunables("INITTIMEOUT=20\n"); }
};

TEST_F(Reservations, TheScopeOfStopTagsAndCodes) {
    const std::string note = Client([] {
        struct Case {
            const char* stops;
            qdbresrv_t type;
        };
        std::string out;
        for (Case c : {Case{nullptr, 'M'}, Case{"M1", 'M'}, Case{"M1", 'R'}, Case{"M1", 'S'}, Case{"M1", 'D'},
                       Case{"M1\x01P", 'F'}, Case{"L", 'R'}, Case{"", '0'}, Case{"nosuch", 'M'}, Case{"", 'Z'}}) {
            const std::string rc = qdbfixture::ResultAndErrno(hvresource::reserve_resources(c.stops, c.type));
            out += rc + ":" + Reserved() + "\n";
            hvresource::clear_reservations(::getpid());
        }
        // The same process again changes nothing; the status names the holder.
        hvresource::reserve_resources("P", 'S');
        out += qdbfixture::ResultAndErrno(hvresource::reserve_resources("P", 'S'));
        out += ":" + Reserved() + ";";
        AUTO_QDB_LOCK(lk);
        DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
        char buf[200] = "";
        const int reservedStatus = hvresource::findres(db, "P", nullptr)->reserve_status(buf);
        const int freeStatus = hvresource::findres(db, "R", nullptr)->reserve_status(buf + 100);
        std::string status = buf;
        for (const auto& [value, name] : {std::pair{static_cast<int>(::getpid()), "PID"}, std::pair{static_cast<int>(::getpgid(0)), "GROUP"}})
            status.replace(status.find(std::to_string(value)), std::to_string(value).size(), name);
        out += std::to_string(reservedStatus) + std::to_string(freeStatus) + ":" + status + ";" + hvresource::convresrv('Q');
        return out;
    });
    EXPECT_EQ(note,
              "0/0:P,R,M1,L,M2,X\n"
              "0/0:R,M1,X\n"
              "0/0:R,M1,X\n"
              "0/0:R,M1,L,M2,X\n"
              "0/0:R,M1,L,M2,X\n"
              "0/0:P,R,M1,L,M2,X\n"
              "0/0:R,M1,L,M2,X\n"
              "-1/5:-\n"
              "-1/7:-\n"
              "-1/5:-\n"
              "0/0:P;01:RESERVED to restore to service by process PID in process group GROUP;unknown reason (81)");
}

TEST_F(Reservations, AnotherProcessWaitsForTheTimeOutTakesOverAndFindsFreeWhatAnEndedHolderLeft) {
    Holder holder("M1", 'M');
    ASSERT_TRUE(holder.Reserved());
    // What it does not hold is free; and nobody else may clear its
    // reservations.
    const std::string note = Client([pid = holder.Pid()] {
        std::string out = qdbfixture::ResultAndErrno(hvresource::reserve_resources("P", 'M'));
        out += ":" + Reserved() + ",";
        out += qdbfixture::ResultAndErrno(hvresource::clear_reservations(pid));
        return out + ":" + Reserved();
    });
    EXPECT_EQ(note, "0/0:P,R,M1,X,-1/5:P,R,M1,X");
    // Reserved by another running process: the 600 s of 'M' are waited (300
    // pauses of 2 s, counted), then its reservations are taken over.
    const cfgtest::ChildResult took = Reserve("X", 'M', true);
    EXPECT_EQ(took.note, "0/0,300,P,X");
    const std::string text = took.out + took.err;
    EXPECT_EQ(cfgtest::Count(text, "will wait for 600 seconds"), 1) << text;
    EXPECT_EQ(cfgtest::Count(text, "for longer than 600 seconds"), 1) << text;
    EXPECT_EQ(cfgtest::Count(text, "times to reserve"), 0) << text;
    // Once a holder has ended, what it left is free at once: cleared, and
    // reserved anew (P, outside the scope, stays as the client that has
    // ended left it).
    Holder second("M1", 'M');
    ASSERT_TRUE(second.Reserved());
    second.End();
    const cfgtest::ChildResult after = Reserve("X", 'M', true);
    EXPECT_EQ(after.note, "0/0,0,P,X");
    EXPECT_EQ(cfgtest::Count(after.out + after.err, "which has ended"), 1) << after.out << after.err;
}

// A reserver leads a group of its own: a shell's job (its group's leader
// already) keeps its session and group, so a terminal's Ctrl-C still reaches
// it; one started inside another's group (a script's command) leaves for a
// session of its own.
TEST_F(Reservations, AReserverLeadsItsGroupAShellsJobKeepsItsSession) {
    for (const bool asJob : {true, false}) {
        SCOPED_TRACE(asJob ? "a shell's job" : "in the caller's group");
        Holder holder("X", 'M', asJob);
        ASSERT_TRUE(holder.Reserved());
        EXPECT_EQ(::getpgid(holder.Pid()), holder.Pid());
        EXPECT_EQ(::getsid(holder.Pid()) == ::getsid(0), asJob);
        EXPECT_EQ(::getsid(holder.Pid()) == holder.Pid(), !asJob);
    }
}

TEST_F(Reservations, AReusedPidDoesNotPassAsTheHolder) {
    // A running process that leads its own group, recorded with the pid and
    // group it has but another start time: the process that reserved with
    // that pid has ended, and this one is not it.
    Holder reused("P", 'M');
    ASSERT_TRUE(reused.Reserved());
    const std::string note = Client([pid = reused.Pid()] {
        {
            AUTO_QDB_LOCK(lk);
            hvresource* p = hvresource::findres(lk.getDbMgr(nullptr, -1, 1000, 0), "P", nullptr);
            p->resrvpgid = pid;
            p->resrvstart[1] += 1;
        }
        cfgstore::SetReservationHooks({nullptr, nullptr, &CountedPause});
        std::string out = qdbfixture::ResultAndErrno(hvresource::reserve_resources("P", 'M'));
        return out + "," + std::to_string(g_pauses) + "," + Reserved();
    });
    EXPECT_EQ(note, "0/0,0,P");
}

// Six holders of six apart hierarchies and one reservation of them all:
// each round waits the time-out and takes one holder over; the fifth
// time-out fails with 900, and a sixth round is never started.
class ManyHolders : public Reservations {
protected:
    std::string TypeOne() override { return Line("R", {"M1", "M2"}) + Line("M1", {"L"}) + Line("X", {"M1"}) + Line("P") + Line("Q1") + Line("Q2") + Line("Q3"); }
};

TEST_F(ManyHolders, MoreThanFourRoundsFailWith900) {
    Holder a("R", 'M'), b("X", 'M'), c("P", 'M'), d("Q1", 'M'), e("Q2", 'M'), f("Q3", 'M');
    for (const Holder* h : {&a, &b, &c, &d, &e, &f}) ASSERT_TRUE(h->Reserved());
    const cfgtest::ChildResult r = Reserve(nullptr, 'S', true);
    EXPECT_EQ(r.note.substr(0, r.note.find(',', r.note.find(',') + 1)), "-1/4,1500");
    const std::string text = r.out + r.err;
    EXPECT_EQ(cfgtest::Count(text, "will now remove reservation"), 4) << text;
}

// A restore by a process of its own (the recovery program's action, held in
// L's restore script) and a restore of R, whose hierarchy holds M1 and L.
class RestoreReservations : public actiontest::ActionTest {
protected:
    void TearDown() override {
        std::filesystem::remove_all(root_ + "/hold");
        ActionTest::TearDown();
    }
};

// The pause of a restore that waits: the first pause lets the held script
// go on (g_release removed), every pause is a short real one and counted.
std::string g_release;
void ReleasingPause(unsigned) {
    if (!g_release.empty()) std::filesystem::remove(g_release);
    ::usleep(20000);
    ++g_pauses;
}

TEST_F(RestoreReservations, ARestoreWaitsForTheScriptOfAKilledRestorerAndGoesOnOnceItEnds) {
    Hold("restore", "L");
    const pid_t first = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-A", "restore", "M1"});
    ASSERT_TRUE(qdbfixture::Eventually([this] { return Count("restore", "L") == 1; }, 20000)) << Out(first) << Err(first);
    // The first restorer dies in its script; the script runs on.
    Stop(first, SIGKILL);
    const cfgtest::ChildResult r = cfgtest::RunChild([hold = root_ + "/hold/restore.L"] {
        qdbfixture::StartClient();
        g_release = hold;
        cfgstore::SetReservationHooks({nullptr, nullptr, &ReleasingPause});
        const int rc = qdbkivra::qdbperfaction(nullptr, nullptr, "R", "restore", const_cast<char*>(""), KIVRA_ALL, 0, 0);
        cfgtest::Note(qdbfixture::ResultAndErrno(rc) + "," + (g_pauses > 0 && g_pauses < 300 ? "waited" : std::to_string(g_pauses)) +
                      "," + actiontest::States({"L", "M1", "R"}));
        return 0;
    });
    EXPECT_EQ(r.note, "0/0,waited,L=ISP,M1=ISP,R=ISP") << r.out << r.err;
    const std::string text = r.out + r.err;
    EXPECT_EQ(cfgtest::Count(text, "which has ended"), 1) << text;
    EXPECT_EQ(cfgtest::Count(text, "for longer than"), 0) << text;
    // L's second restore started once the first script had ended.
    EXPECT_EQ(Count("restore", "L"), 2);
    EXPECT_EQ(Count("restore", "R"), 1);
}

TEST_F(RestoreReservations, ABlockedRestoreTakesOverAfterTheTimeOut) {
    Holder holder("X", 'M');
    ASSERT_TRUE(holder.Reserved());
    // RESRVTIMEOUT (600 s) at the test time scale: 3 s.
    ::setenv(portlib::platform::kTestTimeScaleVar, "0.005", 1);
    const pid_t restorer = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-A", "restore", "X"});
    ::unsetenv(portlib::platform::kTestTimeScaleVar);
    EXPECT_EQ(Ended(restorer), 0) << Out(restorer) << Err(restorer);
    const std::string text = Out(restorer) + Err(restorer);
    EXPECT_EQ(cfgtest::Count(text, "will wait for 600 seconds"), 1) << text;
    EXPECT_EQ(cfgtest::Count(text, "for longer than 600 seconds"), 1) << text;
    EXPECT_EQ(Client([] { return actiontest::States({"L", "M1", "X"}); }), "L=ISP,M1=ISP,X=ISP");
}

// A holder stopped past its time-out (RESRVTIMEOUT, 600 s: 0.6 s at this
// time scale) with nobody waiting for it: reported once while it stays
// stopped, and once more when it runs again.
TEST_F(Reservations, AHolderStoppedPastItsTimeOutIsReportedOnceAndWhenItRunsAgain) {
    Holder holder("X", 'M');
    ASSERT_TRUE(holder.Reserved());
    ASSERT_EQ(::kill(holder.Pid(), SIGSTOP), 0);
    ::setenv(portlib::platform::kTestTimeScaleVar, "0.001", 1);
    const pid_t stopped = holder.Pid();
    const cfgtest::ChildResult r = cfgtest::RunChild([stopped] {
        qdbfixture::StartClient();
        const std::string log = std::string(std::getenv("HV_SYSTEM_DIR")) + "/log/eventlog";
        const auto logged = [&log](const char* text) { return cfgtest::ReadFile(log).find(text) != std::string::npos; };
        // Within its time-out: nothing.
        cfgstore::ReportStalledHolders();
        const bool early = logged("has been stopped");
        for (int i = 0; i < 500 && !logged("has been stopped"); ++i) {
            cfgstore::ReportStalledHolders();
            ::usleep(20000);
        }
        ::kill(stopped, SIGCONT);
        for (int i = 0; i < 500 && !logged("runs again"); ++i) {
            cfgstore::ReportStalledHolders();
            ::usleep(20000);
        }
        cfgtest::Note(early ? "early" : "in time");
        return 0;
    });
    ::unsetenv(portlib::platform::kTestTimeScaleVar);
    EXPECT_EQ(r.note, "in time") << r.err;
    int stalls = 0, again = 0;
    for (const cfgtest::EventLine& e : r.events) {
        stalls += e.text.find("which holds resource \"X\" (remove from service), has been stopped for more than 600 "
                              "seconds") != std::string::npos;
        again += e.text.find("the stalled process " + std::to_string(stopped) + " runs again") != std::string::npos;
    }
    EXPECT_EQ(stalls, 1);
    EXPECT_EQ(again, 1);
}

// L's restore script, while the file <root>/nest exists (removed at once),
// restores L itself with the recovery program: a command of the holder's
// own script, in the holder's scope.
class HolderScripts : public RestoreReservations {
protected:
    void MoreFiles() override {
        ActionTest::MoreFiles();
        RootFile("subsys/app1/resources/typ2/actions/restore.ksh",
                 "#!/bin/sh\n"
                 "tag=''; for a in \"$@\"; do [ \"$prev\" = -t ] && tag=$a; prev=$a; done\n"
                 "echo \"NODE1 restore [-t] [$tag]\" >> '" + root_ + "/journal'\n"
                 "if [ \"$tag\" = L ] && rm '" + root_ + "/nest' 2>/dev/null; then\n"
                 "  '" HV_QDBRECOVER_BIN "' -A restore L > '" + root_ + "/nested.out' 2>&1 || exit 1\n"
                 "fi\n"
                 "exit 0\n");
        std::filesystem::permissions(root_ + "/subsys/app1/resources/typ2/actions/restore.ksh",
                                     std::filesystem::perms::owner_all);
        RootFile("nest", "");
    }
};

TEST_F(HolderScripts, AHoldersOwnScriptActsInItsScopeWithoutWaiting) {
    const pid_t outer = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-A", "restore", "M1"});
    EXPECT_EQ(Ended(outer), 0) << Out(outer) << Err(outer);
    const std::string nested = cfgtest::ReadFile(root_ + "/nested.out");
    EXPECT_NE(nested.find("result 0"), std::string::npos) << nested;
    EXPECT_EQ(cfgtest::Count(nested, "will wait"), 0) << nested;
    EXPECT_EQ(Count("restore", "L"), 2);
    EXPECT_EQ(Client([] {
                  std::string out = actiontest::States({"L", "M1", "M2", "R", "X"});
                  return out + "," + Reserved();
              }),
              "L=ISP,M1=ISP,M2=ISP,R=ISP,X=ISP,-");
}

// L's restore script journals its run; the first run of L (while
// <root>/nest exists, removed at once) is the holder's, and restores L
// itself with the recovery program (whose pid it keeps in <root>/nested),
// acting on the holder's reservations; every later run goes on with body.
class NestedRestoreOfL : public RestoreReservations {
protected:
    void WriteScriptOfL(const std::string& body, std::initializer_list<const char*> files) {
        const std::string path = root_ + "/subsys/app1/resources/typ2/actions/restore.ksh";
        RootFile("subsys/app1/resources/typ2/actions/restore.ksh",
                 "#!/bin/sh\n"
                 "r='" + root_ + "'; export r\n"
                 "tag=''; for a in \"$@\"; do [ \"$prev\" = -t ] && tag=$a; prev=$a; done\n"
                 "echo \"NODE1 restore [-t] [$tag]\" >> \"$r/journal\"\n"
                 "[ \"$tag\" = L ] || exit 0\n"
                 "if rm \"$r/nest\" 2>/dev/null; then\n"
                 "  sh -c 'echo $$ > \"$0/nested\"; exec \"$1\" -A restore L' \"$r\" '" HV_QDBRECOVER_BIN "' "
                 "> \"$r/nested.out\" 2>&1; exit $?\n"
                 "fi\n" +
                 body + "exit 0\n");
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        RootFile("nest", "");
        for (const char* f : files) RootFile(f, "");
    }
    void TearDown() override {
        std::filesystem::remove(root_ + "/hold.L");
        RestoreReservations::TearDown();
    }
};

// The nested restore's own run of L (the second) waits while <root>/hold.L
// exists, and a run of L that starts while another that is not nested runs
// journals "OVERLAP L".
class NestedHolderScripts : public NestedRestoreOfL {
protected:
    void MoreFiles() override {
        ActionTest::MoreFiles();
        WriteScriptOfL("if read p < \"$r/running.L\" 2>/dev/null && kill -0 \"$p\" 2>/dev/null; then\n"
                       "  echo 'OVERLAP L' >> \"$r/journal\"\n"
                       "fi\n"
                       "echo $$ > \"$r/running.L\"\n"
                       "if rm \"$r/hold.once\" 2>/dev/null; then\n"
                       "  n=0; while [ -e \"$r/hold.L\" ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n"
                       "fi\n"
                       "rm -f \"$r/running.L\"\n",
                       {"hold.once", "hold.L"});
    }
};

// The holder's script runs a restore of its own (which acts on the holder's
// reservations and waits in its script); another restore takes the holder
// over past its time-out. The take-over stops the whole action, the nested
// restore and its script too, before its own run: the runs never overlap,
// and the nested restore records nothing on what is the taker's now.
TEST_F(NestedHolderScripts, ATakeOverStopsWhatTheHoldersScriptStartedBeforeItsOwnRun) {
    const pid_t outer = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-A", "restore", "M1"});
    ASSERT_TRUE(qdbfixture::Eventually([this] { return std::filesystem::exists(root_ + "/running.L"); }, 20000))
        << Out(outer) << Err(outer);
    // RESRVTIMEOUT (600 s) at the test time scale: 3 s.
    ::setenv(portlib::platform::kTestTimeScaleVar, "0.005", 1);
    const pid_t taker = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-A", "restore", "L"});
    ::unsetenv(portlib::platform::kTestTimeScaleVar);
    EXPECT_EQ(Ended(taker), 0) << Out(taker) << Err(taker);
    std::filesystem::remove(root_ + "/hold.L");
    EXPECT_NE(Ended(outer), -1);
    for (const std::string& l : JournalLines()) EXPECT_EQ(l.find("OVERLAP"), std::string::npos) << l;
    EXPECT_EQ(Count("restore", "L"), 3);
    const std::string nested = cfgtest::ReadFile(root_ + "/nested.out");
    EXPECT_EQ(cfgtest::Count(nested, "it is OSF"), 0) << nested;
    EXPECT_EQ(Client([] { return actiontest::States({"L"}) + "," + Reserved(); }), "L=ISP,-");
}

// The process of the nested restore that runs L's script: the first
// ancestor of that script named qdbrecover.
pid_t NestedRestoreOf(pid_t script) {
    for (pid_t at = script; at > 1;) {
        portlib::platform::ProcessStat st;
        if (portlib::platform::ReadProcessStat(at, &st) != 0) return 0;
        if (at != script && cfgtest::ReadFile("/proc/" + std::to_string(at) + "/comm") == "qdbrecover\n") return at;
        at = st.parent;
    }
    return 0;
}

// The nested restore is killed while its run of L waits in its script: that
// run is still the holder's action. The holder's script ends at once (its
// command failed), but the holder holds L until that run has ended, so a
// later restore of L waits for it and never runs beside it.
TEST_F(NestedHolderScripts, AKilledNestedRestoreLeavesNoRunOfItsScriptBehindTheHolder) {
    const pid_t outer = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-A", "restore", "M1"});
    std::string running;
    ASSERT_TRUE(qdbfixture::Eventually(
        [&] { return !(running = cfgtest::ReadFile(root_ + "/running.L")).empty() && running.back() == '\n'; },
        20000))
        << Out(outer) << Err(outer);
    const pid_t script = static_cast<pid_t>(std::stol(running));
    portlib::platform::ProcessIdentity run;
    ASSERT_EQ(portlib::platform::ProcessIdentity::Of(script, &run), 0);
    const pid_t nested = NestedRestoreOf(script);
    ASSERT_GT(nested, 0);
    ASSERT_EQ(::kill(nested, SIGKILL), 0);
    const pid_t again = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-A", "restore", "L"});
    // It waits for the holder (or, were the run left behind, runs beside it).
    ASSERT_TRUE(qdbfixture::Eventually(
        [&] { return cfgtest::Count(Out(again) + Err(again), "will wait") > 0 || Count("restore", "L") > 2; }, 20000))
        << Out(again) << Err(again);
    EXPECT_EQ(run.Check(nullptr), portlib::platform::Presence::Lives);
    std::filesystem::remove(root_ + "/hold.L");
    EXPECT_NE(Ended(outer), -1) << Out(outer) << Err(outer);
    EXPECT_EQ(run.Check(nullptr), portlib::platform::Presence::Ended);
    EXPECT_EQ(Ended(again), 0) << Out(again) << Err(again);
    for (const std::string& l : JournalLines()) EXPECT_EQ(l.find("OVERLAP"), std::string::npos) << l;
}


// The nested restore's run of L starts a step that outlives it (the case's, with "$loop": it keeps its pid in <root>/steps,
// then waits while <root>/hold.L exists) and ends at once; a run of L that
// starts while such a step has not ended journals "OVERLAP L".
struct NestedStep {
    const char* name;
    const char* step;
};

class NestedHolderSteps : public NestedRestoreOfL, public ::testing::WithParamInterface<NestedStep> {
protected:
    void MoreFiles() override {
        ActionTest::MoreFiles();
        WriteScriptOfL("for p in $(cat \"$r/steps\" 2>/dev/null); do\n"
                       "  grep -q '^[0-9]* (.*) [^Z]' /proc/$p/stat 2>/dev/null && echo \"OVERLAP L $p\" >> \"$r/journal\"\n"
                       "done\n"
                       "rm \"$r/step.once\" 2>/dev/null || exit 0\n"
                       "loop='trap \"\" TERM; echo $$ >> \"$r/steps\"; n=0; "
                       "while [ -e \"$r/hold.L\" ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done'\n" +
                           std::string(GetParam().step) + "\n",
                       {"step.once", "hold.L"});
    }
    pid_t ReadPid(const char* name) { return static_cast<pid_t>(std::atol(cfgtest::ReadFile(root_ + "/" + name).c_str())); }
};

const NestedStep kNestedSteps[] = {
    {"ChildIgnoresTerm", "sh -c \"$loop\" &"},
    {"DoubleFork", "(sh -c \"$loop\" &) &"},
    {"TimeoutStep", "timeout 60 sh -c \"$loop\" &"},
    {"JobControlJob", "set -m; sh -c \"$loop\" &"},
};

// The nested restore is killed while the step its run of L left behind runs
// on (re-parented to it, then to the holder): the step is the holder's
// action still, so a later restore of L waits for it, whatever group it
// made, and never runs beside it; once it ends, all ends and L is free.
TEST_P(NestedHolderSteps, AKilledNestedRestoreLeavesItsStepsToTheHoldersWait) {
    const pid_t outer = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-A", "restore", "M1"});
    ASSERT_TRUE(qdbfixture::Eventually([this] { return ReadPid("steps") > 0 && ReadPid("nested") > 0; }, 20000))
        << Out(outer) << Err(outer);
    const pid_t step = ReadPid("steps");
    ASSERT_EQ(::kill(ReadPid("nested"), SIGKILL), 0);
    const pid_t again = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-A", "restore", "L"});
    ASSERT_TRUE(qdbfixture::Eventually(
        [&] { return cfgtest::Count(Out(again) + Err(again), "will wait") > 0 || Count("restore", "L") > 2; }, 20000))
        << Out(again) << Err(again);
    EXPECT_TRUE(portlib::platform::ProcessesLeft(step));
    std::filesystem::remove(root_ + "/hold.L");
    EXPECT_NE(Ended(outer), -1) << Out(outer) << Err(outer);
    EXPECT_FALSE(portlib::platform::ProcessesLeft(step));
    EXPECT_EQ(Ended(again), 0) << Out(again) << Err(again);
    for (const std::string& l : JournalLines()) EXPECT_EQ(l.find("OVERLAP"), std::string::npos) << l;
    EXPECT_EQ(Client([] { return actiontest::States({"L"}) + "," + Reserved(); }), "L=ISP,-");
}

INSTANTIATE_TEST_SUITE_P(Steps, NestedHolderSteps, ::testing::ValuesIn(kNestedSteps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
