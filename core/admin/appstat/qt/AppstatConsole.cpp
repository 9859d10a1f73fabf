/*
 * Builds the console in a fixed order: the shell from the spec and the tree-command hooks, then
 * the document, then the view widget inside the shell. The document's host calls then go to the
 * shell or to QApplication. The hooks reach the view only through view_, so a tree command that
 * arrives before the view exists, or after teardown has begun, runs nothing and reports itself
 * disabled.
 */
#include "AppstatConsole.h"

#include "AppstatSpec.h"

#include <QApplication>
#include <QStatusBar>

namespace appstat {

AppstatConsole::AppstatConsole(panelaid::ShellServices services, panelaid::WindowSettings& windows) {
    // The lambdas test view_ because the shell gets them before the view is made.
    TreeCommandHooks hooks{[this](TreeCommand c) {
                               if (view_) view_->Logic().RunTreeCommand(c);
                           },
                           [this](TreeCommand c) { return view_ != nullptr && view_->Logic().TreeCommandEnabled(c); }};
    shell_ = std::make_unique<panelaid::ConsoleShell>(MakeAppstatSpec(std::move(hooks)), services, windows);
    // The document paints into the shell's status display, so the shell must exist first.
    // OnNewDocument sets the zoom and scroll size before the view's constructor runs its first
    // update.
    doc_ = std::make_unique<CAPPSTATDoc>(DocServices{services.db, windows, shell_->Status()}, *this);
    doc_->OnNewDocument();
    view_ = new AppstatViewWidget(*doc_, shell_.get());
    shell_->SetView(view_);
    shell_->SetDocument(doc_.get());
}

AppstatConsole::~AppstatConsole() {
    // Pops a wait cursor still on QApplication's override stack, so none is left behind the
    // console.
    SetWaitCursor(false);
    // The shell owns the view, which draws the document: the window goes first.
    view_ = nullptr;
    // Resetting here rather than during member destruction matters: doc_ is declared after shell_,
    // so it would be destroyed first while the view still draws it.
    shell_.reset();
}

void AppstatConsole::UpdateAllViews() {
    if (view_) view_->Logic().OnUpdate();
}

void AppstatConsole::SetWaitCursor(bool on) {
    // Each override is pushed only once, so one call with false always undoes any number of calls
    // with true.
    if (on == waitCursor_) return;
    waitCursor_ = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void AppstatConsole::SetStatusText(const std::string& text) { shell_->ShowStatus(text); }

void AppstatConsole::Beep() { shell_->Beep(); }

void AppstatConsole::SetTitle(const std::string& title) { shell_->ShowDocumentTitle(title); }

}  // namespace appstat
