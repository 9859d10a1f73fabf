// State changes of an instance: the SHARED and COMMON rules, propagation up
// a hierarchy, and the state of an instance in another system's database.
#include "AutoQdbLock.h"
#include "CommonCopiesLater.h"
#include "DbMgr.h"
#include "InstanceSeams.h"
#include "RecoveryOwner.h"
#include "SharedPartnerState.h"
#include "ShmMgr.h"
#include "TableRecord.h"
#include "flg.h"
#include "hvresource.h"
#include "systems.h"
#include "qdberr.h"
#include "qdbmes.h"
#include "qdbpaths.h"

#include <chrono>
#include <cstring>
#include <string>

namespace {

const char* Local() { return pQdb_uname ? pQdb_uname : ""; }

// A restore asks the SHARED rule before its script and again as it records
// the outcome: "cannot determine ... setting" is said once for both, not
// again by the same thread for the same instance, partner and reason
// within a minute.
constexpr auto kSameNoticeQuiet = std::chrono::seconds(60);

bool NoticeIsNew(const std::string& key) {
    thread_local std::string lastKey;
    thread_local std::chrono::steady_clock::time_point lastAt;
    const auto now = std::chrono::steady_clock::now();
    if (key == lastKey && now - lastAt < kSameNoticeQuiet) return false;
    lastKey = key;
    lastAt = now;
    return true;
}

// The state of the partner of a SHARED equivalency, or the refusal's
// report. 0 go on, -1 refused (in service there, or its state cannot be
// told: code QDB_RETRY, which the caller may wait out), 1 no such partner.
int CheckSharedPartner(const hvresource* self, state newstate, bool asPrimary) {
    cfgstore::EquivalencySide other;
    if (!cfgstore::Seams().sharedPartner(Local(), self->tag(), asPrimary, &other)) return 1;
    const char* side = asPrimary ? "secondary" : "primary";
    const cfgstore::PartnerState p = cfgstore::ReadPartnerState(other.system.c_str(), other.tag.c_str());
    switch (p.outcome) {
    case cfgstore::PartnerState::NotReached:
        if (!NoticeIsNew(std::string(self->tag()) + '\x01' + other.system + '\x01' + other.tag + '\x01' + p.why +
                         '\x01' + hvresource::convstate(newstate)))
            return 0;
        hv_err(__FILE__, __LINE__, 6, asPrimary ? 863 : 864,
               "Can't determine the state of the %s resource \"%s\" on machine \"%s\" of SHARED resource \"%s\" because "
               "%s.  Setting resource \"%s\" to %s state.\n",
               side, other.tag.c_str(), other.system.c_str(), self->tag(), p.why.c_str(), self->tag(),
               hvresource::convstate(newstate));
        return 0;
    case cfgstore::PartnerState::CannotTell:
        return hv_err(__FILE__, __LINE__, 23, asPrimary ? 921 : 922, QDB_RETRY,
                      "resource \"%s\" can't be changed to \"%s\" state now: the state of the %s resource \"%s\" on "
                      "machine \"%s\" of its SHARED equivalency cannot be told (%s)",
                      self->tag(), hvresource::convstate(newstate), side, other.tag.c_str(), other.system.c_str(),
                      p.why.c_str());
    case cfgstore::PartnerState::Read: break;
    }
    if (hvresource::in_service(p.st))
        return hv_err(__FILE__, __LINE__, 23, asPrimary ? 921 : 922, QDB_ARGS,
                      "resource \"%s\" can't be changed to \"%s\" state because it is a %s resource of a SHARED "
                      "equivalency to resource \"%s\" on machine \"%s\" which is in state \"%s\"",
                      self->tag(), hvresource::convstate(newstate), asPrimary ? "primary" : "secondary",
                      other.tag.c_str(), other.system.c_str(), hvresource::convstate(p.st));
    return 0;
}

}  // namespace

state hvresource::remotestate(const char* system, const char* tg) {
    // The copy of a system whose communication was lost holds its last
    // states, not its present ones: it counts as not reached, so a survivor
    // may take over what ran there.
    if (!cfgstore::IsLocalSystem(system)) {
        bool lost = false;
        {
            AUTO_QDB_LOCK(sl);
            const systems* s = sl.lock(-1) == 0 ? systems::find(ShmMgr::findDbMgr(nullptr, 0), system) : nullptr;
            lost = s != nullptr && s->get_state() == 'D';
        }
        if (lost && flg_test(nullptr, cfgstore::LossFlagOf(system).c_str(), 0) == 0) {
            hv_err(__FILE__, __LINE__, 23, 893, QDB_MES, "communication with system \"%s\" is lost: its states are unknown",
                   system);
            return ILLSTATE;
        }
    }
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(cfgstore::IsLocalSystem(system) ? nullptr : system, -1, 1000, 1);
    if (db == nullptr) return ILLSTATE;
    // A copy that could not be loaded has no valid stamp: the other system
    // was not reached.
    if (!db->islocal() && !db->tStamp.valid()) {
        hv_err(__FILE__, __LINE__, 23, 893, QDB_MES, "cannot reach the database of system \"%s\"", system);
        return ILLSTATE;
    }
    hvresource* r = findres(db, tg, nullptr);
    return r ? r->get_state() : ILLSTATE;
}

