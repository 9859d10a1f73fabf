/*
 * Holds the cluster-definition page of the recovery-kit sheet. Initialize copies and sorts the
 * primary and secondary system lists from the sheet's control block, restores the earlier
 * selections and runs getrootdir to fill in the root directory. The selection and credential
 * handlers only record input and switch applyEnabled. ApplyClusterDefinition checks the input and
 * then copies it into the sheet before reading the server configuration. OnKillActive applies any
 * pending change and keeps the user on the page while the configuration is invalid or both systems
 * are the same.
 */
#include "CClusDef.h"

#include "CKitSheet.h"
#include "KitWords.h"
#include "PageList.h"

#include <algorithm>

namespace dbguard {

namespace {

void Say(KitHost& host, const std::string& text) {
    host.Ask({"", text, panelaid::BoxIcon::Warning, panelaid::BoxButtons::Ok});
}

}  // namespace

void CClusDef::Initialize() {
    created_ = true;
    RecoveryKitControlBlock* block = sheet_.Block();
    primaryItems = block->m_primarySystems;
    secondaryItems = block->m_secondarySystems;
    std::sort(primaryItems.begin(), primaryItems.end());
    std::sort(secondaryItems.begin(), secondaryItems.end());
    primary = sheet_.primary;
    secondary = sheet_.secondary;
    // Until the first Apply any selection counts as a change of systems.
    sheet_.primary.clear();
    sheet_.secondary.clear();
    // An index with no match is out of range, so the Selected* getters then return an empty
    // string.
    primarySelected = FindPrefixIgnoringCase(primaryItems, primary);
    secondarySelected = FindPrefixIgnoringCase(secondaryItems, secondary);
    const std::unique_ptr<panelaid::ScriptRunner> runner = sheet_.Host().NewRunner();
    runner->Execute("/bin/getrootdir", "-d " + ScriptWord(primary));
    // The root directory is the first output line of the script, or empty when the script printed
    // nothing.
    sheet_.rootDirectory = runner->LinesLeft() > 0 ? runner->NextLine() : std::string();
}

void CClusDef::OnSetActive() { sheet_.hierarchyHelp = 0; }

// Any index outside the list, such as -1 from a failed lookup, gives an empty name.
std::string CClusDef::SelectedPrimary() const {
    return primarySelected >= 0 && primarySelected < static_cast<int>(primaryItems.size())
               ? primaryItems[static_cast<std::size_t>(primarySelected)]
               : std::string();
}

std::string CClusDef::SelectedSecondary() const {
    return secondarySelected >= 0 && secondarySelected < static_cast<int>(secondaryItems.size())
               ? secondaryItems[static_cast<std::size_t>(secondarySelected)]
               : std::string();
}

// Compares against the sheet's values, which Initialize cleared, so before the first Apply any
// non-empty selection enables Apply.
bool CClusDef::ChangedSystems() const {
    return SelectedPrimary() != sheet_.primary || SelectedSecondary() != sheet_.secondary;
}

// Stores the current selections into primary and secondary as a side effect, and both Apply and
// OnKillActive rely on that. Two empty selections also count as the same and raise the warning.
bool CClusDef::SameSystems() {
    primary = SelectedPrimary();
    secondary = SelectedSecondary();
    if (primary != secondary) return false;
    Say(sheet_.Host(), kSameSystemsText);
    return true;
}

void CClusDef::OnPrimarySelected(int index) {
    primarySelected = index;
    applyEnabled = ChangedSystems();
}

void CClusDef::OnSecondarySelected(int index) {
    secondarySelected = index;
    applyEnabled = ChangedSystems();
}

void CClusDef::OnLoginEdited(const std::string& text) {
    login = text;
    applyEnabled = true;
}

void CClusDef::OnPasswordEdited(const std::string& text) {
    password = text;
    applyEnabled = true;
}

void CClusDef::OnApply() { ApplyClusterDefinition(); }

// Apply is disabled before validating, so after a refused Apply it stays off until the next
// selection or edit.
void CClusDef::ApplyClusterDefinition() {
    applyEnabled = false;
    if (SameSystems()) {
        sheet_.SelectTab(0);
        return;
    }
    const std::string problem = CredentialProblem(login, password);
    if (!problem.empty()) {
        // Nothing reaches a script; leaving the page stays refused.
        sheet_.validConfiguration = 0;
        Say(sheet_.Host(), problem);
        return;
    }
    sheet_.password = password;
    sheet_.login = login;
    sheet_.primary = primary;
    sheet_.secondary = secondary;
    // The sheet fields are filled in before this call, which is given the sheet's own primary and
    // secondary.
    sheet_.ReadServerConfiguration(sheet_.primary, sheet_.secondary);
}

// Returning false keeps the user on the page. It refuses when the pending systems are equal or the
// configuration is invalid, and it checks once more for equal systems at the end.
bool CClusDef::OnKillActive() {
    if (applyEnabled) {
        if (SameSystems()) {
            sheet_.SelectTab(0);
            return false;
        }
        ApplyClusterDefinition();
    }
    if (sheet_.validConfiguration == 0) {
        Say(sheet_.Host(), kNotValidText);
        return false;
    }
    return !SameSystems();
}

// Clearing restores the login "sa" on both the page and the sheet, not an empty login.
void CClusDef::OnClear() {
    password.clear();
    sheet_.password.clear();
    login = "sa";
    sheet_.login = "sa";
}

}  // namespace dbguard
