#include "RecoveryOwner.h"

#include "AutoQdbLock.h"
#include "DbIter.h"
#include "DbMgr.h"
#include "Holders.h"
#include "Reservations.h"
#include "RunningAction.h"
#include "TableRecord.h"
#include "flg.h"
#include "qdberr.h"
#include "systems.h"
#include "platform/TestTimeScale.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

using portlib::platform::ProcessIdentity;

namespace {

// Down since a loss, and that loss not marked recovered. A loss is counted
// in the segment, or flagged (the flag outlives a reboot).
bool LossOpen(DbMgr* db, const systems* s) {
    const char* name = s->sysName();
    return s->get_state() == 'D' && !cfgstore::IsLocalSystem(name) &&
           (s->losses > 0 || flg::find(db, cfgstore::LossFlagOf(name).c_str()) != nullptr) &&
           flg::find(db, cfgstore::RecoveredMarkOf(name).c_str()) == nullptr;
}

void Record(systems* s, const ProcessIdentity& id) {
    cfgstore::Pack(id, &s->recoveryPid, s->recoveryStart);
    cfgstore::Pack({}, &s->actionPid, s->actionStart);
    s->recoveryLoss = s->losses;
    s->recoverySince = id.pid != 0 ? cfgstore::LossClock() : 0;
}

// No owner, and the loss waits for a claim: it is not handed out again
// (by the database's check) until a new loss, while its own event or a
// request (qdbrecover -M) may still claim it.
void RecordWaitingForClaim(systems* s) {
    Record(s, {});
    s->recoveryLoss = s->losses - 1;
}

systems* LocalRecord(AutoQdbLock& lk, const char* system, DbMgr** db) {
    *db = lk.getDbMgr(nullptr, -1, 1000, 0);
    return *db != nullptr && system != nullptr ? systems::find(*db, system) : nullptr;
}

}  // namespace

namespace cfgstore {

std::string LossFlagOf(const char* system) { return std::string("!comm_down!") + (system ? system : ""); }
std::string RecoveredMarkOf(const char* system) { return std::string("!recovered!") + (system ? system : ""); }

void RecordHandedOut(systems* s) { RecordWaitingForClaim(s); }

ProcessIdentity RecoveryOwner(const systems* s) {
    const Holder h = RecoveryHolder(s);
    return h.process.pid != 0 && HolderLives(h) ? h.process : ProcessIdentity{};
}

bool RecoveryMayStart(DbMgr* db, const systems* s) { return LossOpen(db, s) && RecoveryOwner(s).pid == 0; }

unsigned UnclaimedLossMs() {
    return std::max(portlib::platform::ScaledMs(kUnclaimedLossMs), kUnclaimedLossLeastMs);
}

std::uint32_t LossClock() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint32_t>(ts.tv_sec) + 1;
}

void RecordLoss(DbMgr* db, systems* s, LossStart start) {
    ++s->losses;
    // An event's claim is due from now on; a loss asked for is never
    // handed out unclaimed.
    s->recoverySince = start == LossStart::ByEvent ? LossClock() : 0;
    const std::string mark = RecoveredMarkOf(s->sysName());
    if (flg::find(db, mark.c_str()) != nullptr && flg_remove(nullptr, mark.c_str()) != 0) qdberrcheck();
}

std::vector<LossToRun> TakeLossesToRun(DbMgr* db, std::uint32_t now, unsigned unclaimedMs) {
    std::vector<LossToRun> out;
    DbIter it;
    it.iterInit(SYSTEM, db);
    for (auto* s = static_cast<systems*>(it.current()); s != nullptr; s = static_cast<systems*>(it.next())) {
        // Nobody recovers it any more (nor its script).
        if (!RecoveryMayStart(db, s)) continue;
        const bool abandoned = s->recoveryLoss == s->losses;
        // Not claimed: its own event is waited for, from its record (a
        // since of 0: handed out already) for unclaimedMs.
        if (!abandoned && (s->recoverySince == 0 || now < s->recoverySince ||
                           (now - s->recoverySince) * 1000ULL < unclaimedMs))
            continue;
        // Handed out once: an owner of an earlier loss that ended goes.
        RecordWaitingForClaim(s);
        out.push_back({s->sysName(), abandoned});
    }
    return out;
}

