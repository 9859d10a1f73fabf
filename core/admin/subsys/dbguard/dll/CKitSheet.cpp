/*
 * CKitSheet holds the logic of a two-tab sheet: tab 0 is the cluster page, and tab 1 is whichever
 * hierarchy page, active/active or active/standby, the server configuration chose. InitFromBlock
 * must run before anything else; it takes the system names from the control block and builds all
 * three pages. Every tab change ends in SelectTab, which initializes a page on its first showing
 * and then tells it it is active. ReadServerConfiguration runs the scripts, puts the matching page
 * in tab 1 and selects it. EndSheet records a result, after which no tab changes.
 */
#include "CKitSheet.h"

#include "CClusDef.h"
#include "CSQL_ActiveActive.h"
#include "CSQL_ActiveStandby.h"
#include "KitWords.h"

namespace dbguard {

CKitSheet::CKitSheet(KitHost& host) : host_(host) {}

CKitSheet::~CKitSheet() = default;

void CKitSheet::InitFromBlock(RecoveryKitControlBlock* block) {
    block_ = block;
    // The first listed primary system is used, or the block's own machine when the list is empty.
    primary = !block->m_primarySystems.empty() ? block->m_primarySystems.front() : block->m_machine;
    // The secondary starts as the machine, and the first secondary system that differs from the
    // primary replaces it. For example, primary "A" with secondaries {"A","B"} gives "B"; if every
    // secondary equals the primary, the machine is kept.
    secondary = block->m_machine;
    for (const std::string& s : block->m_secondarySystems) {
        if (s != primary) {
            secondary = s;
            break;
        }
    }
    // Each page is constructed with this sheet and owned here, so all three live exactly as long
    // as the sheet.
    cluster_ = std::make_unique<CClusDef>(*this);
    activeActive_ = std::make_unique<CSQL_ActiveActive>(*this);
    activeStandby_ = std::make_unique<CSQL_ActiveStandby>(*this);
    // Tab 1 shows the active/active page until ReadServerConfiguration puts another page there.
    current_ = activeActive_.get();
    validConfiguration = 1;
}

void CKitSheet::Start() { SelectTab(0); }

bool CKitSheet::HierarchyIsActiveActive() const { return current_ == activeActive_.get(); }

// Tab 0 always means the cluster page; any other index means the page currently in tab 1.
// Created() guards Initialize, so a page initializes once, before its first OnSetActive.
void CKitSheet::Activate(int n) {
    if (n == 0) {
        if (!cluster_->Created()) cluster_->Initialize();
        cluster_->OnSetActive();
    } else {
        if (!current_->Created()) current_->Initialize();
        current_->OnSetActive();
    }
}

void CKitSheet::SelectTab(int n) {
    // Out-of-range indexes, the tab already selected and any call after EndSheet are ignored, so a
    // page is never reactivated by reselecting it.
    if (ended_ || n < 0 || n > 1 || n == selectedTab_) return;
    selectedTab_ = n;
    Activate(n);
}

// Returns whether tab n is selected afterwards. Leaving tab 0 first asks the cluster page's
// OnKillActive; if it refuses, the selection stays on 0 and a request for tab 1 returns false.
bool CKitSheet::UserSelectsTab(int n) {
    if (ended_ || n < 0 || n > 1) return false;
    if (n == selectedTab_) return true;
    if (selectedTab_ == 0 && !cluster_->OnKillActive()) {
        SelectTab(0);
        return selectedTab_ == n;
    }
    SelectTab(n);
    return selectedTab_ == n;
}

// The current hierarchy page drops its dependencies before the sheet ends with result 1.
void CKitSheet::Close() {
    current_->DropDependencies();
    EndSheet(1);
}

// Only hierarchyHelp == 1 picks the current hierarchy page's help context; any other value shows
// the cluster help.
void CKitSheet::Help() { host_.ShowHelp(hierarchyHelp == 1 ? current_->HelpContext() : kClusterHelpContext); }

void CKitSheet::EndSheet(int result) {
    ended_ = true;
    result_ = result;
}

void CKitSheet::PutInTab1(CKitPage* page) {
    // Putting the same page in again changes nothing, so an already selected page keeps its
    // selection and is not reactivated.
    if (current_ == page) return;
    current_ = page;
    // The page now in tab 1 is shown afresh when that tab is selected.
    if (selectedTab_ == 1) selectedTab_ = -1;
}

void CKitSheet::ReadServerConfiguration(const std::string& primarySystem, const std::string& secondarySystem) {
    const std::unique_ptr<panelaid::ScriptRunner> runner = host_.NewRunner();
    panelaid::ConsoleDatabase& db = host_.Db();
    // Both names are quoted by ScriptWord. A nonzero exit marks the configuration invalid and
    // leaves tab 1 as it was.
    if (runner->Execute(kConfigScript, ScriptWord(primarySystem) + " " + ScriptWord(secondarySystem)) != 0) {
        validConfiguration = 0;
        return;
    }
    current_->DropDependencies();
    // The first output line names the kind. Missing output gives an empty kind, which ends in the
    // invalid branch below.
    const std::string kind = runner->LinesLeft() > 0 ? runner->NextLine() : std::string();
    if (kind == "Standby") {
        panelaid::Records records;
        panelaid::InstanceQuery q;
        q.application = kApplicationName;
        q.type = kKitName;
        // A failed lookup counts as no instance. ClearError runs in both cases so that a lookup
        // error is not left on the database object.
        const bool exists = db.InstanceList(primary.c_str(), q, &records) && !records.empty();
        db.ClearError();
        if (exists) {
            validConfiguration = 0;
            return;
        }
        PutInTab1(activeStandby_.get());
    } else if (kind == "Active") {
        // The password goes in as a script variable; the argument string itself carries only the
        // names and the login.
        if (runner->Execute(kDatabaseListScript, DatabaseListArguments(primarySystem, secondarySystem, login),
                            {{kPasswordVariable, password}}) != 0) {
            validConfiguration = 0;
            return;
        }
        // The maps are cleared before reading, so entries from an earlier list do not mix with the
        // new one.
        activeActive_->ClearMaps();
        std::string problem;
        int lines = 0;
        while (problem.empty() && runner->LinesLeft() > 0) {
            // With a limit of 100, for example, the 101st line sets the problem and is not added.
            if (++lines > kMaxDatabaseListLines) {
                problem = "more than " + std::to_string(kMaxDatabaseListLines) + " lines";
                break;
            }
            activeActive_->AddDatabaseLine(runner->NextLine(), &problem);
        }
        if (!problem.empty()) {
            // Nothing half: a list that cannot be read whole offers nothing.
            activeActive_->ClearMaps();
            validConfiguration = 0;
            host_.Ask({"", "The database list of getsqldb cannot be used: " + problem + ".",
                               panelaid::BoxIcon::Warning, panelaid::BoxButtons::Ok});
            return;
        }
        PutInTab1(activeActive_.get());
    } else {
        validConfiguration = 0;
        return;
    }
    // Only the two successful branches get here. SelectTab(1) activates the new page because
    // PutInTab1 reset the selection; it does nothing if the same page was already in tab 1 and
    // selected.
    validConfiguration = 1;
    SelectTab(1);
}

}  // namespace dbguard
