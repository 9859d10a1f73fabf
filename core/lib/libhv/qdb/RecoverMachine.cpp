// A system has failed: the survivor restores the shared resources that ran
// there. Those whose primary was on the dead system, and also local
// primaries whose secondary on the dead system was in service in the last
// copy of its database held here (the hierarchy had failed over to it).
#include "qdbrecover.h"

#include "AutoQdbLock.h"
#include "CrashPoint.h"
#include "DbMgr.h"
#include "InstanceSeams.h"
#include "QdbLock.h"
#include "RecoveryOwner.h"
#include "RecoverySets.h"
#include "RunningAction.h"
#include "ShmMgr.h"
#include "hvresource.h"
#include "qdberr.h"
#include "qdbkivra.h"
#include "qdbpaths.h"

#include "flg.h"
#include "systems.h"

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace {

const char* Local() { return pQdb_uname ? pQdb_uname : ""; }

// The state of tag in the copy of system's database held here, without
// loading it (the system is gone).
state HeldCopyState(const std::string& system, const std::string& tag) {
    AUTO_QDB_LOCK(lk);
    lk.lock(-1);
    DbMgr* db = ShmMgr::findDbMgr(system.c_str(), 0);
    hvresource* r = db ? hvresource::findres(db, tag.c_str(), nullptr) : nullptr;
    return r ? r->get_state() : ILLSTATE;
}

// Whether tag's own copy here is in service: a restore of its hierarchy
// can fail on another member while tag itself came in.
bool InServiceHere(const std::string& tag) {
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    const hvresource* r = db ? hvresource::findres(db, tag.c_str(), nullptr) : nullptr;
    return r != nullptr && hvresource::in_service(r->get_state());
}

// An instance of tag's hierarchies whose restore failed (one of failed),
// or "": a restore of tag would run its failing script again.
std::string FailedMemberOf(const std::string& tag, const std::set<std::string>* failed) {
    if (failed == nullptr || failed->empty()) return "";
    for (const auto& [member, state] : cfgstore::HierarchyMembersOf(tag))
        if (failed->count(member) != 0) return member;
    return "";
}

}  // namespace

int qdbrecover::local_restore_res(const std::string& tag, const char* system, xferlist_c& list,
                                  std::set<std::string>* failed) {
    if (list.contains(tag)) return 0;
    list.add_to_list(tag.c_str());
    hv_debug(__FILE__, __LINE__, "LD.recover.multrecover", "local_restore_res: tg=%s machine=%s ma=%s\n", tag.c_str(),
             Local(), system);
    cfgstore::EquivalencySide other;
    bool take = cfgstore::Seams().sharedPartner(Local(), tag.c_str(), false, &other) && other.system == system;
    if (!take && cfgstore::Seams().sharedPartner(Local(), tag.c_str(), true, &other) && other.system == system)
        take = hvresource::in_service(HeldCopyState(other.system, other.tag));
    if (!take) return 0;
    hv_debug(__FILE__, __LINE__, "LD.recover.multrecover", "local_restore_res: tg=%s ma=%s other=%s:%s\n", tag.c_str(),
             system, other.system.c_str(), other.tag.c_str());
    // The restore runs tag's hierarchies whole: one that holds an instance
    // whose restore failed in this pass is not run again in it, whichever
    // of its members (or of another hierarchy sharing that instance) asks.
    if (const std::string member = FailedMemberOf(tag, failed); !member.empty()) {
        hv_debug(__FILE__, __LINE__, "LD.recover.multrecover",
                 "local_restore_res: tg=%s: the restore of \"%s\" in its hierarchy failed in this pass\n", tag.c_str(),
                 member.c_str());
        return -1;
    }
    hv_err(__FILE__, __LINE__, 6, 418, "SHARED resource \"%s\" is being restored because machine \"%s\" has failed\n",
           tag.c_str(), system);
    qdbkivra::qdbglobact(0, "restore", nullptr);
    if (const int rc = hvresource::reserve_resources(tag.c_str(), 'R'); rc != 0) return rc;
    const int a = qdbkivra::qdbperfaction(nullptr, nullptr, tag.c_str(), "restore", const_cast<char*>("-R"), KIVRA_ALL, 1, 0);
    cfgstore::PausePoint("outcome-recorded");
    hvresource::clear_reservations(static_cast<long>(::getpid()));
    if (a != 0 && failed != nullptr)
        for (const auto& [member, state] : cfgstore::HierarchyMembersOf(tag))
            if (state == OSF) failed->insert(member);
    if (a == 0) {
        hv_err(__FILE__, __LINE__, 9, 418, "Holdervane: resource \"%s\" restored because machine \"%s\" has failed\n",
               tag.c_str(), system);
        AUTO_QDB_LOCK(lk);
        DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
        hvresource* r = db ? hvresource::findres(db, tag.c_str(), nullptr) : nullptr;
        if (r && r->get_inittype() == SEC_ISP) return r->set_inittype(AUTOSEC_ISP);
        return 0;
    }
    if (InServiceHere(tag))
        hv_err(__FILE__, __LINE__, 3, 419, "restore of the hierarchy of resource \"%s\" has failed: \"%s\" itself is in service\n",
               tag.c_str(), tag.c_str());
    else
        hv_err(__FILE__, __LINE__, 3, 419, "restore of resource \"%s\" has failed\n", tag.c_str());
    return a;
}

