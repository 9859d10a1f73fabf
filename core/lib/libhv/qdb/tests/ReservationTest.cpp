// Reservations on one system: the scope of a reservation, clearing by
// process, and between processes: another one is refused while the holder
// runs, waits and takes over after the time-out, and finds free what a
// holder that has ended left; a restore started while another holds its
// hierarchy is refused.
#include "ActionFixture.h"
#include "Reservations.h"
#include "dependency.h"
#include "qdbkivra.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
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
        if (r->get_resrvpid() != 0) out += (out.empty() ? "" : ",") + std::string(r->tag());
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
    Holder(const char* stops, qdbresrv_t type) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(gate_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(gate_[1]);
            ::close(ready[0]);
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
    void MoreFiles() override { Tunables("INITTIMEOUT=20\nRESRVRECTIMEOUT=4\n"); }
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

TEST_F(Reservations, AnotherProcessIsRefusedWhileTheHolderRunsAndFindsFreeWhatItLeft) {
    Holder holder("M1", 'M');
    ASSERT_TRUE(holder.Reserved());
    // Reserved by another running process: five rounds, four pauses (the
    // 600 s of 'M' are never waited), refused.
    const cfgtest::ChildResult refused = Reserve("X", 'M', true);
    EXPECT_EQ(refused.note, "-1/4,4,R,M1,X");
    EXPECT_EQ(cfgtest::Count(refused.out + refused.err, "will wait for 600 seconds"), 1) << refused.out << refused.err;
    // What it does not hold is free; and nobody else may clear its
    // reservations.
    const std::string note = Client([pid = holder.Pid()] {
        std::string out = qdbfixture::ResultAndErrno(hvresource::reserve_resources("P", 'M'));
        out += ":" + Reserved() + ",";
        out += qdbfixture::ResultAndErrno(hvresource::clear_reservations(pid));
        return out + ":" + Reserved();
    });
    EXPECT_EQ(note, "0/0:P,R,M1,X,-1/5:P,R,M1,X");
    // Once it has ended, what it left is free: cleared, and reserved anew
    // (P, outside the scope, stays as the client that has ended left it).
    holder.End();
    const cfgtest::ChildResult after = Reserve("X", 'M', true);
    EXPECT_EQ(after.note, "0/0,0,P,X");
    EXPECT_EQ(cfgtest::Count(after.out + after.err, "which has ended"), 1) << after.out << after.err;
}

TEST_F(Reservations, ARunningHolderOfARecoveryIsTakenOverAfterTheTimeOutOnly) {
    Holder holder("M1", 'M');
    ASSERT_TRUE(holder.Reserved());
    // 'R' waits RESRVRECTIMEOUT (4 s here, really waited): then the holder's
    // reservations are cleared and this process reserves, the holder still
    // running.
    const cfgtest::ChildResult took = Reserve(nullptr, 'R', false);
    EXPECT_EQ(took.note, "0/0,0,P,R,M1,L,M2,X");
    const std::string text = took.out + took.err;
    EXPECT_NE(text.find("will wait for 4 seconds before it will remove reserve"), std::string::npos) << text;
    EXPECT_NE(text.find("for longer than 4 seconds.  Process"), std::string::npos) << text;
    EXPECT_EQ(cfgtest::Count(text, "which has ended"), 0) << text;
}

// A restore by a process of its own (the recovery program's action, held in
// L's restore script) and a restore of R, whose hierarchy holds M1 and L.
class RestoreReservations : public actiontest::ActionTest {
protected:
    // In a client: restores R, the pauses between rounds counted.
    std::string RestoreR() {
        return Client([] {
            cfgstore::SetReservationHooks({nullptr, nullptr, &CountedPause});
            const int rc = qdbkivra::qdbperfaction(nullptr, nullptr, "R", "restore", const_cast<char*>(""), KIVRA_ALL, 0, 0);
            return qdbfixture::ResultAndErrno(rc) + "," + std::to_string(g_pauses) + "," + actiontest::States({"L", "M1", "R"});
        });
    }
};

TEST_F(RestoreReservations, ASecondRestoreIsRefusedWhileTheFirstRestorerLivesAndGoesOnOnceItIsGone) {
    Hold("restore", "L");
    const pid_t first = StartProgram(HV_QDBRECOVER_BIN, {"qdbrecover", "-A", "restore", "M1"});
    ASSERT_TRUE(qdbfixture::Eventually([this] { return Count("restore", "L") == 1; }, 20000)) << Out(first) << Err(first);
    EXPECT_EQ(RestoreR(), "-1/4,4,L=OSU,M1=OSU,R=OSU");
    EXPECT_EQ(Count("restore", "L"), 1);
    EXPECT_EQ(Count("restore", "R"), 0);
    // The first restorer dies in its script.
    Stop(first, SIGKILL);
    Release("restore", "L");
    EXPECT_EQ(RestoreR(), "0/0,0,L=ISP,M1=ISP,R=ISP");
    EXPECT_EQ(Count("restore", "R"), 1);
}

}  // namespace