void GiveUpRecoveries(DbMgr* db) {
    ProcessIdentity me;
    if (ProcessIdentity::Self(&me) != 0) return;
    DbIter it;
    it.iterInit(SYSTEM, db);
    for (auto* s = static_cast<systems*>(it.current()); s != nullptr; s = static_cast<systems*>(it.next()))
        if (s->recoveryPid != 0 && RecoveryHolder(s).process == me) {
            Record(s, {});
            NoteUnclaimed(s->sysName());
            hv_err(__FILE__, __LINE__, 3, 0, "recovery of machine \"%s\" is given up by process %d: it is run again\n",
                   s->sysName(), static_cast<int>(me.pid));
        }
}

void GiveUpRecovery() {
    AUTO_QDB_LOCK(lk);
    if (DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0); db != nullptr) GiveUpRecoveries(db);
    else qdberrclr();
}

RecoveryClaim ClaimRecovery(const char* system, int* owner) {
    *owner = 0;
    // The owner is recorded by pid and start time: a process that cannot
    // read its own would record nobody.
    ProcessIdentity me;
    if (SelfIdentity(&me) != 0) return RecoveryClaim::Refused;
    AUTO_QDB_LOCK(lk);
    DbMgr* db = nullptr;
    systems* s = LocalRecord(lk, system, &db);
    // Down with no loss recorded (its paths never came up, or its tables
    // said so) and none recovered: asked for, that is its loss.
    if (s != nullptr && s->get_state() == 'D' && s->losses == 0 && !IsLocalSystem(s->sysName()) &&
        flg::find(db, LossFlagOf(s->sysName()).c_str()) == nullptr &&
        flg::find(db, RecoveredMarkOf(s->sysName()).c_str()) == nullptr)
        RecordLoss(db, s, LossStart::OnRequest);
    if (s == nullptr) return RecoveryClaim::Unknown;
    if (!LossOpen(db, s)) return RecoveryClaim::NotDue;
    const Holder current = RecoveryHolder(s);
    const bool held = current.process.pid != 0 && HolderLives(current);
    // Another live owner runs it; so does the owner for a process it
    // started (a script that runs the recovery program itself): that would
    // be a second pass of the same loss.
    if (held && !IsSelf(current)) {
        *owner = current.process.pid;
        return RecoveryClaim::Running;
    }
    if (Fenced()) return RecoveryClaim::Lost;
    // The recovery program leads a group of its own, as a reserving process.
    errno = 0;
    if (Reservation().makeGroupLeader() < 0 && errno != EPERM) qdberrclr();
    if (!held) Record(s, me);
    NoteClaimed(s->sysName());
    *owner = me.pid;
    return RecoveryClaim::Owned;
}

bool EndRecovery(const char* system, bool restored) {
    bool marked = false;
    {
        AUTO_QDB_LOCK(lk);
        DbMgr* db = nullptr;
        systems* s = LocalRecord(lk, system, &db);
        if (s == nullptr || !IsSelf(RecoveryHolder(s))) return true;
        if (s->recoveryLoss != s->losses && LossOpen(db, s)) {
            s->recoveryLoss = s->losses;
            return false;
        }
        if (!restored) {
            // What is left is restored when asked again: the loss stays open.
            RecordWaitingForClaim(s);
            return true;
        }
        if (s->recoveryLoss == s->losses && flg::find(db, RecoveredMarkOf(system).c_str()) == nullptr)
            marked = flg_create(nullptr, RecoveredMarkOf(system).c_str()) == 0 && flg_sync(nullptr) == 0;
        else
            marked = true;
        Record(s, {});
        NoteUnclaimed(system);
    }
    if (!marked) qdberrcheck();
    return true;
}

}  // namespace cfgstore
