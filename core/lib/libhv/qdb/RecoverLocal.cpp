// Local recovery of one failure event: the candidates (the failing resource
// and every instance above it with a recovery script for the event) are
// tried farthest first, each once; when none succeeds the failing
// hierarchy leaves service here and its shared members go to the systems
// that share them.
#include "qdbrecover.h"

#include "AutoQdbLock.h"
#include "DbMgr.h"
#include "RecoverySets.h"
#include "RunningAction.h"
#include "flg.h"
#include "hvresource.h"
#include "qdberr.h"
#include "qdbexec.h"
#include "qdbkivra.h"
#include "qdbpaths.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

namespace {

// The search state of one event, in this process's memory: other
// processes' walks cannot clear it.
struct Search {
    // Maps an instance's tag to its distance from the failing instance: 1 for the failing instance
    // itself, 2 for the one directly above it, and so on. Only instances that have a recovery
    // script for the event are entered, and a tried candidate is set back to 0.
    std::map<std::string, unsigned> distance;
    // The distance now being searched for: it starts at the largest recorded distance and drops by
    // one whenever no untried candidate is left at that distance.
    unsigned maxLength = 0;
    // Both are set when an instance's id matches the failing identifier; an empty failedTag
    // afterwards means that nothing matched.
    std::string failedTag, failedId;
};

// A class or event name that would leave the recovery directory.
bool BadName(const char* s) {
    // Rejects null, empty, ".", ".." and any name holding '/', so that recovery_script returns an
    // empty path for such names and FindFailed's access check then fails.
    return s == nullptr || *s == '\0' || std::strchr(s, '/') != nullptr || std::strcmp(s, ".") == 0 ||
           std::strcmp(s, "..") == 0;
}

// Returns r's distance from the failing instance: 1 when r carries the identifier, else one more
// than the smallest nonzero distance among the instances below it, else 0. For a failing F below P
// below Q, the walk from Q gives F 1, P 2 and Q 3.
unsigned FindFailed(const hvresource* r, const char* evclass, const char* event, const char* id, Search* s,
                    std::map<const hvresource*, unsigned>* memo) {
    // The memo holds every result by pointer, so a shared instance is walked only once, across all
    // the roots as well.
    if (auto it = memo->find(r); it != memo->end()) return it->second;
    unsigned d = 0;
    if (std::strcmp(r->id(), id) == 0) {
        s->failedTag = r->tag();
        s->failedId = r->id();
        d = 1;
    } else {
        unsigned m = 0;
        for (const hvresource* c : r->below()) {
            const unsigned cd = FindFailed(c, evclass, event, id, s, memo);
            // A child's 0 means that it does not lead to the failing instance and is ignored; the
            // nearest path wins.
            if (cd != 0 && (m == 0 || cd < m)) m = cd;
        }
        d = m == 0 ? 0 : m + 1;
    }
    // An instance becomes a candidate only if it leads to the failing instance and its script file
    // exists.
    if (d != 0 && ::access(qdbrecover::recovery_script(r, evclass, event).c_str(), F_OK) == 0) {
        s->distance[r->tag()] = d;
        if (d > s->maxLength) s->maxLength = d;
    }
    (*memo)[r] = d;
    return d;
}

// A depth-first search for the first instance whose recorded distance equals maxLength; it returns
// that instance's tag, or an empty string. The visited set keeps one search from entering a shared
// instance twice.
std::string Farthest(const hvresource* r, const Search& s, std::set<const hvresource*>* visited) {
    if (!visited->insert(r).second) return "";
    // A tried candidate holds 0, and maxLength never falls below 1 while this runs, so a tried
    // candidate is never chosen again.
    if (auto it = s.distance.find(r->tag()); it != s.distance.end() && it->second == s.maxLength) return r->tag();
    for (const hvresource* c : r->below())
        if (std::string t = Farthest(c, s, visited); !t.empty()) return t;
    return "";
}

// Sets the description of the instance with the identifier (state kept).
// false when it is gone.
bool Describe(const std::string& id, const std::string& text, std::string* tag = nullptr, bool unlessOsf = false) {
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    hvresource* r = db ? hvresource::findres(db, nullptr, id.c_str()) : nullptr;
    if (r == nullptr) return false;
    if (tag) *tag = r->tag();
    const state st = r->get_state();
    // ILLSTATE means that there is no state to keep. With unlessOsf set, an instance already OSF
    // keeps its description.
    if (st != ILLSTATE && !(unlessOsf && st == OSF)) r->privset_state(nullptr, nullptr, st, text.c_str());
    return true;
}

}  // namespace

// Builds root/subsys/<app>/resources/<type>/recovery/<class>/<event>, or an empty string for a bad
// class or event name.
std::string qdbrecover::recovery_script(const hvresource* r, const char* evclass, const char* event) {
    if (BadName(evclass) || BadName(event)) return std::string();
    return std::string(gps(kPathRoot)) + "/subsys/" + r->app() + "/resources/" + r->typ() + "/recovery/" + evclass +
           "/" + event;
}

