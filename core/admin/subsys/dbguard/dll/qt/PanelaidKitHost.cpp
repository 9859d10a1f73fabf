/*
 * Implements the kit's host over the panelaid library singleton, which is fetched anew on each
 * call for the database, boxes, launcher and pump. The installation root and the status-bar
 * display are fixed once, when the host is built. Script runners get their own copy of that root.
 * The hierarchy entries give the block Qt's active window when it has no main window, then pass it
 * to the global entries. Each PushStatus sets a wait cursor that only the matching PopStatus
 * restores, so the two must come in pairs.
 */
#include "PanelaidKitHost.h"

#include "PanelaidLibrary.h"
#include "ProcessScriptRunner.h"
#include "panelaid.h"

#include <QApplication>
#include <QCursor>
#include <unistd.h>

namespace dbguard {

namespace {

// Looked up on every call rather than kept, so parts given later through UseParts are the ones
// used.
panelaid::PanelaidLibrary& Lib() { return panelaid::PanelaidLibrary::Get(); }

}  // namespace

// A database whose RootDir throws makes this constructor throw. The status display wraps the
// block's status bar, or null when there is no block.
PanelaidKitHost::PanelaidKitHost(RecoveryKitControlBlock* block)
    : root_(Lib().Db().RootDir()), status_(block != nullptr ? block->m_pStatusBar : nullptr) {}

panelaid::ConsoleDatabase& PanelaidKitHost::Db() { return Lib().Db(); }

panelaid::MessageBoxes& PanelaidKitHost::Boxes() { return Lib().Boxes(); }

std::unique_ptr<panelaid::ScriptRunner> PanelaidKitHost::NewRunner() {
    // Copied into a local so the lambda holds a string of its own rather than this, and the
    // runner's root does not depend on the host staying alive.
    const std::string root = root_;
    return std::make_unique<panelaid::ProcessScriptRunner>([root] { return root; }, Lib().Pump());
}

int PanelaidKitHost::Advise(const char* text, const char* file, int line) { return ::Advise(text, file, line); }

void PanelaidKitHost::EnumHierarchy(RecoveryKitControlBlock* block) {
    // Only an empty main window is filled in; a window the caller set is kept.
    if (block->m_hWndMain == nullptr) block->m_hWndMain = QApplication::activeWindow();
    ::EnumHierarchy(block);
}

void PanelaidKitHost::CreateHierarchy(RecoveryKitControlBlock* block) {
    if (block->m_hWndMain == nullptr) block->m_hWndMain = QApplication::activeWindow();
    ::CreateHierarchy(block);
}

bool PanelaidKitHost::RootFileExists(const std::string& relative) {
    // Checks existence only; any failure of access, a denied directory on the way included, reads
    // as absent.
    return ::access((root_ + "/" + relative).c_str(), F_OK) == 0;
}

panelaid::StatusDisplay* PanelaidKitHost::StatusOf(RecoveryKitControlBlock* block) {
    // The display returned is always the one built from the constructor's block; the block given
    // here only decides whether there is one.
    return block != nullptr && block->m_pStatusBar != nullptr ? &status_ : nullptr;
}

const char* PanelaidKitHost::PushStatus(const char* text, RecoveryKitControlBlock* block) {
    // Qt stacks override cursors, so nested pushes each need their own pop.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    return ::PushStatusBarMessage(text, block != nullptr ? block->m_pStatusBar : nullptr);
}

void PanelaidKitHost::PopStatus(const char* previous, RecoveryKitControlBlock* block) {
    ::PopStatusBarMessage(previous, block != nullptr ? block->m_pStatusBar : nullptr);
    QApplication::restoreOverrideCursor();
}

void PanelaidKitHost::ShowHelp(int context) {
    // The consoles' help file, through their launcher: what keeps it from
    // being shown is told in a box of the loading program's. No code of the
    // kit's goes with it: the viewer may end after the kit is unloaded.
    Lib().ShowKitHelp("admin/help/hvntmain.hlp", context, ApplicationTitle());
}

std::string PanelaidKitHost::ApplicationTitle() { return QCoreApplication::applicationName().toStdString(); }

}  // namespace dbguard