int hvresource::check_shared_rule(state newstate) const {
    if (!in_service(newstate)) return 0;
    int rc = CheckSharedPartner(this, newstate, true);
    if (rc == 1) rc = CheckSharedPartner(this, newstate, false);
    return rc < 0 ? -1 : 0;
}

int hvresource::privset_state(char* exclsys, char* excltag, state newstate, const char* reason) {
    if (newstate == ILLSTATE)
        return hv_err(__FILE__, __LINE__, 23, 919, QDB_ARGS, "can't set resource state type to ILLSTATE");
    if (!IsInstanceState(newstate))
        return hv_err(__FILE__, __LINE__, 23, 919, QDB_ARGS, "state '%c' is not defined", newstate);
    if (testctrl(__FILE__, __LINE__, reason)) return -1;
    if (reason == nullptr) reason = "";
    if (!created())
        return hv_err(__FILE__, __LINE__, 23, 920, QDB_ARGS, "must define object first with ::create() or ::fill()");
    DbMgr* db = owner();
    if (db == nullptr || !db->islocal())
        return hv_err(__FILE__, __LINE__, 23, 921, QDB_ARGS,
                      "resource \"%s\" can't be changed to \"%s\" state because it is on a remote system. Use "
                      "'ins_setstate()' function",
                      tag(), convstate(newstate));
    // The SHARED rule guards a change into service; one that stays in
    // service (a new description) reads no partner.
    if (!in_service(resstate) && check_shared_rule(newstate) != 0) return -1;
    int result = 0;
    resstate = newstate;
    if (cfgstore::SetRecordText(db, &descrOff, reason) != 0) {
        hv_err(__FILE__, __LINE__, 23, 921, QDB_INT, "no room for the state description of \"%s\"", tag());
        result = -1;
    }
    broadcastUpdate('f', 's', db, tag(), nullptr, nullptr, nullptr, nullptr, inittype, newstate, reason);
    if (common_copy(exclsys, excltag, newstate, reason) != 0) result = -1;
    changed();
    if ((newstate == OSU || newstate == OSF) && inittype == AUTOSEC_ISP) {
        if (set_inittype(SEC_ISP) != 0) result = -1;
    } else if (in_service(newstate) && inittype == SEC_ISP) {
        if (set_inittype(AUTOSEC_ISP) != 0) result = -1;
    }
    return result;
}

int hvresource::common_copy(const char* exclsys, const char* excltag, state newstate, const char* reason) {
    std::vector<cfgstore::EquivalencySide> others;
    cfgstore::Seams().commonPartners(Local(), tag(), &others);
    int rc = 0;
    for (const cfgstore::EquivalencySide& o : others) {
        if (exclsys != nullptr && excltag != nullptr && o.system == exclsys && o.tag == excltag) continue;
        const std::string text = std::string("C") + static_cast<char>(newstate) + o.tag + '\x01' + (reason ? reason : "") +
                                 '\x01' + Local() + '\x01' + tag();
        if (cfgstore::CommonCopiesLater::Keep(o.system, text)) continue;
        if (qdbsendremote(nullptr, o.system.c_str(), 'E', 'f', "%s", text.c_str()) != 0) rc = -1;
    }
    return rc;
}

int hvresource::set_below_state(const char* tg, state newstate, const char* reason) {
    if (tg != nullptr && std::strcmp(tag(), tg) == 0) return privset_state(nullptr, nullptr, newstate, reason) == 0 ? 1 : -1;
    bool any = false, failed = false;
    for (hvresource* b : below()) {
        const int r = b->set_below_state(tg, newstate, reason);
        any = any || r == 1;
        failed = failed || r == -1;
    }
    if (failed) return -1;
    if (!any) return 0;
    // Above a failed instance the others are only out of service.
    if (newstate == OSF) return privset_state(nullptr, nullptr, OSU, "depends on failed resource") == 0 ? 1 : -1;
    return privset_state(nullptr, nullptr, newstate, reason) == 0 ? 1 : -1;
}

int hvresource::set_all_state(const char* tg, state newstate, const char* reason) {
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    int last = 0;
    for (hvresource* r : listed(db))
        if (const int rc = r->set_below_state(tg, newstate, reason); rc != 0) last = rc;
    return last;
}