// Returns the failing tag when the hierarchy must leave service here, with result -2 (no script)
// or -3 (every candidate failed). Otherwise it returns an empty string, with result 0 or -4 (the
// instance is gone, or the system was fenced).
std::string qdbrecover::local_recovery(const char* evclass, const char* event, const char* id, const char* args,
                                       int* result) {
    *result = 0;
    Search s;
    state st = ILLSTATE;
    {
        AUTO_QDB_LOCK(lk);
        DbMgr* db = lk.getDbMgr(nullptr, -1, 1, 1);
        if (db == nullptr) return "";
        std::map<const hvresource*, unsigned> memo;
        // Every listed root is walked under one memo, which fills the distances and the failing
        // instance.
        for (const hvresource* root : hvresource::listed(db)) FindFailed(root, evclass, event, id, &s, &memo);
        if (hvresource* f = hvresource::findres(db, s.failedTag.c_str(), nullptr)) st = f->get_state();
    }
    if (s.failedTag.empty()) {
        hv_err(__FILE__, __LINE__, 23, 420, QDB_NOEXIST, "no resource matches failing resource identifier \"%s\"", id);
        return "";
    }
    std::string tag = s.failedTag;
    char text[kActionTextMax];
    std::snprintf(text, sizeof text, "experienced failure event \"%s,%s\"", evclass, event);
    Describe(s.failedId, text);
    hv_err(__FILE__, __LINE__, 3, 404, "resource \"%s\" with id \"%s\" has %s\n", tag.c_str(), id, text);
    // A failing instance that is missing, OSF or OSU has nothing to recover, and the result stays
    // 0.
    if (st == ILLSTATE || st == OSF || st == OSU) {
        hv_err(__FILE__, __LINE__, 3, 405, "resource \"%s\" was already in state \"%s\" before event ocurred\n", tag.c_str(),
               hvresource::convstate(st));
        return "";
    }
    if (st == ISU) return "";
    // No instance on the path has a script for this event, so no candidate is run.
    if (s.maxLength == 0) {
        std::snprintf(text, sizeof text, "no local recovery found for failure event \"%s,%s\"", evclass, event);
        Describe(s.failedId, text);
        hv_err(__FILE__, __LINE__, 23, 421, QDB_NOEXIST, "%s for failing resource \"%s\" with identifier \"%s\"", text,
               tag.c_str(), id);
        *result = -2;
        return tag;
    }
    std::string used;
    // Each pass runs the farthest untried candidate. With scripts at distances 3 and 1, the one at
    // 3 fails and becomes 0; 3 then has nothing left, and neither has 2. The failing instance at 1
    // runs next, and if it fails, -3 follows.
    for (;;) {
        std::string c;
        std::string script;
        {
            // The lock is held only while the candidate is chosen and its path is built, never
            // while its script runs.
            AUTO_QDB_LOCK(lk);
            DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
            std::set<const hvresource*> visited;
            for (const hvresource* root : hvresource::listed(db)) {
                c = Farthest(root, s, &visited);
                if (!c.empty()) break;
            }
            if (hvresource* cr = c.empty() ? nullptr : hvresource::findres(db, c.c_str(), nullptr))
                script = recovery_script(cr, evclass, event);
        }
        if (c.empty()) {
            if (s.maxLength <= 1) {
                std::snprintf(text, sizeof text, "all attempts at local recovery have failed after event \"%s,%s\"",
                              evclass, event);
                Describe(s.failedId, text);
                hv_err(__FILE__, __LINE__, 23, 396, "%s occurred to resource \"%s\"", text, tag.c_str());
                *result = -3;
                return tag;
            }
            // The search steps one level closer to the failing instance.
            --s.maxLength;
            continue;
        }
        std::snprintf(text, sizeof text, "attempting recovery using resource \"%s\" after failure by event \"%s,%s\"",
                      c.c_str(), evclass, event);
        Describe(s.failedId, text);
        hv_err(__FILE__, __LINE__, 6, 406, "%s on resource \"%s\"\n", text, tag.c_str());
        // The caller's arguments follow the script path after a single space.
        const std::string command = script + " " + (args ? args : "");
        int status = 0;
        {
            // The candidate's recovery script acts on the candidate: a stop
            // meanwhile leaves it OSF.
            const cfgstore::ActionOn serving(c.c_str(), "recovery");
            status = run(command.c_str());
        }
        qdberrcheck();
        if (status == 0) {
            used = c;
            break;
        }
        // Taken over meanwhile: no further candidate is tried, nothing
        // recorded on what it held.
        if (cfgstore::Fenced()) {
            *result = -4;
            return "";
        }
        std::snprintf(text, sizeof text, "recovery failed after event \"%s,%s\" using recovery at resource \"%s\"",
                      evclass, event, c.c_str());
        hv_err(__FILE__, __LINE__, 3, 408, "%s on failing resource \"%s\"\n", text, tag.c_str());
        // The failing instance vanished while the scripts ran, so the transfer is given up with
        // -4.
        if (!Describe(s.failedId, text, &tag)) {
            *result = -4;
            return "";
        }
        // Marks this candidate as tried so that the next pass passes over it.
        s.distance[c] = 0;
    }
    std::snprintf(text, sizeof text, "recovery succeeded after event \"%s,%s\" using recovery at resource \"%s\"",
                  evclass, event, used.c_str());
    hv_err(__FILE__, __LINE__, 6, 407, "%s on failing resource \"%s\"\n", text, tag.c_str());
    // The success text is written unless the instance was marked OSF meanwhile.
    Describe(s.failedId, text, nullptr, true);
    return "";
}

