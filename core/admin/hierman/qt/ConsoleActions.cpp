/*
 * Binds the main window's view commands to one ViewActions object per view and keeps every
 * command's enabled state current. Each command triggers RunOnActiveView, which finds or lazily
 * creates the active view's ViewActions in views_ and runs the command under a wait cursor.
 * ViewActions calls back here to confirm, show attributes, refresh the views, obtain script
 * runners and create hierarchies. While the frame reports busy, an event filter on the views,
 * their subwindows and the machine bar drops clicks and keystrokes other than scroll keys, and it
 * refuses to close view windows. States are recomputed after each action, on each attach and on an
 * idle timer.
 */
#include "ConsoleActions.h"

#include "AttributeSheet.h"
#include "CConfirmDialog.h"
#include "FrameCommands.h"
#include "HiermanMainWindow.h"
#include "HiermanViewWidget.h"
#include "KitLoader.h"
#include "MachineBarWidget.h"
#include "ProcessScriptRunner.h"
#include "ScreenFit.h"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

namespace hierman {

namespace {

// The commands a view's actions answer.
constexpr int kViewCommands[] = {kCmdInService,       kCmdOutService, kCmdCreateDependency, kCmdDeleteDependency,
                                 kCmdDeleteHierarchy, kCmdAttributes, kCmdExpand,           kCmdCollapse,
                                 kCmdExpandTree,      kCmdCollapseTree};

// How often the commands' states follow the views between other changes.
constexpr int kIdleUpdateMs = 250;

// These are the inputs that could start or change an action; paint, resize, wheel and hover events
// still pass while busy.
bool ChangingInput(QEvent::Type type) {
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::KeyPress || type == QEvent::KeyRelease;
}

// Keys that only scroll still reach a view.
bool ScrollKey(QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    // The static cast is valid because only key events get past the type check above.
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
}

// The wait cursor over the console's window while an action plans on the GUI
// thread; the questions it asks are windows of their own and keep the arrow.
class WaitCursor {
public:
    // Records whether the window had a cursor of its own (WA_SetCursor), so the destructor either
    // restores that cursor or unsets it to inherit again, rather than leaving an explicit cursor
    // behind.
    explicit WaitCursor(QWidget& window) : window_(window), had_(window.testAttribute(Qt::WA_SetCursor)),
                                           before_(window.cursor()) {
        window_.setCursor(Qt::WaitCursor);
    }
    ~WaitCursor() {
        if (had_)
            window_.setCursor(before_);
        else
            window_.unsetCursor();
    }
    // A copy would restore the cursor twice, so the guard belongs to exactly one scope.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    QWidget& window_;
    bool had_;
    QCursor before_;
};

}  // namespace

// The runner's hooks share the message-box service, report busy changes to the frame and let the
// runner trigger UpdateCommandStates.
ConsoleActions::ConsoleActions(HiermanMainWindow& window, ViewServices services)
    : QObject(&window),
      window_(window),
      services_(services),
      runner_(QtActionRunner::Hooks{services.boxes,
                                    [this](bool busy) {
                                        window_.Frame().SetBusy(busy);
                                        // A machine-bar click made just before does not switch
                                        // the view while the action runs.
                                        if (busy) window_.StopClickTimer();
                                    },
                                    [this] { UpdateCommandStates(); }}) {
    // Each call builds a fresh ProcessScriptRunner for a worker, and all of them share one
    // function-local static pump. db is captured by reference, so the database must outlive every
    // runner.
    runners_ = [this] {
        // A worker's runner waits by polling on its own thread.
        static panelaid::BlockingWaitPump pump;
        panelaid::ConsoleDatabase& db = services_.db;
        return std::make_unique<panelaid::ProcessScriptRunner>([&db] { return db.RootDir(); }, pump);
    };
    // One connection for each of the ten view commands; the captured id lets a single slot serve
    // them all.
    for (int id : kViewCommands) {
        QAction* action = window_.Command(id);
        connect(action, &QAction::triggered, this, [this, id] { RunOnActiveView(id); });
    }
    // Filtering the machine bar blocks clicks on it while busy; if no bar widget exists, nothing
    // is installed there.
    if (MachineBarWidget* bar = window_.findChild<MachineBarWidget*>()) bar->installEventFilter(this);
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, &ConsoleActions::UpdateCommandStates);
    idle->start(kIdleUpdateMs);
    UpdateCommandStates();
}

ConsoleActions::~ConsoleActions() = default;

bool ConsoleActions::Busy() const { return window_.Frame().Busy(); }

