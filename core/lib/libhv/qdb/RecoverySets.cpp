/*
 * Builds tag lists from the resource hierarchies. Each public walk takes the database lock and
 * fetches the manager. It returns an empty result when no manager comes back, and otherwise starts
 * from every listed root and descends through below(). HierarchyMembersOf tests each root on its
 * own and merges the members into one map. PostOrderTags and FailingSet share their bookkeeping
 * across roots, so a resource reachable from two roots is listed once. FailingSet memoises each
 * resource by whether a failing ancestor was passed on the way down.
 */
#include "RecoverySets.h"

#include "AutoQdbLock.h"
#include "DbMgr.h"
#include "hvresource.h"

#include <cstring>
#include <map>
#include <set>

namespace cfgstore {

namespace {

// r is marked before its children are walked, so a shared child is visited once. Its tag is
// appended only after all of its children, which puts children before parents.
void PostOrder(const hvresource* r, std::set<const hvresource*>* seen, std::vector<std::string>* out) {
    if (!seen->insert(r).second) return;
    for (const hvresource* c : r->below()) PostOrder(c, seen, out);
    out->emplace_back(r->tag());
}

// r and everything below it, each with its state.
void AddMembers(const hvresource* r, std::map<std::string, char>* out) {
    // The map is also the visited set: a tag already present stops the descent, and the state
    // stored first for it stays.
    if (!out->emplace(r->tag(), r->get_state()).second) return;
    for (const hvresource* c : r->below()) AddMembers(c, out);
}

// Whether r lies in the set: the failing one, below it (inherited), or
// above it. Members are added once, children first.
bool Member(const hvresource* r, bool inherited, const std::string& failing,
            std::map<std::pair<const hvresource*, bool>, bool>* memo, std::set<const hvresource*>* added,
            std::vector<std::string>* out) {
    // A resource is memoised separately for inherited true and false. Below the failing one it
    // always counts; otherwise it counts only if the failing tag lies under it.
    const auto key = std::make_pair(r, inherited);
    if (auto it = memo->find(key); it != memo->end()) return it->second;
    // Example: with A above B above C and failing tag B, C is reached with inherited true and
    // counts, B matches itself, and A counts through B, giving C, B, A.
    const bool flag = inherited || failing == r->tag();
    bool in = flag;
    for (const hvresource* c : r->below())
        if (Member(c, flag, failing, memo, added, out)) in = true;
    // added stops a resource reached by two paths, or with both flag values, from being appended
    // twice.
    if (in && added->insert(r).second) out->emplace_back(r->tag());
    (*memo)[key] = in;
    return in;
}

}  // namespace

bool InHierarchy(const hvresource* r, const char* tag, std::set<const hvresource*>* seen) {
    if (std::strcmp(r->tag(), tag) == 0) return true;
    // The tag test comes before the seen check, so a match already visited still answers true;
    // seen only stops repeated descents.
    if (!seen->insert(r).second) return false;
    for (const hvresource* c : r->below())
        if (InHierarchy(c, tag, seen)) return true;
    return false;
}

std::map<std::string, char> HierarchyMembersOf(const std::string& tag) {
    std::map<std::string, char> out;
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    if (db == nullptr) return out;
    for (const hvresource* root : hvresource::listed(db)) {
        std::set<const hvresource*> seen;
        // A fresh seen set for each root lets a resource shared by two roots be found from both,
        // so both hierarchies' members are added.
        if (InHierarchy(root, tag.c_str(), &seen)) AddMembers(root, &out);
    }
    return out;
}

std::vector<std::string> PostOrderTags() {
    std::vector<std::string> out;
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    if (db == nullptr) return out;
    std::set<const hvresource*> seen;
    for (const hvresource* root : hvresource::listed(db)) PostOrder(root, &seen, &out);
    return out;
}

std::vector<std::string> FailingSet(const std::string& failingTag) {
    std::vector<std::string> out;
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    if (db == nullptr) return out;
    std::map<std::pair<const hvresource*, bool>, bool> memo;
    std::set<const hvresource*> added;
    for (const hvresource* root : hvresource::listed(db)) Member(root, false, failingTag, &memo, &added, &out);
    return out;
}

}  // namespace cfgstore
