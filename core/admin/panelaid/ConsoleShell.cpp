/*
 * Builds a console's main window from a ShellSpec: menus and toolbar come from the spec's items,
 * and every triggered action goes through Run, either to the item's own callback or to the frame.
 * Placement and bar visibility saved at the last close are restored in the constructor and saved
 * again in closeEvent. A repeating clock calls frame_.Tick, and each time the event loop is about
 * to wait IdlePass refreshes command states and lets the frame do its idle work. Start must come
 * first, in the order: claim the single instance, place, check the service, reload the document.
 * EndProgram stops everything once and queues the quit.
 */
#include "ConsoleShell.h"

#include "ContextHelp.h"
#include "ScreenFit.h"
#include "panelaid.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>

namespace panelaid {

namespace {

// Help id for the main window itself, used by F1 and as the fallback when context help finds no
// more specific part.
constexpr int kMainWindowHelpId = 0x20080;

// Fills in only the services the caller left unset. startStop passes 1 to start and 0 to stop,
// with the owning window.
ShellServices WithLibraryDefaults(ShellServices s, ConsoleShell* owner) {
    if (!s.testService) s.testService = [] { return test_holdervane(); };
    if (!s.startStop) s.startStop = [owner](bool start) { return start_stop_holdervane(start ? 1 : 0, owner); };
    return s;
}

}  // namespace

// frame_ reads spec_ in its initializer, so spec_ must be declared before frame_ in the class.
ConsoleShell::ConsoleShell(ShellSpec spec, ShellServices services, WindowSettings& windows)
    : spec_(std::move(spec)),
      windows_(windows),
      frame_(spec_, WithLibraryDefaults(std::move(services), this), *this),
      status_(std::make_unique<StatusPane>(statusBar())) {
    setWindowTitle(QString::fromStdString(spec_.title));
    status_->ShowText("Ready");
    // The placement saved at the last close; -2 when none was.
    placement_.show = -2;
    windows_.Retrieve(spec_.title, nullptr, &placement_, &toolbarVisible_, &statusVisible_);
    BuildMenus();
    toolbar_->setVisible(toolbarVisible_ != 0);
    statusBar()->setVisible(statusVisible_ != 0);
    clock_.setSingleShot(false);
    // The clock is only started by ArmRefreshTimer.
    connect(&clock_, &QTimer::timeout, this, [this] { frame_.Tick(); });
    // Skipped when no event dispatcher exists yet; IdlePass then never runs.
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] { IdlePass(); });
}

ConsoleShell::~ConsoleShell() = default;

void ConsoleShell::BuildMenus() {
    toolbar_ = addToolBar(QStringLiteral("Toolbar"));
    toolbar_->setObjectName(QStringLiteral("toolbar"));
    for (const ShellMenu& menu : spec_.menus) {
        QMenu* m = menuBar()->addMenu(QString::fromStdString(menu.title));
        for (const ShellItem& item : menu.items) {
            if (item.action == ShellAction::Separator) {
                m->addSeparator();
                continue;
            }
            QAction* a = m->addAction(QString::fromStdString(item.text));
            a->setStatusTip(QString::fromStdString(PromptStatus(item.prompt)));
            a->setToolTip(QString::fromStdString(PromptTip(item.prompt)));
            if (item.action == ShellAction::ToggleToolbar || item.action == ShellAction::ToggleStatusBar)
                a->setCheckable(true);
            const ShellItem* it = &item;
            // Captures a pointer into spec_.menus, so those vectors must not change size after
            // construction.
            connect(a, &QAction::triggered, this, [this, it] { Run(*it); });
            // Items with id 0 are not registered: they get no toolbar button, and CommandOf maps
            // them to 0.
            if (item.id != 0) actions_[item.id] = a;
            if (item.enabled) enables_.emplace_back(a, item.enabled);
        }
        // Refreshes enabled and checked states just before a menu opens.
        connect(m, &QMenu::aboutToShow, this, [this] { UpdateCommands(); });
        AnswerMenuHelp(m, [this](const QAction* a) { return CommandOf(a); },
                       [this](int helpId) { frame_.ShowHelp(helpId); });
    }
    AddContextHelp();
    // One square image per toolbar button, in the order buttons are added. Ids with no action are
    // skipped without using up an image, so the third button takes x 2 * kToolbarImagePixels. A
    // strip too narrow leaves the button without an icon.
    const QPixmap images(QString::fromStdString(spec_.toolbarBitmap));
    int button = 0;
    for (int id : spec_.toolbar) {
        if (id == 0) {
            toolbar_->addSeparator();
            continue;
        }
        QAction* a = Action(id);
        if (a == nullptr) continue;
        const int left = button++ * kToolbarImagePixels;
        if (left + kToolbarImagePixels <= images.width())
            a->setIcon(QIcon(images.copy(left, 0, kToolbarImagePixels, kToolbarImagePixels)));
        toolbar_->addAction(a);
    }
}