// Filters the view, its viewport (where a scroll area receives mouse input) and its subwindow (for
// Close). The ViewActions entry itself is created later by For. Erasing it on destroyed keeps
// views_ free of dead keys.
void ConsoleActions::Attach(HiermanViewWidget* view) {
    if (view == nullptr) return;
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    if (QWidget* sub = view->parentWidget()) sub->installEventFilter(this);
    connect(view, &QObject::destroyed, this, [this, view] { views_.erase(view); });
    UpdateCommandStates();
}

// Creates one ViewActions per view on first use, keyed by pointer; later calls return that same
// object. A null view, as when no window is open, yields null.
ViewActions* ConsoleActions::For(HiermanViewWidget* view) {
    if (view == nullptr) return nullptr;
    auto it = views_.find(view);
    if (it == views_.end()) {
        it = views_
                 .emplace(view, std::make_unique<ViewActions>(services_, view->Logic(), *view, *this, runner_,
                                                              [this] { return Busy(); }))
                 .first;
    }
    return it->second.get();
}

void ConsoleActions::UpdateCommandStates() {
    ViewActions* actions = For(window_.ActiveView());
    // With no active view every view command is disabled; Create Hierarchy follows the frame's own
    // test instead.
    for (int id : kViewCommands) window_.Command(id)->setEnabled(actions != nullptr && actions->Enabled(id));
    window_.Command(kCmdCreateHierarchy)->setEnabled(window_.Frame().CreateHierarchyEnabled());
}

void ConsoleActions::RunOnActiveView(int command) {
    // Drops the command while the frame reports busy, so no second action starts on top of the
    // first.
    if (Busy()) return;
    if (ViewActions* actions = For(window_.ActiveView())) {
        WaitCursor wait(window_);
        actions->Run(command);
    }
    // Runs whether or not an action ran, since an action can change what is enabled.
    UpdateCommandStates();
}

void ConsoleActions::CreateHierarchy(const std::string& kit) {
    if (Busy()) return;
    if (ViewActions* actions = For(window_.ActiveView())) {
        WaitCursor wait(window_);
        actions->CreateHierarchy(kit);
    }
    UpdateCommandStates();
}

bool ConsoleActions::eventFilter(QObject* watched, QEvent* event) {
    // When not busy, nothing is filtered.
    if (!Busy()) return false;
    // While busy, closing a view's subwindow is refused with a warning box; ignore() plus
    // returning true keeps the window open.
    if (event->type() == QEvent::Close && qobject_cast<QMdiSubWindow*>(watched) != nullptr) {
        panelaid::BoxRequest box;
        box.caption = kConsoleTitle;
        box.text = kCloseWhileBusy;
        box.icon = panelaid::BoxIcon::Warning;
        services_.boxes.Ask(box);
        event->ignore();
        return true;
    }
    // Returning true drops the event.
    return ChangingInput(event->type()) && !ScrollKey(event);
}

bool ConsoleActions::Confirm(const std::string& text, const std::string& tag) {
    CConfirmDialog dialog(&window_);
    dialog.OnHelp([this] { window_.Frame().ShowHelp(kConfirmDialogHelpId); });
    dialog.SetText(text);
    dialog.SetTag(tag);
    // True only on OK; Cancel and the close box both return false.
    return panelaid::ExecOnScreen(dialog) == QDialog::Accepted;
}

void ConsoleActions::RefreshAllViews() { window_.RefreshAllViews(); }

std::string ConsoleActions::ProcessId() { return window_.Frame().ProcessIdText(); }

std::unique_ptr<panelaid::ScriptRunner> ConsoleActions::NewScriptRunner() { return runners_(); }

// May be called on a worker thread. BlockingQueuedConnection makes the worker wait until the GUI
// thread has loaded the kit. Used from the GUI thread itself it would deadlock, so that case calls
// directly.
void ConsoleActions::CreateHierarchy(RecoveryKitControlBlock* block) {
    // The kit's pages are windows of the console: the GUI thread loads the
    // kit and makes the call while the worker waits.
    auto call = [this, block] {
        block->m_hWndMain = &window_;
        block->m_pStatusBar = window_.statusBar();
        panelaid::KitLoader::Run(services_.db.RootDir(), block, panelaid::KitOperation::Create);
    };
    if (QThread::currentThread() == window_.thread())
        call();
    else
        QMetaObject::invokeMethod(&window_, call, Qt::BlockingQueuedConnection);
}

// The sheet's help ids go to the frame's help; the sheet lives only for this modal call.
void ConsoleActions::ShowAttributes(const AttributeSheetData& data) {
    AttributeSheet sheet(data, &window_);
    connect(&sheet, &AttributeSheet::helpRequested, this, [this](int id) { window_.Frame().ShowHelp(id); });
    panelaid::ExecOnScreen(sheet);
}

}  // namespace hierman
