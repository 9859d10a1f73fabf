/*
 * Drives one resource-creation page: it chooses a free tag, keeps a list of dependency tags and
 * runs the creation scripts for the sheet's primary and secondary systems. Dependencies are split
 * into existing ones, which are only removed from the list, and newly created ones, whose
 * hierarchies are deleted by script when they are dropped. Creation runs as PrepareCreate, then
 * RunKitCreate, then FinishCreate; PrepareCreate sets block_, which the later steps use for status
 * output. StartOperation and EndOperation bound the lifetime of the shared runner_, which Runner
 * otherwise creates lazily.
 */
#include "CKitPage.h"

#include "CKitSheet.h"
#include "KitWords.h"
#include "NameCheck.h"

#include <algorithm>
#include <cstdio>

namespace dbguard {

using panelaid::BoxAnswer;
using panelaid::BoxButtons;
using panelaid::BoxIcon;

CKitPage::CKitPage(CKitSheet& sheet, Kind kind) : sheet_(sheet), kind_(kind) {}

CKitPage::~CKitPage() = default;

void CKitPage::Say(const std::string& text) { sheet_.Host().Ask({"", text, BoxIcon::Warning, BoxButtons::Ok}); }

// Looks on the primary system for an instance carrying the tag. The database error is cleared
// either way, so a failed query does not leak into later calls.
bool CKitPage::HasInstance(const std::string& tagText) {
    panelaid::ConsoleDatabase& db = sheet_.Host().Db();
    panelaid::Records records;
    panelaid::InstanceQuery q;
    q.tag = tagText.c_str();
    const bool found = db.InstanceList(m_sPrimary.c_str(), q, &records) && !records.empty();
    db.ClearError();
    return found;
}

// The named-pipe and TCP/IP options are enabled only when the matching kit file exists under the
// root.
void CKitPage::Initialize() {
    created_ = true;
    namedPipeEnabled = sheet_.Host().RootFileExists("admin/kit/pipeguard/pipeguard.inf");
    tcpipEnabled = sheet_.Host().RootFileExists("admin/kit/addrguard/addrguard.inf");
    ResetPage();
}

bool CKitPage::SystemsChanged() const { return sheet_.primary != m_sPrimary || sheet_.secondary != m_sSecondary; }

// The page resets when the sheet's systems differ from the ones it last saw; this discards the
// dependencies and re-picks the tag.
void CKitPage::OnSetActive() {
    sheet_.hierarchyHelp = 1;
    if (SystemsChanged()) {
        m_sPrimary = sheet_.primary;
        m_sSecondary = sheet_.secondary;
        ResetPage();
    }
}

void CKitPage::OnHelp() { sheet_.Host().ShowHelp(HelpContext()); }

void CKitPage::OnClear() { ClearPage(); }

void CKitPage::OnTagKillFocus() { CheckTag(); }

// An out-of-range index changes no item, but the Delete button state is still recomputed.
void CKitPage::OnDependencySelected(int index, bool selected) {
    if (index >= 0 && index < static_cast<int>(dependencyList.size()))
        dependencyList[static_cast<std::size_t>(index)].selected = selected;
    deleteEnabled = AnySelected(dependencyList);
}

void CKitPage::OnDelete() { DeleteSelectedDependencies(); }

void CKitPage::NextFreeTag() {
    for (int n = 0; n <= kHighestTagNumber; ++n) {
        tag = "SQLServer." + std::to_string(n);
        if (!HasInstance(tag)) break;
    }
    sheet_.Host().Db().ClearError();
}

// An empty tag is rejected silently; an invalid or taken tag is rejected with a message.
void CKitPage::CheckTag() {
    if (tag.empty()) {
        tagAcceptable = 0;
    } else if (panelaid::IsValidName(tag.c_str()) == 0) {
        tagAcceptable = 0;
        Say("The tag name '" + tag + "' is not valid.  Please try again.");
    } else if (HasInstance(tag)) {
        Say("The tag name '" + tag + "' is already in use.  Please try again.");
        tagAcceptable = 0;
    } else {
        tagAcceptable = 1;
    }
}

// Selecting all and then deleting empties the list and runs the delete scripts for every new
// dependency.
void CKitPage::ResetPage() {
    bringIntoService = 1;
    restoreExecutive = 1;
    restoreDtc = 0;
    NextFreeTag();
    SelectAll(dependencyList);
    DeleteSelectedDependencies();
    CheckTag();
}

// A confirmation is asked for only when clearing would delete hierarchies created on this page.
void CKitPage::ClearPage() {
    if (!newDependencies.empty()) {
        const BoxAnswer a = sheet_.Host().Ask(
            {"",
             "There are newly created resources in the Dependency Tags list box that will be removed - are you sure "
             "you want to continue?",
             BoxIcon::Error, BoxButtons::YesNo});
        if (a != BoxAnswer::Yes) return;
    }
    ResetPage();
}

void CKitPage::DeleteSelectedDependencies() {
    std::vector<std::string> collected;
    // Walks backwards so each erase shifts only entries that were already visited.
    for (std::size_t i = dependencyList.size(); i-- > 0;) {
        if (!dependencyList[i].selected) continue;
        const std::string text = dependencyList[i].text;
        dependencyList.erase(dependencyList.begin() + static_cast<std::ptrdiff_t>(i));
        auto existing = std::find(existingDependencies.begin(), existingDependencies.end(), text);
        if (existing != existingDependencies.end()) {
            existingDependencies.erase(existing);
            continue;
        }
        auto created = std::find(newDependencies.begin(), newDependencies.end(), text);
        if (created != newDependencies.end()) {
            newDependencies.erase(created);
            collected.push_back(text);
        }
    }
    deleteEnabled = AnySelected(dependencyList);
    DeleteDependencyHierarchies(std::move(collected), true);
}

// With steps set, the per-tag deletes are wrapped in PreDelete and PostDelete runs. Each call
// passes the primary, the secondary, the tag or step name and the pid. It uses its own runner
// rather than runner_.
void CKitPage::DeleteDependencyHierarchies(std::vector<std::string> tags, bool steps) {
    if (tags.empty()) return;
    const std::unique_ptr<panelaid::ScriptRunner> runner = sheet_.Host().NewRunner();
    panelaid::StatusDisplay* bar = sheet_.Host().StatusOf(sheet_.Block());
    const std::string systems = ScriptWord(m_sPrimary) + " " + ScriptWord(m_sSecondary) + " ";
    const std::string pid = ScriptWord(sheet_.Block()->m_pid);
    if (steps) {
        runner->ProgressText(("Executing PreDelete scripts on " + m_sPrimary).c_str(), bar);
        runner->Execute(kDeleteScript, systems + ".PreDelete " + pid);
    }
    for (const std::string& t : tags) {
        runner->ProgressText(("Deleting hierarchy " + t + " on " + m_sPrimary + " and " + m_sSecondary).c_str(), bar);
        runner->Execute(kDeleteScript, systems + ScriptWord(t) + " " + pid);
    }
    if (steps) {
        runner->ProgressText(("Executing PostDelete scripts on " + m_sPrimary).c_str(), bar);
        runner->Execute(kDeleteScript, systems + ".PostDelete " + pid);
    }
}

// Does nothing before Initialize. The new tags are swapped out before the scripts run, so
// newDependencies is already empty during the deletion.
void CKitPage::DropDependencies() {
    if (!created_) return;
    existingDependencies.clear();
    if (!newDependencies.empty()) {
        std::vector<std::string> tags;
        tags.swap(newDependencies);
        DeleteDependencyHierarchies(std::move(tags), true);
    }
    dependencyList.clear();
    deleteEnabled = false;
}

// Promoting the new tags to existing means later clears or resets no longer delete their
// hierarchies.
void CKitPage::KeepNewDependencies() {
    existingDependencies.insert(existingDependencies.end(), newDependencies.begin(), newDependencies.end());
    newDependencies.clear();
}

bool CKitPage::Known(const std::string& dependency) const {
    return std::find(existingDependencies.begin(), existingDependencies.end(), dependency) !=
               existingDependencies.end() ||
           std::find(newDependencies.begin(), newDependencies.end(), dependency) != newDependencies.end();
}

// Builds a control block for another kit that shares this sheet's pid, machine and status bar,
// with only this page's two systems. With withTags, all current dependency tags go along in
// m_tags.
RecoveryKitControlBlock CKitPage::DependencyBlock(const std::string& kit, bool withTags) {
    RecoveryKitControlBlock b;
    const RecoveryKitControlBlock* own = sheet_.Block();
    b.m_pid = own->m_pid;
    b.m_machine = own->m_machine;
    b.m_pStatusBar = own->m_pStatusBar;
    b.m_kit = kit;
    b.m_primarySystems = {m_sPrimary};
    b.m_secondarySystems = {m_sSecondary};
    if (withTags) {
        b.m_tags = existingDependencies;
        b.m_tags.insert(b.m_tags.end(), newDependencies.begin(), newDependencies.end());
    }
    return b;
}

// Returns the kit's status unchanged. Only a done status with a valid, not-yet-known tag adds an
// existing dependency.
int CKitPage::ChooseDependency(const std::string& kit) {
    RecoveryKitControlBlock b = DependencyBlock(kit, true);
    sheet_.Host().EnumHierarchy(&b);
    if (b.m_status != kKitStatusDone) return b.m_status;
    if (panelaid::IsValidName(b.m_resultTag.c_str()) == 0) {
        Say("The recovery kit " + kit + " gave the tag '" + b.m_resultTag + "', which is not valid.");
        return b.m_status;
    }
    // A tag already among the dependencies is not added twice.
    if (!Known(b.m_resultTag)) {
        existingDependencies.push_back(b.m_resultTag);
        dependencyList.push_back({b.m_resultTag, false});
    }
    return b.m_status;
}

// A cancelled creation is silent. A created tag is kept as new, so a later clear or reset deletes
// its hierarchy.
void CKitPage::CreateDependency(const std::string& kit) {
    RecoveryKitControlBlock b = DependencyBlock(kit, false);
    sheet_.Host().CreateHierarchy(&b);
    if (b.m_status == kKitStatusCancelled) return;
    if (b.m_status != kKitStatusDone) {
        Say("The " + kit + " hierarchy could not be created.");
        return;
    }
    if (panelaid::IsValidName(b.m_resultTag.c_str()) == 0 || Known(b.m_resultTag)) {
        Say("The recovery kit " + kit + " gave the tag '" + b.m_resultTag + "', which cannot be used.");
        return;
    }
    newDependencies.push_back(b.m_resultTag);
    dependencyList.push_back({b.m_resultTag, false});
}

// A failed choice falls through to creating a hierarchy, a not-loaded or not-offered kit is
// reported, and any other status does nothing further.
void CKitPage::AddDependencyThrough(const std::string& kit) {
    const int status = ChooseDependency(kit);
    if (status == kKitStatusFailed)
        CreateDependency(kit);
    else if (status == kKitStatusNotLoaded || status == kKitStatusNotOffered)
        Say("The recovery kit " + kit + " cannot be used (status " + std::to_string(status) + ").");
}

panelaid::ScriptRunner& CKitPage::Runner() {
    if (!runner_) runner_ = sheet_.Host().NewRunner();
    return *runner_;
}

// A runner from StartOperation replaces any earlier one and lasts until EndOperation releases it.
void CKitPage::StartOperation() { runner_ = sheet_.Host().NewRunner(); }

void CKitPage::EndOperation() { runner_.reset(); }

void CKitPage::Run(const std::string& progress, const char* script, const std::string& args) {
    Runner().ProgressText(progress.c_str(), sheet_.Host().StatusOf(block_));
    Runner().Execute(script, args);
}

// Repeats the call while it returns nonzero with a database error number other than 4, and stops
// once Advise returns anything but 1. The error is cleared at the end.
void CKitPage::Register(const char* text, int line, const std::function<int()>& call) {
    panelaid::ConsoleDatabase& db = sheet_.Host().Db();
    while (call() != 0 && db.ErrorNumber() != 4) {
        if (sheet_.Host().Advise(text, kRegistrationSource, line) != 1) break;
    }
    db.ClearError();
}

// Returns 0 when creation must not go on: invalid or taken tag, with focus sent back to the tag,
// or a declined warning. The result tag and a done status are written to the sheet's block before
// validating.
int CKitPage::PrepareCreate() {
    block_ = sheet_.Block();
    block_->m_resultTag = tag;
    block_->m_status = kKitStatusDone;
    if (panelaid::IsValidName(tag.c_str()) == 0) {
        Say(tag.empty() ? std::string("Please enter a tag name for this resource.")
                        : "The tag name '" + tag + "' is not valid.  Please try again.");
        focusTag = true;
        return 0;
    }
    if (HasInstance(tag)) {
        Say("The tag name '" + tag + "' is already in use.  Please try again.");
        focusTag = true;
        return 0;
    }
    if (bringIntoService != 0) {
        const BoxAnswer a = sheet_.Host().Ask(
            {"Warning",
             "You have chosen to bring " + tag + " into service.\n\nIf this SQL Server is running on " + m_sPrimary +
                 " or " + m_sSecondary + ", it will be stopped and restarted on " + m_sPrimary +
                 ".\n\nThis may result in a brief interruption of service.",
             BoxIcon::Warning, BoxButtons::OkCancel});
        if (a != BoxAnswer::Ok) return 0;
    }
    const std::string systems = ScriptWord(m_sPrimary) + " " + ScriptWord(m_sSecondary);
    const std::string pid = ScriptWord(block_->m_pid);
    Run("Executing PreCreate scripts on " + m_sPrimary, kCreateScript, systems + " .PreCreate " + pid);

    KitHost& host = sheet_.Host();
    panelaid::ConsoleDatabase& db = host.Db();
    const char* p = m_sPrimary.c_str();
    const char* s = m_sSecondary.c_str();
    const std::string application = std::string("Registering application ") + kApplicationName;
    // Each PushStatus is paired with a PopStatus so the earlier status text comes back after each
    // registration group.
    const char* previous = host.PushStatus(application.c_str(), block_);
    Register("app_create(CP(m_sPrimary), CP(sApp_name)) == 0 || Qdb_errno == QDB_E_EXIST", 1001,
             [&] { return db.ApplicationCreate(p, kApplicationName); });
    Register("app_create(CP(m_sSecondary), CP(sApp_name)) == 0 || Qdb_errno == QDB_E_EXIST", 1004,
             [&] { return db.ApplicationCreate(s, kApplicationName); });
    host.PopStatus(previous, block_);
    previous = host.PushStatus(("Registering resource " + m_szKitAppName).c_str(), block_);
    Register("typ_create(CP(m_sPrimary), CP(sApp_name), CP(m_szKitAppName)) == 0 || Qdb_errno == QDB_E_EXIST", 1013,
             [&] { return db.TypeCreate(p, kApplicationName, m_szKitAppName.c_str()); });
    Register("typ_create(CP(m_sSecondary), CP(sApp_name), CP(m_szKitAppName)) == 0 || Qdb_errno == QDB_E_EXIST",
             1016, [&] { return db.TypeCreate(s, kApplicationName, m_szKitAppName.c_str()); });
    host.PopStatus(previous, block_);
    return 1;
}

// The password travels as a separate variable, not in the argument string. Only the active-active
// kind passes currentDatabase.
int CKitPage::RunKitCreate(bool withDependencies) {
    Runner().ProgressText("Installing hierarchy", sheet_.Host().StatusOf(block_));
    std::vector<std::string> dependencies;
    for (const ListItem& item : dependencyList) dependencies.push_back(item.text);
    KitCreateWords w;
    w.primary = m_sPrimary;
    w.secondary = m_sSecondary;
    w.tag = tag;
    if (kind_ == kActiveActive) w.database = &currentDatabase;
    w.login = sheet_.login;
    w.restoreExecutive = restoreExecutive;
    w.restoreDtc = restoreDtc;
    w.bringIntoService = bringIntoService;
    if (withDependencies) w.dependencies = &dependencies;
    const char* script = kind_ == kActiveActive ? kActiveCreateScript : kStandbyCreateScript;
    if (Runner().Execute(script, KitCreateArguments(w), {{kPasswordVariable, sheet_.password}}) == 0) return kCreated;
    // A failed standby creation always stops; a failed active-active database lets the user
    // continue with kGoOn.
    if (kind_ == kActiveStandby) return kStop;
    const BoxAnswer a = sheet_.Host().Ask(
        {"",
         "The resource creation for database " + currentDatabase +
             " failed.  This database will not be protected by Holdervane - do you want to continue with the SQL "
             "Server resource creation?",
         BoxIcon::Error, BoxButtons::YesNo});
    return a == BoxAnswer::Yes ? kGoOn : kStop;
}

// Bringing into service runs only when the flag is exactly 1; PostCreate always runs.
void CKitPage::FinishCreate() {
    const std::string systems = ScriptWord(m_sPrimary) + " " + ScriptWord(m_sSecondary);
    const std::string pid = ScriptWord(block_->m_pid);
    if (bringIntoService == 1)
        Run("Bringing " + tag + " into service on " + m_sPrimary, kCreateScript,
            systems + " " + ScriptWord(tag) + " " + pid);
    Run("Executing PostCreate scripts on " + m_sPrimary, kCreateScript, systems + " .PostCreate " + pid);
}

}  // namespace dbguard