// Reserves the local shared members of the failing set with 'R', then runs local recovery. If that
// leaves a failing tag, the members are removed and marked OSF, and the shared ones are gathered
// for transfer. Reservations are cleared, inter-machine recovery runs when the result is nonzero,
// and the restore action is posted.
int qdbrecover::local_start_recovery(const char* evclass, const char* event, const char* id, const char* args) {
    std::string failing;
    {
        AUTO_QDB_LOCK(lk);
        lk.getDbMgr(nullptr, -1, 1, 1);
        qdberrcheck();
        hv_debug(__FILE__, __LINE__, "LD.recover.local_start_recovery", "local_start_recovery: clas=%s event=%s nam=%s\n",
                 evclass, event, id);
        hvresource* f = hvresource::findins(1, nullptr, id, nullptr);
        if (f == nullptr) return qdberrcheck();
        failing = f->tag();
    }
    xferlist_c list;
    for (const std::string& t : cfgstore::FailingSet(failing)) {
        if (!cfgstore::IsSharedLocal(t.c_str())) continue;
        // Composites are reserved only for a tag whose add_to_list call returned 0.
        if (list.add_to_list(t.c_str()) == 0) check_composites_to_reserve(t, list);
    }
    char buf[2000];
    const char* reslist = list.conv_list_to_string(buf);
    hv_debug(__FILE__, __LINE__, "LD.recover.local_start_recovery", "local_start_recovery: reslistp=%s\n",
             reslist ? reslist : "NULL");
    // A failed reservation ends the call with the error record's result, and nothing is recovered.
    if (hvresource::reserve_resources(reslist, 'R') != 0) return qdberrcheck();
    hv_debug(__FILE__, __LINE__, "LD.recover.local_start_recovery", "local_start_recovery: DO LOCAL clas=%s event=%s nam=%s\n",
             evclass, event, id);
    // The list is emptied here and is later reused for the members to transfer.
    list.remove_list();
    int rec = 0;
    const std::string f = local_recovery(evclass, event, id, args, &rec);
    hv_debug(__FILE__, __LINE__, "LD.recover.local_start_recovery", "local_start_recovery: recret=%d failedtag=%s", rec,
             f.empty() ? "NULL" : f.c_str());
    int r = 0;
    if (!f.empty()) {
        qdberrcheck();
        // A stale flag that already exists is not an error.
        if (flg_create(nullptr, "!object.table_stale") != 0 && Qdb_errno == QDB_EXIST) qdberrclr();
        std::string descr;
        {
            AUTO_QDB_LOCK(lk);
            DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
            // The description recovery left is read before the removes, so the OSF marking carries
            // it.
            if (hvresource* fr = db ? hvresource::findres(db, f.c_str(), nullptr) : nullptr) descr = fr->get_statedescr();
        }
        // The members still in service leave it by their remove scripts,
        // parents first, before the hierarchy is marked failed: otherwise
        // they would stay up here while the other system restores the same
        // shared resources. A failed remove is reported; the transfer goes on.
        const std::vector<std::string> members = cfgstore::FailingSet(f);
        for (const std::string& t : members)
            if (qdbkivra::qdbperfaction(nullptr, nullptr, t.c_str(), "remove", const_cast<char*>("-R"), KIVRA_ALL, 1, 0) != 0)
                qdberrcheck();
        hvresource::set_all_state(f.c_str(), OSF, descr.c_str());
        qdberrcheck();
        for (const std::string& t : members) {
            if (!cfgstore::IsSharedLocal(t.c_str())) continue;
            if (list.add_to_list(t.c_str()) == 0 && check_for_composites(t, true, list) != 0) r = -1;
        }
    }
    qdberrcheck();
    // This process's reservations are released before any inter-machine step.
    if (hvresource::clear_reservations(static_cast<long>(::getpid())) != 0) return qdberrcheck();
    // Any nonzero local result (-2, -3 or -4) goes on to inter-machine recovery with the gathered
    // list.
    if (rec != 0) {
        hv_debug(__FILE__, __LINE__, "LD.recover.local_start_recovery", "local_start_recovery: DO INTER clas=%s event=%s nam=%s\n",
                 evclass, event, id);
        r = local_intermachine_recovery(list);
    }
    qdberrcheck();
    // The restore action is posted on every path that reaches here, and its failure turns the
    // result into -1.
    const int post = qdbkivra::qdbglobact(1, "restore", nullptr);
    list.remove_list();
    return post != 0 ? -1 : r;
}
