/*
 * Maps the view's command ids to the action objects and decides which commands are enabled. Run
 * checks Enabled first, and the tree commands must also pass the shared ActionContext's guard
 * before they reach the view.
 */
#include "ViewActions.h"

namespace hierman {

bool ViewActions::Enabled(int command) const {
    // A focus cell at 0,0 counts as no focus, which disables every command.
    const bool focus = !(context_.view.Focus() == CellPos{0, 0});
    switch (command) {
    case kCmdInService:
    case kCmdOutService:
    case kCmdCreateDependency:
    case kCmdDeleteDependency:
    // Commands that change the database are also off while busy_ reports a running worker; an
    // empty busy_ counts as not busy.
    case kCmdDeleteHierarchy: return focus && !(busy_ && busy_());
    case kCmdExpandTree:
    case kCmdCollapseTree:
    case kCmdAttributes:
    case kCmdExpand:
    case kCmdCollapse: return focus;
    default: return false;
    }
}

bool ViewActions::Run(int command) {
    // Returns true for any enabled command, even when the action stops at its own guard or dialog.
    if (!Enabled(command)) return false;
    switch (command) {
    case kCmdInService: service_.InService(); return true;
    case kCmdOutService: service_.OutOfService(); return true;
    case kCmdCreateDependency: dependency_.CreateDependency(); return true;
    case kCmdDeleteDependency: dependency_.DeleteDependency(); return true;
    case kCmdDeleteHierarchy: hierarchy_.DeleteHierarchy(); return true;
    case kCmdAttributes: attributes_.Show(); return true;
    case kCmdExpand: return RunTreeCommand(CHiermanView::TreeCommand::Expand);
    case kCmdExpandTree: return RunTreeCommand(CHiermanView::TreeCommand::ExpandTree);
    case kCmdCollapse: return RunTreeCommand(CHiermanView::TreeCommand::Collapse);
    case kCmdCollapseTree: return RunTreeCommand(CHiermanView::TreeCommand::CollapseTree);
    default: return false;
    }
}

bool ViewActions::RunTreeCommand(CHiermanView::TreeCommand command) {
    // The same guard as the actions: nothing selected, or the database
    // still bringing its resources up, is refused with its box.
    if (context_.Allowed(kGuardAll)) context_.view.RunTreeCommand(command);
    // True even when the guard refused, since the command was handled.
    return true;
}

}  // namespace hierman