void ConsoleShell::AddContextHelp() {
    // Added to the window rather than a menu so Shift+F1 works anywhere, and registered under
    // kContextHelpCommand so CommandOf can name it.
    auto* help = new QAction(QStringLiteral("Context Help"), this);
    const std::string prompt = "Help on the next window or command clicked\nContext Help";
    help->setStatusTip(QString::fromStdString(PromptStatus(prompt)));
    help->setToolTip(QString::fromStdString(PromptTip(prompt)));
    help->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    connect(help, &QAction::triggered, this, [] { EnterContextHelp(); });
    addAction(help);
    actions_[kContextHelpCommand] = help;
}

int ConsoleShell::CommandOf(const QAction* action) const {
    for (const auto& [id, a] : actions_)
        if (a == action) return id;
    return 0;
}

bool ConsoleShell::event(QEvent* event) {
    // Checked in this order: end of a tip, a help click that opens a menu, context help, then the
    // default handling.
    if (StatusPane::EndsTip(event)) {
        status_->GiveBack(statusBar());
        return true;
    }
    // A click in context-help mode that no part answered for itself; on the
    // menu bar it opens the menu to pick a command from.
    if (event->type() == QEvent::WhatsThis && OpenMenuForHelp(*this, static_cast<QHelpEvent*>(event)->pos()))
        return true;
    const bool help = AnswerContextHelp(event, [this](QPoint at) {
        frame_.ShowHelp(WindowPartHelpId(*this, at, [this](const QAction* a) { return CommandOf(a); },
                                         kMainWindowHelpId));
    });
    return help || QMainWindow::event(event);
}

QAction* ConsoleShell::Action(int id) const {
    auto it = actions_.find(id);
    return it == actions_.end() ? nullptr : it->second;
}

void ConsoleShell::SetView(QWidget* view) {
    setCentralWidget(view);
    // Focus goes to the view so keys reach it at once.
    if (view) view->setFocus();
}

void ConsoleShell::ShowDocumentTitle(const std::string& document) {
    setWindowTitle(QString::fromStdString(FrameTitle(document, spec_.title)));
}

// Enabled states come from each item's callback. Checked toggles mirror the real visibility of the
// toolbar and status bar.
void ConsoleShell::UpdateCommands() {
    for (auto& [action, enabled] : enables_) action->setEnabled(enabled());
    for (const auto& [id, action] : actions_) {
        if (!action->isCheckable()) continue;
        for (const ShellMenu& menu : spec_.menus)
            for (const ShellItem& item : menu.items) {
                if (item.id != id) continue;
                if (item.action == ShellAction::ToggleToolbar) action->setChecked(toolbar_->isVisible());
                if (item.action == ShellAction::ToggleStatusBar) action->setChecked(statusBar()->isVisible());
            }
    }
}

void ConsoleShell::Run(const ShellItem& item) {
    switch (item.action) {
    case ShellAction::Custom:
        // The enabled callback is checked again here, so a disabled custom item never runs its
        // callback.
        if (item.run && (!item.enabled || item.enabled())) item.run();
        break;
    case ShellAction::Separator: break;
    case ShellAction::Exit: close(); break;
    case ShellAction::ToggleToolbar: toolbar_->setVisible(!toolbar_->isVisible()); break;
    case ShellAction::ToggleStatusBar: statusBar()->setVisible(!statusBar()->isVisible()); break;
    case ShellAction::HelpContents: frame_.ShowHelpContents(); break;
    // The help id is offset from the item's own id.
    case ShellAction::UsingHelp: frame_.ShowHelp(0x10000 + item.id); break;
    case ShellAction::About: ShowAbout(); break;
    case ShellAction::Stop: frame_.Stop(); break;
    case ShellAction::Sibling: frame_.ShowSibling(item.sibling); break;
    }
}

