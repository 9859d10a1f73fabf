#include "SharedPartnerState.h"

#include "AutoQdbLock.h"
#include "CachedDb.h"
#include "DbMgr.h"
#include "QdbLock.h"
#include "ShmMgr.h"
#include "RecoveryOwner.h"
#include "TableRecord.h"
#include "flg.h"
#include "network.h"
#include "qdberr.h"
#include "systems.h"
#include "platform/TestTimeScale.h"

#include <chrono>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>

namespace cfgstore {

namespace {

// How long one read waits for the other system's replies (a busy one
// answers within half a second).
constexpr unsigned kPartnerReplyWaitMs = 10000;

// The end of the partner wait this thread is in, if any: a read within it
// waits for replies no longer than the wait has left, so the wait's bound
// is the real one.
thread_local std::optional<std::chrono::steady_clock::time_point> t_waitUntil;

// The systems a read earlier in this thread's partner wait could not tell
// (busy, or silent while a path was ALIVE). A later read of one of them that
// gets no answer, however short its time left, is no proof the system went
// away: it cannot tell either.
thread_local std::set<std::string> t_couldNotTellInWait;

unsigned ReplyWaitMs() {
    const unsigned ms = portlib::platform::ScaledMs(kPartnerReplyWaitMs);
    if (!t_waitUntil) return ms;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*t_waitUntil - std::chrono::steady_clock::now());
    if (left.count() <= 1) return 1;
    return left.count() < ms ? static_cast<unsigned>(left.count()) : ms;
}

char SystemState(const char* system) {
    AUTO_QDB_LOCK(lk);
    if (lk.lock(-1) != 0) return '?';
    const systems* s = systems::find(ShmMgr::findDbMgr(nullptr, 0), system);
    return s != nullptr ? s->get_state() : '?';
}

PartnerState Told(PartnerState::Outcome outcome, std::string why, state st = ILLSTATE) {
    PartnerState out;
    out.outcome = outcome;
    out.st = st;
    out.why = std::move(why);
    return out;
}

state StateIn(DbMgr* db, const char* tag) {
    const hvresource* r = db != nullptr ? hvresource::findres(db, tag, nullptr) : nullptr;
    return r != nullptr ? r->get_state() : ILLSTATE;
}

}  // namespace

PartnerState ReadPartnerState(const char* system, const char* tag) {
    SavedError keep;
    if (IsLocalSystem(system)) {
        AUTO_QDB_LOCK(lk);
        return Told(PartnerState::Read, "", StateIn(lk.getDbMgr(nullptr, -1, 1000, 0), tag));
    }
    const std::string machine = std::string("machine \"") + system + "\"";
    // A system held down is not asked. Lost by its paths, it is not reached;
    // set down otherwise, the whole copy held keeps its last states.
    if (SystemState(system) == 'D') {
        const std::string why = network::are_any_alive(system) == 1
                                    ? machine + " was set down by hand (a path to it is ALIVE)"
                                    : "there is no communications with that machine";
        if (flg_test(nullptr, LossFlagOf(system).c_str(), 0) != 0) {
            AUTO_QDB_LOCK(lk);
            DbMgr* db = lk.lock(-1) == 0 ? ShmMgr::findDbMgr(system, 0) : nullptr;
            if (db != nullptr && !db->islocal() && db->tStamp.valid())
                return Told(PartnerState::Read, "", StateIn(db, tag));
        }
        return Told(PartnerState::NotReached, why);
    }
    // Read fresh, from the other system's database as its own lock holds it
    // (its cache server answers under that lock, or busy): a held copy may
    // miss a change the other system is making now.
    AUTO_QDB_LOCK(lk);
    if (lk.lock(-1) != 0) return Told(PartnerState::CannotTell, "this system's database lock cannot be taken");
    DbMgr* db = ShmMgr::findDbMgr(system, 0);
    if (db == nullptr || db->islocal())
        return Told(PartnerState::CannotTell, "no copy of the database of " + machine + " is held here");
    const QdbDbTime held = db->tStamp;
    const int rc = LoadCopyWithin(system, db, ReplyWaitMs());
    const int code = Qdb_errno;
    qdberrclr();
    if (rc == 0) return Told(PartnerState::Read, "", StateIn(db, tag));
    if (code == QDB_RETRY) {
        if (t_waitUntil) t_couldNotTellInWait.insert(system);
        return Told(PartnerState::CannotTell, "the database of " + machine + " is busy");
    }
    if (t_waitUntil && t_couldNotTellInWait.count(system) != 0)
        return Told(PartnerState::CannotTell,
                    "the database of " + machine + " could not be told before in this wait and did not answer again");
    // Not reached. A daemon that does not answer while a path to its system
    // is ALIVE is not a lost system; else the copy held, when there is a
    // whole one, keeps the last states known.
    if (network::are_any_alive(system) == 1) {
        if (t_waitUntil) t_couldNotTellInWait.insert(system);
        return Told(PartnerState::CannotTell, "the database of " + machine + " does not answer while a path to it is ALIVE");
    }
    if (held.valid()) {
        db->tStamp = held;
        return Told(PartnerState::Read, "", StateIn(db, tag));
    }
    return Told(PartnerState::NotReached, "there is no communications with that machine");
}

unsigned PartnerWaitMs() { return portlib::platform::ScaledMs(kPartnerWaitMs); }

int WhilePartnerCannotTell(const std::function<int()>& change) {
    const bool held = LockHolds() > 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PartnerWaitMs());
    // Nested in another wait: the outer one's end stands.
    const std::optional<std::chrono::steady_clock::time_point> outer = t_waitUntil;
    if (outer && *outer < until) until = *outer;
    t_waitUntil = until;
    // A nested wait shares what the outer one learnt, and tells it back.
    if (!outer) t_couldNotTellInWait.clear();
    struct Restore {
        std::optional<std::chrono::steady_clock::time_point> before;
        ~Restore() {
            t_waitUntil = before;
            if (!before) t_couldNotTellInWait.clear();
        }
    } restore{outer};
    thread_local std::mt19937 gen{std::random_device{}()};
    for (;;) {
        const int rc = change();
        if (rc == 0 || Qdb_errno != QDB_RETRY || held || StopRequested()) return rc;
        // Two systems that set their copies at once part for a random while.
        const unsigned pauseMs = std::uniform_int_distribution<unsigned>(100, 700)(gen);
        if (std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs) >= until) return rc;
        qdberrclr();
        SleepUnlessStopped(pauseMs);
    }
}

}  // namespace cfgstore
