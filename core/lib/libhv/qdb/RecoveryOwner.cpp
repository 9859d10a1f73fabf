#include "RecoveryOwner.h"

#include "AutoQdbLock.h"
#include "DbMgr.h"
#include "TableRecord.h"
#include "flg.h"
#include "qdberr.h"
#include "systems.h"

#include <ctime>

using portlib::platform::ProcessIdentity;

namespace {

// Down, flagged and not marked recovered.
bool LossOpen(DbMgr* db, const systems* s) {
    const char* name = s->sysName();
    return s->get_state() == 'D' && !cfgstore::IsLocalSystem(name) &&
           flg::find(db, cfgstore::LossFlagOf(name).c_str()) != nullptr &&
           flg::find(db, cfgstore::RecoveredMarkOf(name).c_str()) == nullptr;
}

ProcessIdentity Recorded(const systems* s) {
    return {static_cast<pid_t>(s->recoveryPid),
            static_cast<std::uint64_t>(s->recoveryStart[0]) << 32 | s->recoveryStart[1]};
}

void Record(systems* s, const ProcessIdentity& id) {
    s->recoveryPid = static_cast<std::int32_t>(id.pid);
    s->recoveryStart[0] = static_cast<std::uint32_t>(id.startTicks >> 32);
    s->recoveryStart[1] = static_cast<std::uint32_t>(id.startTicks);
    s->recoveryLoss = s->losses;
    s->recoverySince = id.pid != 0 ? static_cast<std::uint32_t>(std::time(nullptr)) : 0;
}

systems* LocalRecord(AutoQdbLock& lk, const char* system, DbMgr** db) {
    *db = lk.getDbMgr(nullptr, -1, 1000, 0);
    return *db != nullptr && system != nullptr ? systems::find(*db, system) : nullptr;
}

}  // namespace

namespace cfgstore {

std::string LossFlagOf(const char* system) { return std::string("!comm_down!") + (system ? system : ""); }
std::string RecoveredMarkOf(const char* system) { return std::string("!recovered!") + (system ? system : ""); }

ProcessIdentity RecoveryOwner(const systems* s) {
    const ProcessIdentity id = Recorded(s);
    return id.Lives() ? id : ProcessIdentity{};
}

bool RecoveryMayStart(DbMgr* db, const systems* s) { return LossOpen(db, s) && RecoveryOwner(s).pid == 0; }

void RecordLoss(systems* s) { ++s->losses; }

RecoveryClaim ClaimRecovery(const char* system, int* owner) {
    *owner = 0;
    AUTO_QDB_LOCK(lk);
    DbMgr* db = nullptr;
    systems* s = LocalRecord(lk, system, &db);
    if (s == nullptr || !LossOpen(db, s)) return RecoveryClaim::NotDue;
    const ProcessIdentity me = ProcessIdentity::Self();
    const ProcessIdentity current = RecoveryOwner(s);
    if (current.pid != 0 && current != me) {
        *owner = current.pid;
        return RecoveryClaim::Running;
    }
    if (current.pid == 0) Record(s, me);
    *owner = me.pid;
    return RecoveryClaim::Owned;
}

bool EndRecovery(const char* system) {
    bool marked = false;
    {
        AUTO_QDB_LOCK(lk);
        DbMgr* db = nullptr;
        systems* s = LocalRecord(lk, system, &db);
        if (s == nullptr || Recorded(s) != ProcessIdentity::Self()) return true;
        if (s->recoveryLoss != s->losses && LossOpen(db, s)) {
            s->recoveryLoss = s->losses;
            return false;
        }
        if (s->recoveryLoss == s->losses && flg::find(db, RecoveredMarkOf(system).c_str()) == nullptr)
            marked = flg_create(nullptr, RecoveredMarkOf(system).c_str()) == 0;
        else
            marked = true;
        Record(s, {});
    }
    if (!marked) qdberrcheck();
    return true;
}

}  // namespace cfgstore