void ConsoleShell::ShowAbout() {
    QMessageBox box(this);
    box.setWindowTitle(QString::fromStdString(spec_.aboutTitle));
    box.setText(QString::fromStdString(spec_.aboutText));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool ConsoleShell::ClaimInstance() {
    instance_ = std::make_unique<QtConsoleInstance>();
    // When another instance is running and raised instead, Start stops here. Otherwise the
    // instance is kept and pointed at this window.
    if (instance_->Claim(spec_.program) == ConsoleInstance::Claim::OtherRaised) return false;
    instance_->SetWindow(this);
    return true;
}

void ConsoleShell::Place() {
    // The area the window has in its normal state, where a minimized or
    // maximized one comes back to: the saved one, else the normal size;
    // either wholly on the screen.
    if (placement_.show == 0 && WindowSettings::UsableArea(placement_))
        FitToScreen(*this, QRect(placement_.left, placement_.top, placement_.width, placement_.height));
    else
        FitToScreen(*this);
    switch (placement_.show) {
    case -1: showMinimized(); break;
    case 1: showMaximized(); break;
    default: show(); break;
    }
}

bool ConsoleShell::Start() {
    // The document reloads only after the instance is claimed, the window is shown and the service
    // check passes.
    if (!ClaimInstance()) return false;
    Place();
    if (!frame_.CheckServiceAtStart()) return false;
    if (document_ != nullptr) document_->Reload();
    return true;
}

bool ConsoleShell::ArmRefreshTimer() {
    clock_.start(spec_.refreshMs);
    // Reports whether the timer actually runs.
    return clock_.isActive();
}

void ConsoleShell::Beep() { QApplication::beep(); }

void ConsoleShell::ShowStatus(const std::string& text) { status_->ShowText(text); }

bool ConsoleShell::ModalOpen() const { return QApplication::activeModalWidget() != nullptr; }

void ConsoleShell::EndProgram() {
    // A second call does nothing. The quit is queued, so it runs after the current handler
    // returns.
    if (ended_) return;
    ended_ = true;
    clock_.stop();
    hide();
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void ConsoleShell::IdlePass() {
    if (ended_) return;
    UpdateCommands();
    // With no refresh due, idle work runs right away.
    if (!frame_.RefreshDue()) {
        frame_.OnIdle();
        return;
    }
    // The refresh may show a box, whose loop must not run inside the loop's
    // own about-to-wait moment: it runs as the next event, once.
    if (refreshPosted_) return;
    refreshPosted_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPosted_ = false;
        if (!ended_) frame_.OnIdle();
    });
}

void ConsoleShell::closeEvent(QCloseEvent* event) {
    WindowPlacement p;
    // The show codes match Place: 1 maximized, -1 minimized, 0 normal. For a maximized or
    // minimized window the normal geometry is saved, so a restore comes back to it.
    p.show = isMaximized() ? 1 : isMinimized() ? -1 : 0;
    const QRect g = (isMaximized() || isMinimized()) ? normalGeometry() : geometry();
    p.left = g.left();
    p.top = g.top();
    p.width = g.width();
    p.height = g.height();
    windows_.Save(spec_.title, nullptr, p, toolbar_->isVisible() ? 1 : 0, statusBar()->isVisible() ? 1 : 0);
    if (document_ != nullptr) document_->Closing();
    clock_.stop();
    event->accept();
}

void ConsoleShell::keyPressEvent(QKeyEvent* event) {
    // F1 always asks for the main window's help. Other keys go to the base handling.
    if (event->key() == Qt::Key_F1) {
        frame_.ShowHelp(kMainWindowHelpId);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

}  // namespace panelaid
