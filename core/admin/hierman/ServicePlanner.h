// Plans, with the administrator, which resources an In Service or Out of
// Service command moves and in which order: the restore list bottom-up
// (children before their parents), the removal list top-down. Hierarchies
// that share resources are asked about. Each tag is walked once per run;
// the roots already asked about are remembered by tag, so a root without a
// cell in the view (an older picture, a full grid) is simply not selected.
// A failed database read marks the plan as failed; the caller drops that
// hierarchy's part. The states of a system's instances are read once per
// run (the picture the administrator plans on). The walks go at most
// kMaxDepth tags deep: a longer chain (only a damaged database makes one)
// stops the run without another question, and the caller plans nothing.
#pragma once

#include "ActionContext.h"
#include "HierarchyQueries.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace hierman {

class ServicePlanner {
public:
    // The most first walks of tags open at once: a chain of this many tags
    // still plans. The same bound the root and backup searches keep.
    static constexpr int kMaxDepth = panelaid::HierarchyQueries::kMaxDepth;

    explicit ServicePlanner(ActionContext& c) : c_(c) {}

    // Forgets everything of the last run.
    void BeginRun();

    // 1 when the administrator goes on with bringing tag into service here
    // (the removal plan on its holder made); 0 to skip it, the plan as it was.
    int ConfirmInService(const std::string& tag);
    int ConfirmOutOfService(const std::string& tag);
    void PlanRestore(const std::string& tag, int depth);
    void PlanRemove(const std::string& tag, bool remote, int depth);

    // Marks a root as asked about for restoring (1) or removing (2).
    void MarkRestore(const std::string& root) { state_.markedRestore.insert(root); }
    void MarkRemove(const std::string& root) { state_.markedRemove.insert(root); }

    // The whole planning state, for putting a refused hierarchy's part back.
    struct State {
        std::vector<std::string> removal, restore;
        std::set<std::string> markedRestore, markedRemove;
        std::set<std::string> restoreDone, restoreWalking;
        std::set<std::string> removeDone[2], removeWalking[2];
    };
    State Save() const { return state_; }
    void Restore(State saved) { state_ = std::move(saved); }

    const std::vector<std::string>& Removal() const { return state_.removal; }
    const std::vector<std::string>& RestoreList() const { return state_.restore; }
    void ClearLists() {
        state_.removal.clear();
        state_.restore.clear();
    }
    // The backup or holder found last.
    const std::string& Other() const { return other_; }
    bool Failed() const { return failed_; }
    void ClearFailure() { failed_ = false; }
    // Whether this run met a chain deeper than kMaxDepth; it asks nothing
    // more and its plan is not to be used. DeepTag() is where it stopped.
    bool TooDeep() const { return tooDeep_; }
    const std::string& DeepTag() const { return deepTag_; }

private:
    // Reads that note a failure (anything but "nothing found").
    bool InServiceOn(const std::string& system, const std::string& tag);
    std::vector<std::string> Children(const std::string& tag);
    std::vector<std::string> Roots(const std::string& tag);
    // Clears the selection of a root's cell, found again by its tag (a
    // dialog may have let the view be refreshed).
    void DeselectRoot(const std::string& root);
    bool RootSelected(const std::string& root);
    // The roots above tag that the restore walk asks about.
    void RestoreRoots(const std::string& tag);
    // False after the administrator refused to take a dependent root out.
    bool RemoveRoots(const std::string& tag, bool remote, int depth);
    // Whether tag's first walk may open one level deeper: false when the
    // run is too deep already, or becomes so at tag with kMaxDepth first
    // walks open. A walk met again is no level of its own: it only opens
    // the first walks of the children not open themselves.
    bool MayOpen(const std::string& tag);

    ActionContext& c_;
    State state_;
    std::string other_;
    bool failed_ = false;
    bool tooDeep_ = false;
    std::string deepTag_;
    int openWalks_ = 0;
    // The tags in service per system, read once per run.
    std::map<std::string, std::set<std::string>> states_;
};

}  // namespace hierman
