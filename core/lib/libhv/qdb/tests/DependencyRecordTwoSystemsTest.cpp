// Two daemons that apply each other's dependency record at the same moment,
// each holding its own database lock (both held at a pause place until the
// test lets them go together), with the other system's copy stale: neither
// asks the other for a copy while it holds its lock, so both finish, and
// each copy is loaded whole at its next use.
#include "AutoQdbLock.h"
#include "DbMgr.h"
#include "ShmMgr.h"
#include "TwoSystemsFixture.h"
#include "application.h"
#include "hvresource.h"
#include "qdbmes.h"
#include "qdbpaths.h"
#include "resource_type.h"
#include "systems.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kPlace = "dependency-cache-record";

class DependencyRecordTwoSystems : public qdbfixture::TwoSystemsFixture {
protected:
    // Each daemon is started with its own pause file.
    void SetUp() override {
        a_ = Make("NODEA", dirA_.Path());
        b_ = Make("NODEB", dirB_.Path());
        ::setenv("HV_PAUSE_AT", kPlace, 1);
        bool up = true;
        for (const qdbfixture::System* s : {&a_, &b_}) {
            ::setenv("HV_PAUSE_FILE", PauseFile(*s).c_str(), 1);
            up = up && StartSystem(*s);
        }
        ::unsetenv("HV_PAUSE_AT");
        ::unsetenv("HV_PAUSE_FILE");
        ASSERT_TRUE(up);
        ASSERT_TRUE(StartRelay());
    }
    static std::string PauseFile(const qdbfixture::System& s) { return s.dir + "/paused-" + kPlace; }
    static bool Paused(const qdbfixture::System& s) { return ::access(PauseFile(s).c_str(), F_OK) == 0; }

    // The other system alive, and P and C of app1/typ1 in the local database.
    static std::string Populate(const char* other) {
        std::string out = Result(sys_create(nullptr, other));
        out += Result(sys_setstate(nullptr, other, 'A', "peer"));
        out += Result(app_create(nullptr, "app1"));
        out += Result(typ_create(nullptr, "app1", "typ1"));
        out += Result(ins_create(nullptr, "app1", "typ1", 'A', "P", "id-P", ""));
        return out + Result(ins_create(nullptr, "app1", "typ1", 'A', "C", "id-C", ""));
    }
    // The copy of other made stale: its next use with a load loads it.
    static std::string MakeStale(const char* other) {
        AUTO_QDB_LOCK(lk);
        if (lk.lock(-1) != 0) return "no lock";
        DbMgr* copy = ShmMgr::findDbMgr(other, 0);
        if (copy == nullptr) return "no copy";
        copy->tStamp = QdbDbTime{0, 0};
        return "stale";
    }
    // The record "P depends on C was made in from's database", sent to the
    // daemon of `to` as from's own change would send it. Sent by one client
    // for both: a client's start-up takes its system's lock, which the first
    // paused daemon holds.
    static std::string SendRecord(const char* from, const char* to) {
        const std::string record = std::string("Fja") + from + "\x01" "1\x01" "0\x01" "2\x01" "0\x01" "P\x01" "C";
        return Result(qdbsendmes(0, from, "no_reply", to, gps(kPathDaemonMailbox), record.c_str(), 0));
    }
    // Whether this system's daemon has let its lock go within about 30 s.
    static std::string LockFree() {
        AUTO_QDB_LOCK(lk);
        return lk.lock(30) == 0 ? "free" : "held";
    }
};

TEST_F(DependencyRecordTwoSystems, BothDaemonsApplyingTheOthersRecordAtOnceFinish) {
    ASSERT_EQ(ClientOfA([] { return Populate("NODEB"); }), "0/00/00/00/00/00/0");
    ASSERT_EQ(ClientOfB([] { return Populate("NODEA"); }), "0/00/00/00/00/00/0");
    ASSERT_EQ(ClientOfA([] { return MakeStale("NODEB"); }), "stale");
    ASSERT_EQ(ClientOfB([] { return MakeStale("NODEA"); }), "stale");

    ASSERT_EQ(ClientOfA([] { return SendRecord("NODEA", "NODEB") + SendRecord("NODEB", "NODEA"); }), "0/00/0");
    // Both daemons hold their own lock in the record's apply; then both go on.
    ASSERT_TRUE(Eventually([&] { return Paused(a_) && Paused(b_); }, 20000)) << Logs();
    std::remove(PauseFile(a_).c_str());
    std::remove(PauseFile(b_).c_str());

    EXPECT_EQ(ClientOfA(LockFree), "free") << Logs();
    EXPECT_EQ(ClientOfB(LockFree), "free") << Logs();
    // Each stale copy is loaded whole at its next use, from its system.
    const auto instanceOf = [](const char* other) {
        return [other] {
            hvresource* r = hvresource::findins(1, const_cast<char*>("C"), nullptr, other);
            return std::string(r != nullptr ? r->id() : "none");
        };
    };
    EXPECT_EQ(ClientOfA(instanceOf("NODEB")), "id-C") << Logs();
    EXPECT_EQ(ClientOfB(instanceOf("NODEA")), "id-C") << Logs();
}

}  // namespace
