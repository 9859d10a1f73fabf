/*
 * Builds the restore and removal lists for one command by walking the dependency hierarchy in the
 * configuration database, asking the administrator about shared roots along the way. PlanRestore
 * and PlanRemove recurse through children and, via RestoreRoots and RemoveRoots, through the roots
 * above a tag; the done and walking sets in state_ limit each tag to one first walk per direction.
 * All walks share openWalks_, which OpenWalk counts and MayOpen checks, and a once-per-run cache
 * of in-service tags per system. BeginRun resets that cache and every flag before a run.
 */
#include "ServicePlanner.h"

#include <optional>

namespace hierman {

namespace {

// The database's "nothing found": an empty answer, not a failure.
constexpr int kNothingFound = 7;

// Counts one open walk for the length of a scope.
class OpenWalk {
public:
    // The constructor raises and the destructor lowers the count, so every return path out of a
    // walk undoes its own step.
    explicit OpenWalk(int* open) : open_(open) { ++*open_; }
    ~OpenWalk() { --*open_; }
    OpenWalk(const OpenWalk&) = delete;
    OpenWalk& operator=(const OpenWalk&) = delete;

private:
    int* open_;
};

}  // namespace

void ServicePlanner::BeginRun() {
    // The instance-state cache goes too, so a new run reads the systems again.
    state_ = State{};
    states_.clear();
    other_.clear();
    failed_ = false;
    tooDeep_ = false;
    deepTag_.clear();
    openWalks_ = 0;
}

bool ServicePlanner::MayOpen(const std::string& tag) {
    if (tooDeep_) return false;
    // One more first walk may open only while fewer than kMaxDepth are open; the first refusal
    // records the tag, and every later call refuses at once.
    if (openWalks_ < kMaxDepth) return true;
    tooDeep_ = true;
    deepTag_ = tag;
    return false;
}

bool ServicePlanner::InServiceOn(const std::string& system, const std::string& tag) {
    auto cached = states_.find(system);
    if (cached == states_.end()) {
        // One read of every instance's state per system and run.
        panelaid::Records records;
        panelaid::ConsoleDatabase& db = c_.services.db;
        // A false result with error 0 or nothing found is an empty answer and is cached as no tag
        // in service; a real failure caches nothing, so a later call reads again.
        if (!db.InstanceList(system.c_str(), panelaid::InstanceQuery{}, &records) && db.ErrorNumber() != 0 &&
            db.ErrorNumber() != kNothingFound) {
            failed_ = true;
            db.ClearError();
            return false;
        }
        db.ClearError();
        std::set<std::string> inService;
        for (const std::string& record : records) {
            // Field 7 holds the instance state and field 4 the tag; only the states ISP and ISU
            // count as in service.
            const std::string state = RecordField(record, 7);
            if (state == "ISP" || state == "ISU") inService.insert(RecordField(record, 4));
        }
        cached = states_.emplace(system, std::move(inService)).first;
    }
    return cached->second.count(tag) != 0;
}

std::vector<std::string> ServicePlanner::Children(const std::string& tag) {
    panelaid::Records records;
    panelaid::ConsoleDatabase& db = c_.services.db;
    std::vector<std::string> children;
    // Field 2 of each child record is the child's tag. A failure leaves the list empty and marks
    // the plan failed, so the walk goes on but the caller drops the hierarchy.
    if (db.DependencyList(c_.System().c_str(), tag.c_str(), panelaid::Relation::Children, &records)) {
        for (const std::string& record : records) children.push_back(RecordField(record, 2));
    } else if (db.ErrorNumber() != 0 && db.ErrorNumber() != kNothingFound) {
        failed_ = true;
    }
    db.ClearError();
    return children;
}

std::vector<std::string> ServicePlanner::Roots(const std::string& tag) {
    bool readFailed = false;
    std::vector<std::string> roots = c_.queries.RootList(c_.System().c_str(), tag.c_str(), &readFailed);
    // Every tag has at least itself as root: an empty list is a failed read.
    if (readFailed || roots.empty()) failed_ = true;
    return roots;
}

bool ServicePlanner::RootSelected(const std::string& root) {
    CMatrixCell* cell = c_.view.FindRoot(root);
    // The cell is found again by tag; a root with no cell counts as not selected.
    return cell != nullptr && cell->selected;
}

void ServicePlanner::DeselectRoot(const std::string& root) { c_.Deselect(c_.view.FindRoot(root)); }

int ServicePlanner::ConfirmInService(const std::string& tag) {
    std::string backup;
    const bool hasBackup = c_.Backup(tag, &backup);
    // Without a backup, other_ is the view's own system: no holder removal is planned, and only
    // the alive check uses it.
    other_ = hasBackup ? backup : c_.System();
    const bool alive = c_.Alive(other_);
    // Only the removal plan on the holder changes the state before the
    // answer: kept to be put back on a refusal.
    std::optional<State> saved;
    const std::size_t removals = state_.removal.size();
    if (hasBackup && alive) {
        saved = state_;
        // The remote walk adds to removal each tag of the hierarchy in service on the holder; if
        // two are, removal grows by two and the dialog says Transfer Service from the holder.
        PlanRemove(tag, true, 0);
        // Too deep: returns 0 without asking, and the saved state is not put back, because the
        // run's plan will not be used.
        if (tooDeep_) return 0;
    }
    const bool transfer = state_.removal.size() > removals;
    const std::string text = transfer ? "Transfer Service from " + other_ : "In Service";
    bool go = c_.host.Confirm(text, tag);
    if (go && !hasBackup)
        go = c_.AskYes(tag + " has no Secondary!\nDo you want to continue?", panelaid::BoxIcon::Warning);
    if (go && !alive)
        go = c_.AskYes(tag + ": Backup is Out of Service!\nDo you want to continue?", panelaid::BoxIcon::Warning);
    // Only a refusal puts the state back, and only when the holder walk ran.
    if (!go && saved) state_ = std::move(*saved);
    return go ? 1 : 0;
}

int ServicePlanner::ConfirmOutOfService(const std::string& tag) {
    std::string backup;
    const bool hasBackup = c_.Backup(tag, &backup);
    other_ = hasBackup ? backup : c_.System();
    // The holder is not checked for being alive here, unlike In Service.
    if (!c_.host.Confirm("Out Service", tag)) return 0;
    if (!hasBackup && !c_.AskYes(tag + " has no Secondary!\nDo you want to continue?", panelaid::BoxIcon::Warning))
        return 0;
    return 1;
}

void ServicePlanner::PlanRestore(const std::string& tag, int depth) {
    if (tooDeep_) return;
    std::optional<ActionStatus> status;
    // Only a walk started at depth 0 shows its own status text; child walks, and roots walked at
    // depth 1, run under it.
    if (depth == 0) status.emplace(c_, "Determining the objects to restore to service with " + tag);
    // A tag whose first walk has finished is not walked or listed again in this run.
    if (state_.restoreDone.count(tag) != 0) return;
    // A tag met again while its own walk is still open (a root above it
    // that depends on it, or a loop in a damaged database) walks only the
    // children not open themselves and takes its place in the list.
    const bool again = !state_.restoreWalking.insert(tag).second;
    std::optional<OpenWalk> level;
    if (!again) {
        // At the limit the walk stops here, leaving the tag out of the list.
        if (!MayOpen(tag)) return;
        level.emplace(&openWalks_);
        // A root's walk reaches tag again through its children (the again case), so tag is listed
        // before the root that depends on it.
        RestoreRoots(tag);
    }
    if (tooDeep_) return;
    for (const std::string& child : Children(tag)) {
        if (tooDeep_) return;
        if (again && state_.restoreWalking.count(child) != 0) continue;
        PlanRestore(child, depth + 1);
    }
    if (tooDeep_) return;
    // Added after all children, so the restore list runs bottom-up; a tag already in service here
    // is not listed.
    if (!InServiceOn(c_.System(), tag)) AddTag(&state_.restore, tag);
    // Only the first walk marks the tag done; an again walk leaves it open.
    if (!again) state_.restoreDone.insert(tag);
}

void ServicePlanner::RestoreRoots(const std::string& tag) {
    for (const std::string& root : Roots(tag)) {
        if (tooDeep_) return;
        // A root already asked about in this run, including every selected root the command has
        // taken up, is skipped.
        if (!state_.markedRestore.insert(root).second) continue;
        if (InServiceOn(c_.System(), root)) continue;
        if (RootSelected(root)) {
            DeselectRoot(root);
            // A selected root gets the full confirmation, holder removal included, and its own
            // status text; an unselected one gets only a yes/no question and a walk at depth 1.
            // The second deselect looks the cell up again, in case the dialog let the view
            // refresh.
            if (ConfirmInService(root) == 1) PlanRestore(root, 0);
            DeselectRoot(root);
        } else if (c_.AskYes(root + " Depends on " + tag + "\nBring " + root + " in Service too?",
                             panelaid::BoxIcon::Question)) {
            PlanRestore(root, 1);
        }
    }
}

void ServicePlanner::PlanRemove(const std::string& tag, bool remote, int depth) {
    if (tooDeep_) return;
    std::optional<ActionStatus> status;
    if (depth == 0)
        status.emplace(c_, remote ? "Determining the state of " + tag + " on " + other_
                                  : "Determining which objects to remove from service with " + tag);
    // Local and holder walks use separate done and walking sets, so planning removal on the holder
    // does not keep the same tag from being planned locally.
    const int mode = remote ? 1 : 0;
    if (state_.removeDone[mode].count(tag) != 0) return;
    const bool again = !state_.removeWalking[mode].insert(tag).second;
    std::optional<OpenWalk> level;
    if (!again) {
        if (!MayOpen(tag)) return;
        level.emplace(&openWalks_);
    }
    // An again walk skips the roots; its first walk asks about them.
    const bool rootsTaken = again || RemoveRoots(tag, remote, depth);
    if (tooDeep_) return;
    if (!rootsTaken) {
        // Refused: the tag and everything below it stay in service.
        state_.removeDone[mode].insert(tag);
        return;
    }
    // Listed before its children, so the removal list runs top-down; only a tag in service on the
    // walked system (the holder when remote) is listed.
    if (InServiceOn(remote ? other_ : c_.System(), tag)) AddTag(&state_.removal, tag);
    for (const std::string& child : Children(tag)) {
        if (tooDeep_) return;
        if (again && state_.removeWalking[mode].count(child) != 0) continue;
        PlanRemove(child, remote, depth + 1);
    }
    if (tooDeep_) return;
    if (!again) state_.removeDone[mode].insert(tag);
}

bool ServicePlanner::RemoveRoots(const std::string& tag, bool remote, int depth) {
    bool refused = false;
    for (const std::string& root : Roots(tag)) {
        if (tooDeep_) return false;
        if (refused) {
            // After one refusal the remaining roots are only marked, so none of them is asked
            // about later in the run.
            state_.markedRemove.insert(root);
            continue;
        }
        if (!state_.markedRemove.insert(root).second) continue;
        if (remote) {
            // On the holder nothing is asked: each root in service there is planned at depth 0,
            // with its own status text.
            if (InServiceOn(other_, root)) PlanRemove(root, true, 0);
            continue;
        }
        if (!InServiceOn(c_.System(), root)) continue;
        if (RootSelected(root)) {
            DeselectRoot(root);
            if (ConfirmOutOfService(root) == 1) PlanRemove(root, false, 0);
            DeselectRoot(root);
        } else if (c_.AskYes(root + " Depends on " + tag + "\nBring " + root + " Out of Service too?",
                             panelaid::BoxIcon::Question)) {
            PlanRemove(root, false, depth + 1);
        } else {
            refused = true;
        }
    }
    return !refused;
}

}  // namespace hierman