int qdbrecover::local_mach_restore(const char* system) {
    if (system == nullptr || *system == '\0') return hv_err(__FILE__, __LINE__, 23, 0, QDB_ARGS, "no failed system named");
    // One recovery of a loss at a time: a second start (the manager back
    // while this one runs, the start-up pass) leaves it to the first.
    int owner = 0;
    switch (cfgstore::ClaimRecovery(system, &owner)) {
    case cfgstore::RecoveryClaim::Running:
        hv_err(__FILE__, __LINE__, 6, 0, "recovery of machine \"%s\" is not started again: process %d runs it\n", system,
               owner);
        return 0;
    case cfgstore::RecoveryClaim::Unknown:
        return hv_err(__FILE__, __LINE__, 23, 0, QDB_NOEXIST, "recovery of machine \"%s\" is not started: no such system",
                      system);
    case cfgstore::RecoveryClaim::NotDue:
        hv_err(__FILE__, __LINE__, 6, 0,
               "recovery of machine \"%s\" is not started: it is not down, or its loss is recovered already\n", system);
        return 0;
    case cfgstore::RecoveryClaim::Refused:
        return hv_err(__FILE__, __LINE__, 23, 0, QDB_UNIX,
                      "recovery of machine \"%s\" is not started: this process cannot read its own identity", system);
    case cfgstore::RecoveryClaim::Lost:
        return hv_err(__FILE__, __LINE__, 23, 0, QDB_EXIST,
                      "recovery of machine \"%s\" is not started: this process lost what it held to another process",
                      system);
    case cfgstore::RecoveryClaim::Owned: break;
    }
    hv_err(__FILE__, __LINE__, 6, 0, "recovery of machine \"%s\" is owned by process %d\n", system, owner);
    cfgstore::PausePoint("recovery-claimed");
    int rc = 0;
    // A new loss of the system while this ran is recovered by this owner
    // too; a stop leaves it to the next recovery.
    bool restoredAll = false;
    do {
        rc = restore_lost_machine(system, &restoredAll);
        cfgstore::PausePoint("recovery-ending");
        // Taken over while it ran (stalled past a time-out): it stops there
        // and leaves the loss open to a recovery that owns it whole.
        if (cfgstore::Fenced()) {
            cfgstore::GiveUpRecovery();
            return -1;
        }
    } while (!cfgstore::EndRecovery(system, restoredAll) && !cfgstore::StopRequested());
    return rc;
}

int qdbrecover::restore_lost_machine(const char* system, bool* restoredAll) {
    int rc = 0;
    xferlist_c list;
    std::vector<std::string> failed;
    std::set<std::string> failedMembers;
    for (const std::string& tag : cfgstore::PostOrderTags()) {
        if (cfgstore::Fenced()) break;
        if (local_restore_res(tag, system, list, &failedMembers) != 0) {
            const int e = qdberrcheck();
            rc = e != 0 ? e : -1;
            failed.push_back(tag);
        }
    }
    // A restore refused while the lost system still held what it ran (a
    // partition: it lives on, cut off) is tried again while that system stays
    // down: once it really dies its hold goes with it.
    for (int round = 0; !failed.empty() && !cfgstore::Fenced() && round < pQdb_restoreretries; ++round) {
        std::this_thread::sleep_for(std::chrono::seconds(pQdb_restoreretrysecs > 0 ? pQdb_restoreretrysecs : 1));
        if (cfgstore::StopRequested() || cfgstore::Fenced() || sys_getstate(nullptr, system) != 'D') {
            qdberrclr();
            break;
        }
        std::vector<std::string> again;
        failedMembers.clear();
        for (const std::string& tag : failed) {
            list.test_and_remove_from_list(tag.c_str());
            if (FailedMemberOf(tag, &failedMembers).empty())
                hv_err(__FILE__, __LINE__, 6, 418,
                       "restore of resource \"%s\" tried again (%d of %d): machine \"%s\" is still down\n", tag.c_str(),
                       round + 1, pQdb_restoreretries, system);
            if (local_restore_res(tag, system, list, &failedMembers) != 0) {
                qdberrcheck();
                again.push_back(tag);
            }
        }
        failed.swap(again);
    }
    if (cfgstore::Fenced()) {
        hv_err(__FILE__, __LINE__, 3, 419,
               "Holdervane: recovery of machine \"%s\" stopped: another process took over what it held, and the "
               "recovery is left to a process that owns it whole\n",
               system);
        list.remove_list();
        qdberrclr();
        return -1;
    }
    if (failed.empty()) rc = 0;
    *restoredAll = failed.empty();
    // Each one as it stands now: a member of a failed hierarchy may be in
    // service itself.
    for (const std::string& tag : failed) {
        if (InServiceHere(tag))
            hv_err(__FILE__, __LINE__, 3, 419,
                   "Holdervane: resource \"%s\" restored after the failure of machine \"%s\", but not all of its "
                   "hierarchy\n",
                   tag.c_str(), system);
        else
            hv_err(__FILE__, __LINE__, 3, 419, "Holdervane: resource \"%s\" NOT restored after the failure of machine \"%s\"\n",
                   tag.c_str(), system);
    }
    hv_err(__FILE__, __LINE__, 9, 418, "Holdervane: recovery of machine \"%s\" ended: %s\n", system,
           failed.empty() ? "everything it ran here is restored" : "some resources are NOT restored");
    const int post = qdbkivra::qdbglobact(1, "restore", nullptr);
    list.remove_list();
    qdberrclr();
    return post != 0 ? -1 : rc;
}
