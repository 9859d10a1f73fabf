/*
 * Builds the console's main window: a machine bar above an MDI area of system views, plus menus,
 * toolbars, the status pane, two single-shot timers and the ConsoleActions that run view commands.
 * Construction order matters. The status pane exists before services_.bar points at it, bar_ is
 * created before its widget, and the menus exist before ConsoleActions looks up their actions and
 * the bar widget. Start checks the service, arms the watch and opens the local system. OpenSystem
 * adds each view as a cascaded subwindow tied to the actions and to help.
 */
#include "HiermanMainWindow.h"

#include "ConsoleActions.h"
#include "HiermanViewWidget.h"
#include "IconPainter.h"
#include "MachineBarWidget.h"
#include "WindowArrange.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleHints>
#include <QVBoxLayout>

namespace hierman {

HiermanMainWindow::HiermanMainWindow(ViewServices services, FrameServices frame, std::function<int()> serviceUp,
                                     panelaid::ScriptRunner& runner)
    : services_(services),
      runner_(runner),
      statusPane_(std::make_unique<panelaid::StatusPane>(statusBar())),
      frame_(std::move(frame), *this),
      bar_(services.db, services.boxes, std::move(serviceUp), *this),
      mdi_(new QMdiArea(this)) {
    // Set before ConsoleActions or any view copies services_, so they all receive the pane instead
    // of null.
    services_.bar = statusPane_.get();
    setWindowTitle(QString::fromUtf8(kConsoleTitle));
    setWindowIcon(QIcon(IconPixmap(kProgramIcon, 32)));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_.Create();
    barWidget_ = new MachineBarWidget(bar_, central);
    connect(barWidget_, &MachineBarWidget::helpRequested, this, [this](int id) { frame_.ShowHelp(id); });
    layout->addWidget(barWidget_);
    layout->addWidget(mdi_, 1);
    setCentralWidget(central);
    services_.status.Show(nullptr, services_.bar);
    BuildMenus();
    BuildToolBars();
    watch_.setSingleShot(true);
    connect(&watch_, &QTimer::timeout, this, [this] { frame_.WatchTick(); });
    // Fires once, one double-click interval after StartClickTimer, unless StopClickTimer cancels
    // it first.
    click_.setSingleShot(true);
    connect(&click_, &QTimer::timeout, this, [this] { bar_.ClickTimerFired(); });
    // Parented to the window, and also deleted explicitly in the destructor.
    actions_ = new ConsoleActions(*this, services_);
}

HiermanMainWindow::~HiermanMainWindow() {
    // The base class hides the views as it goes: nothing of this class may
    // answer their signals any more.
    disconnect(mdi_, nullptr, this, nullptr);
    // The actions watch the views' events: they go before the views do.
    delete actions_;
    // Deleting a QObject child removes it from this window's children, so the base class does not
    // delete it again.
    actions_ = nullptr;
}

bool HiermanMainWindow::Start() {
    // If the service check fails, nothing else starts and the caller learns the console may not
    // run.
    if (!frame_.CheckServiceAtStart()) return false;
    ArmWatchTimer(kWatchIntervalMs);
    OpenSystem(services_.db.LocalName());
    frame_.EnterRootDirectory();
    return true;
}

void HiermanMainWindow::ShowKitMenu() {
    if (!frame_.CreateHierarchyEnabled()) return;
    const QPoint at = QCursor::pos();
    QMenu menu(this);
    // Kit entries are numbered from kFirstKitCommand in menu order; KitNameOf maps the chosen
    // number back, and an empty name starts nothing.
    int command = kFirstKitCommand;
    for (const KitItem& item : frame_.BuildKitMenu(runner_))
        menu.addAction(QString::fromStdString(item.label))->setData(command++);
    // Choosing a kit starts Create Hierarchy in the active view.
    if (QAction* chosen = menu.exec(at)) {
        const std::string kit = frame_.KitNameOf(chosen->data().toInt());
        if (!kit.empty()) actions_->CreateHierarchy(kit);
    }
}

HiermanViewWidget* HiermanMainWindow::ActiveView() const {
    QMdiSubWindow* sub = mdi_->activeSubWindow();
    // Falls back to the first subwindow when none is active, such as when focus is elsewhere, so
    // commands still target a view while any is open.
    if (!sub && !mdi_->subWindowList().isEmpty()) sub = mdi_->subWindowList().first();
    return sub ? qobject_cast<HiermanViewWidget*>(sub->widget()) : nullptr;
}

void HiermanMainWindow::RefreshAllViews() {
    const QList<QMdiSubWindow*> subs = mdi_->subWindowList();
    // Refreshes at most the first 64 views with UpdateView(true), then updates the machine bar.
    for (int i = 0; i < subs.size() && i < 64; ++i)
        if (auto* view = qobject_cast<HiermanViewWidget*>(subs[i]->widget())) view->Logic().UpdateView(true);
    bar_.Update();
}

void HiermanMainWindow::DestroyMainWindow() {
    // Queued so that quit runs after the current handler returns rather than in the middle of it.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void HiermanMainWindow::ShowStatus(const std::string& text) { statusPane_->ShowText(text); }

void HiermanMainWindow::RepaintBar() {
    if (barWidget_) barWidget_->update();
}

void HiermanMainWindow::StartClickTimer() { click_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval()); }

void HiermanMainWindow::ShowInActiveView(const std::string& system) {
    HiermanViewWidget* view = ActiveView();
    if (!view) return;
    view->SetDocumentTitle(system);
    if (QWidget* sub = view->parentWidget()) sub->setWindowTitle(QString::fromStdString(system));
    view->Logic().UpdateView(false);
}

void HiermanMainWindow::OpenSystem(const std::string& system) {
    auto* view = new HiermanViewWidget(services_, system);
    QMdiSubWindow* sub = mdi_->addSubWindow(view);
    // Closing the subwindow deletes it and its view; the view's destroyed signal then drops its
    // ViewActions.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(QString::fromStdString(system));
    // Queued so the view is not deleted while it is still emitting closeRequested.
    connect(view, &HiermanViewWidget::closeRequested, sub, &QWidget::close, Qt::QueuedConnection);
    // Inside the area the views share, cascaded below the ones open.
    const QSize area = mdi_->viewport()->size();
    // The new window is already in the list, so its cascade index is count - 1; the first view
    // gets 0.
    const ArrangeRect place = CascadeRect(static_cast<int>(mdi_->subWindowList().size()) - 1, area.width(),
                                          area.height(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub));
    sub->setGeometry(place.x, place.y, place.width, place.height);
    FollowHelp(view);
    connect(view, &HiermanViewWidget::machineBarFocusRequested, barWidget_,
            [this] { barWidget_->setFocus(Qt::TabFocusReason); });
    actions_->Attach(view);
    sub->show();
    view->Logic().UpdateView(false);
}

void HiermanMainWindow::FocusActiveView() {
    if (HiermanViewWidget* view = ActiveView()) view->setFocus();
}

void HiermanMainWindow::closeEvent(QCloseEvent* event) {
    // Settings are saved only when the frame allows the close; a refused close leaves everything
    // as it was.
    if (!frame_.MayClose()) {
        event->ignore();
        return;
    }
    SaveSettings();
    event->accept();
}

void HiermanMainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The bar is laid out again after the base class has applied the new size.
    if (barWidget_) barWidget_->Relayout(width(), height());
}

}  // namespace hierman
