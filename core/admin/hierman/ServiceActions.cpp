/*
 * Turns the administrator's selection into script runs for In Service and Out of Service. On the
 * GUI thread each selected root is planned through the shared ServicePlanner, whose run state is
 * reset before and after the loop. The planned lists are then copied into plain values (a
 * TransferJob, or a removal vector) and handed to the runner, so the worker never reads the
 * planner. The workers run bracket scripts around one script per resource. When one of those
 * fails, they strike its dependents from the lists still to run, using the database's dependency
 * relations.
 */
#include "ServiceActions.h"

#include "ScriptWords.h"

#include <algorithm>
#include <memory>

namespace hierman {

namespace {

// Takes the resources related to tag (its descendants, or its ancestors)
// out of both lists: a failed parent keeps its children in service, a
// failed child keeps its parents out.
void DropRelated(ActionContext& c, const std::string& system, const std::string& tag, bool descendants,
                 std::vector<std::string>* first, std::vector<std::string>* second) {
    ActionStatus status(c, (descendants ? "Fixing list for failed parent " : "Fixing list for failed child ") + tag);
    panelaid::Records records;
    if (c.services.db.DependencyList(system.c_str(), tag.c_str(),
                                     descendants ? panelaid::Relation::Descendants : panelaid::Relation::Ancestors,
                                     &records)) {
        for (const std::string& record : records) {
            // Field 2 of a descendant record and field 1 of an ancestor record hold the related
            // tag. Removal lists run top-down, so when parent P fails, its children still wait
            // further on in the list and are struck. Restore lists run bottom-up, so when child C
            // fails, the parents above it are still ahead and are struck.
            const std::string related = RecordField(record, descendants ? 2 : 1);
            RemoveTag(first, related);
            if (second != nullptr) RemoveTag(second, related);
        }
    }
    // The error is cleared whether or not the list was read: a failed lookup just leaves the lists
    // as they were, and the next database call starts with no error set.
    c.services.db.ClearError();
}

constexpr const char* kNothingIn = "Nothing is brought in service.";
constexpr const char* kNothingOut = "Nothing is taken out of service.";

// Empty when on is false, so the bracket's argument string then ends with the pid.
std::string Nolock(bool on) { return on ? " nolock" : ""; }

// One per-resource script: not retried.
bool RunOnce(ActionContext& c, panelaid::ScriptRunner& sh, const std::string& script, const std::string& args) {
    // A zero exit status is success; any other result makes the callers strike the tag's
    // dependents. The database error is cleared after every run, so the next lookup starts with
    // none set.
    const bool ok = sh.Execute(script, args) == 0;
    c.services.db.ClearError();
    return ok;
}

void Progress(ActionContext& c, panelaid::ScriptRunner& sh, const std::string& text) {
    sh.ProgressText(text.c_str(), c.services.bar);
}

}  // namespace

bool ServiceActions::StillDefined(const std::string& system) {
    panelaid::Records names;
    // Read afresh rather than taken from the job's names, because the administrator may have spent
    // a while in dialogs; a failed read counts as not defined.
    const bool listed = c_.services.db.SystemList(c_.System().c_str(), &names);
    c_.services.db.ClearError();
    return listed && std::find(names.begin(), names.end(), system) != names.end();
}

bool ServiceActions::DropIfFailed(const std::string& tag, const ServicePlanner::State& before) {
    if (!planner_.Failed()) return false;
    c_.Say(tag + " is left out: the configuration database could not be read while planning");
    // Only this hierarchy's part is undone: the state saved before it still holds the earlier
    // roots' lists and marks, and clearing the failure lets the next root plan normally.
    planner_.Restore(before);
    planner_.ClearFailure();
    return true;
}

bool ServiceActions::StoppedTooDeep(const std::string& tag, const std::string& nothing) {
    // Reached only for the root at which the limit is hit: later roots return at the TooDeep check
    // before planning, so the message appears once per run.
    if (!planner_.TooDeep()) return false;
    c_.Say(tag + ": the hierarchy goes deeper than " + std::to_string(ServicePlanner::kMaxDepth) + " levels (at " +
           planner_.DeepTag() + "); the configuration database may be damaged.\n" + nothing);
    return true;
}

void ServiceActions::InService() {
    if (!c_.Allowed(kGuardAll)) return;
    TransferJob job;
    panelaid::Records names;
    // A failed read is ignored here: names then stays empty, and every root later fails the holder
    // lookup and is reported as not a defined system.
    c_.services.db.SystemList(c_.System().c_str(), &names);
    c_.services.db.ClearError();
    job.names = names;
    // One optional pair per system-list entry, so the worker runs the holders in the list's order;
    // a pair is made only when some root's holder is that entry.
    job.pairs.resize(job.names.size());
    ActionStatus status(c_, "Bringing selected resource(s) in service...");
    planner_.BeginRun();
    c_.ForEachSelectedRoot([&](const std::string& tag) {
        // Marked before planning so that a root walk that reaches this tag through a dependency
        // does not ask about it again.
        planner_.MarkRestore(tag);
        c_.Deselect(c_.view.FindRoot(tag));
        if (planner_.TooDeep()) return;  // the command has stopped
        // Saved before the confirmation, because ConfirmInService may already add the holder's
        // removal plan to the state.
        const ServicePlanner::State before = planner_.Save();
        const bool go = planner_.ConfirmInService(tag) == 1;
        // The restore walk runs only after a yes; on a no, ConfirmInService has already put back
        // the holder's removal plan.
        if (go) planner_.PlanRestore(tag, 0);
        if (StoppedTooDeep(tag, kNothingIn) || !go) return;
        if (DropIfFailed(tag, before)) return;
        // Other() is the holder found by ConfirmInService: the backup, or the view's own system
        // when there is none.
        const auto at = std::find(job.names.begin(), job.names.end(), planner_.Other());
        if (at == job.names.end() || !StillDefined(planner_.Other())) {
            // The holder is not in the system list, or left it while the
            // administrator was asked (or the list could not be read).
            c_.Say(planner_.Other() + " is not a defined system");
            planner_.Restore(before);
            return;
        }
        std::optional<TransferJob::Pair>& pair = job.pairs[static_cast<std::size_t>(at - job.names.begin())];
        if (!pair) pair.emplace();
        // The totals span all roots and choose the worker's bracket scripts. The lists go into
        // this holder's pair, and ClearLists then empties them for the next root while the done
        // and marked sets stay, so a tag shared by two hierarchies is planned once.
        job.removeTotal += static_cast<int>(planner_.Removal().size());
        job.restoreTotal += static_cast<int>(planner_.RestoreList().size());
        AppendTags(&pair->removal, planner_.Removal());
        AppendTags(&pair->restore, planner_.RestoreList());
        planner_.ClearLists();
        // Only the holder found last stays in job.other; the worker gives it to the PreTransfer
        // bracket.
        job.other = planner_.Other();
    });
    // Read before BeginRun clears the flag: a too-deep run starts no worker, even for the roots
    // planned before the limit was hit.
    const bool stopped = planner_.TooDeep();
    planner_.BeginRun();
    if (!stopped && job.removeTotal + job.restoreTotal > 0) {
        job.system = c_.System();
        job.pid = c_.host.ProcessId();
        ActionContext& c = c_;
        // The job is captured by copy and the context by reference; the worker gets nothing else
        // from this command.
        c_.runner.Run([&c, job] { return TransferWorker(c, job); });
    }
    c_.host.RefreshAllViews();
}

void ServiceActions::OutOfService() {
    if (!c_.Allowed(kGuardAll)) return;
    ActionStatus status(c_, "Bringing selected resource(s) out of service...");
    planner_.BeginRun();
    c_.ForEachSelectedRoot([&](const std::string& tag) {
        planner_.MarkRemove(tag);
        c_.Deselect(c_.view.FindRoot(tag));
        if (planner_.TooDeep()) return;  // the command has stopped
        const ServicePlanner::State before = planner_.Save();
        // A refusal needs nothing put back, since ConfirmOutOfService itself plans nothing.
        if (planner_.ConfirmOutOfService(tag) != 1) return;
        planner_.PlanRemove(tag, false, 0);
        if (StoppedTooDeep(tag, kNothingOut)) return;
        // The result is not needed: the shared removal list is put back to its state before this
        // root, so only this root's part goes.
        DropIfFailed(tag, before);
    });
    // Removals build up across all roots in one list, with no ClearLists; a too-deep run keeps
    // none. other is the holder from the last confirmation, kept before BeginRun clears it.
    const std::vector<std::string> removal = planner_.TooDeep() ? std::vector<std::string>{} : planner_.Removal();
    const std::string other = planner_.Other();
    planner_.BeginRun();
    if (!removal.empty()) {
        const std::string system = c_.System();
        const std::string pid = c_.host.ProcessId();
        ActionContext& c = c_;
        c_.runner.Run([&c, system, other, removal, pid] { return OutOfServiceWorker(c, system, other, removal, pid); });
    }
    c_.host.RefreshAllViews();
}

int ServiceActions::TransferWorker(ActionContext& c, const TransferJob& job) {
    std::unique_ptr<panelaid::ScriptRunner> sh = c.host.NewScriptRunner();
    // The names as script words; the texts shown keep them as they are.
    const std::string S = panelaid::ScriptWord(job.system);
    std::string O = panelaid::ScriptWord(job.other);
    // The command's totals, not each holder's lists, decide which bracket
    // scripts run and whether they are told " nolock": a holder whose
    // hierarchies need no removal still runs inside the command's removal
    // bracket, and its restores inside the transfer, where the cluster lock
    // is held already.
    const bool removes = job.removeTotal > 0;
    const bool restores = job.restoreTotal > 0;
    const bool transfer = removes && restores;
    if (transfer) {
        Progress(c, *sh, "Executing PreTransfer scripts on " + job.system);
        // PreTransfer is given job.other, the holder found last while planning.
        c.RunAdvised(*sh, "/admin/bin/Transfer", S + " " + O + " .PreTransfer " + job.pid, __LINE__);
    }
    // Once a removal has failed, nothing more is removed or brought in.
    bool removeFailed = false;
    // Every holder's pair, in the order of the system list.
    for (std::size_t k = 0; k < job.pairs.size() && k < job.names.size(); ++k) {
        // Systems that no root's holder matched are skipped; k also stays below the size of names.
        if (!job.pairs[k]) continue;
        // O now names this holder and, after the loop, keeps the last handled holder for
        // PostTransfer.
        O = panelaid::ScriptWord(job.names[k]);
        // Copies, because failures strike tags from them while they run.
        std::vector<std::string> removal = job.pairs[k]->removal;
        std::vector<std::string> restore = job.pairs[k]->restore;
        if (removes) {
            Progress(c, *sh, "Executing PreRemove scripts on " + job.names[k]);
            // Remove scripts take the holder first and this system second; Restore and Transfer
            // take this system first.
            c.RunAdvised(*sh, "/admin/bin/Remove", O + " " + S + " .PreRemove " + job.pid + Nolock(restores), __LINE__);
        }
        // Taking the front keeps the planned top-down order. The flag is shared across holders, so
        // after one failure no later holder removes anything either.
        while (!removal.empty() && !removeFailed) {
            const std::string t = removal.front();
            removal.erase(removal.begin());
            Progress(c, *sh, "Removing " + t + " from service on " + job.names[k]);
            if (!RunOnce(c, *sh, "/admin/bin/Remove", O + " " + S + " " + panelaid::ScriptWord(t) + " " + job.pid)) {
                removeFailed = true;
                RemoveTag(&restore, t);
                // The failed tag stays in service on its holder, so it is not brought in here, and
                // its descendants there are struck from both lists: if A fails with child B, B is
                // neither removed nor restored and keeps running on the holder.
                DropRelated(c, job.names[k], t, true, &removal, &restore);
            }
        }
        if (removes) {
            Progress(c, *sh, "Executing PostRemove scripts on " + job.names[k]);
            c.RunAdvised(*sh, "/admin/bin/Remove", O + " " + S + " .PostRemove " + job.pid + Nolock(restores), __LINE__);
        }
        // Skips the restore bracket for a holder with nothing to bring in, and for every holder
        // once any removal has failed, though their remove brackets above still run.
        if (restore.empty() || removeFailed) continue;
        Progress(c, *sh, "Executing PreRestore scripts on " + job.system);
        c.RunAdvised(*sh, "/admin/bin/Restore", S + " " + O + " .PreRestore " + job.pid + Nolock(removes), __LINE__);
        while (!restore.empty()) {
            const std::string t = restore.front();
            restore.erase(restore.begin());
            Progress(c, *sh, "Bringing " + t + " into service on " + job.system);
            if (!RunOnce(c, *sh, "/admin/bin/Restore", S + " " + O + " " + panelaid::ScriptWord(t) + " " + job.pid))
                DropRelated(c, job.system, t, false, &restore, &removal);
        }
        Progress(c, *sh, "Executing PostRestore scripts on " + job.system);
        c.RunAdvised(*sh, "/admin/bin/Restore", S + " " + O + " .PostRestore " + job.pid + Nolock(removes), __LINE__);
    }
    // PostTransfer is given O, the last holder in system-list order that had a pair, which need
    // not be the holder PreTransfer was given.
    if (transfer) {
        Progress(c, *sh, "Executing PostTransfer scripts on " + job.system);
        c.RunAdvised(*sh, "/admin/bin/Transfer", S + " " + O + " .PostTransfer " + job.pid, __LINE__);
    }
    return 0;
}

int ServiceActions::OutOfServiceWorker(ActionContext& c, const std::string& system, const std::string& other,
                                       std::vector<std::string> removal, const std::string& pid) {
    std::unique_ptr<panelaid::ScriptRunner> sh = c.host.NewScriptRunner();
    // Nothing to remove means no bracket scripts either.
    if (removal.empty()) return 0;
    // Here the view's own system comes first and other second.
    const std::string words = panelaid::ScriptWord(system) + " " + panelaid::ScriptWord(other) + " ";
    Progress(c, *sh, "Executing PreRemove scripts on " + system);
    c.RunAdvised(*sh, "/admin/bin/Remove", words + ".PreRemove " + pid, __LINE__);
    while (!removal.empty()) {
        const std::string t = removal.front();
        removal.erase(removal.begin());
        Progress(c, *sh, "Removing " + t + " from service on " + system);
        // A failure strikes the tag's descendants from the rest of the list; this command has no
        // restore list, hence the null.
        if (!RunOnce(c, *sh, "/admin/bin/Remove", words + panelaid::ScriptWord(t) + " " + pid))
            DropRelated(c, system, t, true, &removal, nullptr);
    }
    Progress(c, *sh, "Executing PostRemove scripts on " + system);
    c.RunAdvised(*sh, "/admin/bin/Remove", words + ".PostRemove " + pid, __LINE__);
    return 0;
}

}  // namespace hierman
