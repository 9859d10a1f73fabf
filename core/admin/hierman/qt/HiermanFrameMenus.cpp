// The main window's commands: the menus, the two toolbars and what the View,
// Window, Tools and Help menus do. The actions' texts, prompts and ids come
// from the console's command table.
#include "ContextHelp.h"
#include "FrameCommands.h"
#include "HelpTable.h"
#include "HiermanMainWindow.h"
#include "HiermanViewWidget.h"
#include "IconPainter.h"
#include "ScreenFit.h"
#include "WindowArrange.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>

namespace hierman {

namespace {

constexpr const char* kAboutTitle = "About Hierarchy Status and Administration";

// Connects a handler and enables the action, because Command creates every action disabled.
// Commands with no handler here stay disabled until ConsoleActions or UpdateCommandStates enable
// them. The action is returned so the call can sit inside addAction.
template <typename F>
QAction* Handle(QAction* action, QObject* context, F&& f) {
    QObject::connect(action, &QAction::triggered, context, std::forward<F>(f));
    action->setEnabled(true);
    return action;
}

}  // namespace

// Returns the single action for a command id, creating it on first request. A menu item and a
// toolbar button therefore share one QAction and one enabled and checked state. An id missing from
// the table still gets an action with an icon and its id, but no text.
QAction* HiermanMainWindow::Command(int id) {
    if (auto it = commands_.find(id); it != commands_.end()) return it->second;
    auto* action = new QAction(this);
    if (const CommandText* text = FindCommand(id)) {
        const PromptParts prompt = SplitPrompt(*text);
        // When the table's menu text is empty, the tip part of the prompt serves as the label.
        action->setText(QString::fromUtf8(*text->menu != '\0' ? text->menu : prompt.tip.c_str()));
        action->setStatusTip(QString::fromStdString(prompt.status));
        action->setToolTip(QString::fromStdString(prompt.tip));
    }
    action->setIcon(ToolButtonIcon(id));
    // Storing the id in the action's data lets CommandOf map a hovered or clicked action back to
    // its command.
    action->setData(id);
    action->setEnabled(false);
    commands_[id] = action;
    return action;
}

void HiermanMainWindow::BuildMenus() {
    QMenu* admin = menuBar()->addMenu(QStringLiteral("&Admin"));
    admin->addActions({Command(kCmdInService), Command(kCmdOutService)});
    admin->addSeparator();
    admin->addActions({Command(kCmdCreateDependency), Command(kCmdDeleteDependency)});
    admin->addSeparator();
    QAction* create = Handle(Command(kCmdCreateHierarchy), this, [this] { ShowKitMenu(); });
    admin->addActions({create, Command(kCmdDeleteHierarchy)});
    admin->addSeparator();
    Command(kCmdAttributes)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    admin->addAction(Command(kCmdAttributes));
    admin->addSeparator();
    admin->addAction(Handle(Command(kCmdStopHoldervane), this, [this] { frame_.StopHoldervane(); }));
    admin->addAction(Handle(Command(kCmdExit), this, [this] { close(); }));
    // Create Hierarchy's state is refreshed when the Admin menu opens and on each watch tick,
    // besides ConsoleActions' idle timer.
    connect(admin, &QMenu::aboutToShow, this, &HiermanMainWindow::UpdateCommandStates);
    // Connected before the constructor connects WatchTick, so on each tick the state update runs
    // first (Qt calls slots in connection order).
    connect(&watch_, &QTimer::timeout, this, &HiermanMainWindow::UpdateCommandStates);

    // The tree commands are the view's: ConsoleActions runs and enables them.
    QMenu* tree = menuBar()->addMenu(QStringLiteral("T&ree"));
    tree->addActions({Command(kCmdExpand), Command(kCmdCollapse), Command(kCmdExpandTree), Command(kCmdCollapseTree)});

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->addAction(Handle(Command(kCmdApplicationStatus), this,
                            [this] { frame_.LaunchSibling(CMainFrame::Sibling::ApplicationStatus); }));
    tools->addAction(Handle(Command(kCmdHardwareAdmin), this,
                            [this] { frame_.LaunchSibling(CMainFrame::Sibling::HardwareAdmin); }));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    // The three toggles are made checkable and enabled here. Their effects are wired separately:
    // the status bar just below, the toolbars in BuildToolBars.
    for (int id : {kCmdMainToolbar, kCmdToolsToolbar, kCmdStatusBar}) {
        QAction* toggle = Command(id);
        toggle->setCheckable(true);
        toggle->setEnabled(true);
        view->addAction(toggle);
    }
    connect(Command(kCmdStatusBar), &QAction::toggled, statusBar(), &QWidget::setVisible);

    QMenu* window = menuBar()->addMenu(QStringLiteral("&Window"));
    window->addAction(Handle(Command(kCmdCascade), mdi_, [this] { mdi_->cascadeSubWindows(); }));
    window->addAction(Handle(Command(kCmdTileHorizontally), this, [this] { TileViews(true); }));
    window->addAction(Handle(Command(kCmdTileVertically), this, [this] { TileViews(false); }));
    window->addAction(Handle(Command(kCmdArrangeIcons), this, [this] { ArrangeIcons(); }));
    // Below the fixed items, one item per view's window, the active one checked.
    const int fixedItems = static_cast<int>(window->actions().size());
    // Rebuilt on every opening. Old entries are removed and released with deleteLater, then up to
    // nine views are listed, numbered 1 to 9 as mnemonics, with the active one checked.
    connect(window, &QMenu::aboutToShow, this, [this, window, fixedItems] {
        const QList<QAction*> items = window->actions();
        for (qsizetype i = fixedItems; i < items.size(); ++i) {
            window->removeAction(items[i]);
            items[i]->deleteLater();
        }
        const QList<QMdiSubWindow*> subs = mdi_->subWindowList();
        if (!subs.isEmpty()) window->addSeparator();
        for (qsizetype i = 0; i < subs.size() && i < 9; ++i) {
            QMdiSubWindow* sub = subs[i];
            // For example, the third window titled SYS shows as "&3 SYS", so Alt-style key 3 picks
            // it.
            QAction* item = window->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(sub->windowTitle()));
            item->setCheckable(true);
            item->setChecked(sub == mdi_->activeSubWindow());
            // Using sub as the context object ends the connection if that window closes before the
            // entry is chosen.
            connect(item, &QAction::triggered, sub, [this, sub] { mdi_->setActiveSubWindow(sub); });
        }
    });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(Handle(Command(kCmdHelpContents), this, [this] { frame_.ShowHelp(0); }));
    help->addAction(Handle(Command(kCmdUsingHelp), this, [this] { frame_.ShowHelp(0); }));
    help->addSeparator();
    help->addAction(Handle(Command(kCmdAbout), this, [this] { ShowAbout(); }));
    QAction* helpKey = Handle(Command(kCmdHelp), this, [this] { frame_.ShowHelp(kMainWindowHelpId); });
    helpKey->setShortcut(QKeySequence(Qt::Key_F1));
    QAction* contextKey = Handle(Command(kCmdContextHelp), this, [this] { EnterContextHelp(); });
    contextKey->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    // Added to the window itself rather than to a menu, so F1 and Shift+F1 work anywhere in the
    // window with no visible item.
    addActions({helpKey, contextKey});
    // Each menu answers help on its items through CommandOf; entries that are not registered
    // commands, such as the window list, map to 0.
    for (QMenu* menu : {admin, tree, tools, view, window, help})
        panelaid::AnswerMenuHelp(menu, [this](const QAction* a) { return CommandOf(a); },
                                 [this](int helpId) { frame_.ShowHelp(helpId); });

    // Without a view only the View and Help menus stand.
    auto followViews = [this, admin, tree, tools, window] {
        const bool views = !mdi_->subWindowList().isEmpty();
        for (QMenu* menu : {admin, tree, tools, window}) menu->menuAction()->setVisible(views);
    };
    // QMdiArea also emits subWindowActivated with null when its last window deactivates, which is
    // when these menus hide again.
    connect(mdi_, &QMdiArea::subWindowActivated, this, followViews);
    // Called once now so that, before the first view opens, only the View and Help menus show.
    followViews();
}

void HiermanMainWindow::BuildToolBars() {
    mainToolBar_ = addToolBar(QStringLiteral("Toolbar"));
    mainToolBar_->setObjectName(QStringLiteral("MainToolBar"));
    mainToolBar_->addActions({Command(kCmdInService), Command(kCmdOutService)});
    mainToolBar_->addSeparator();
    mainToolBar_->addActions({Command(kCmdCreateDependency), Command(kCmdDeleteDependency)});
    mainToolBar_->addSeparator();
    mainToolBar_->addActions({Command(kCmdCreateHierarchy), Command(kCmdDeleteHierarchy)});
    mainToolBar_->addSeparator();
    mainToolBar_->addActions({Command(kCmdAbout), Command(kCmdContextHelp)});

    toolsToolBar_ = addToolBar(QStringLiteral("Tools"));
    toolsToolBar_->setObjectName(QStringLiteral("ToolsToolBar"));
    toolsToolBar_->addActions({Command(kCmdHardwareAdmin), Command(kCmdApplicationStatus)});
    // The Tools bar starts hidden; RestoreSettings brings back only the main toolbar and the
    // status bar.
    toolsToolBar_->hide();

    // A toggle and its bar stay in step whichever of them changes.
    struct Pair { int id; QToolBar* bar; } pairs[] = {{kCmdMainToolbar, mainToolBar_}, {kCmdToolsToolbar, toolsToolBar_}};
    for (const Pair& pair : pairs) {
        QAction* toggle = Command(pair.id);
        // The toggle starts out mirroring its bar's current visibility.
        toggle->setChecked(!pair.bar->isHidden());
        connect(toggle, &QAction::toggled, pair.bar, &QWidget::setVisible);
        // No loop arises: setChecked emits toggled only when the checked state actually changes.
        connect(pair.bar, &QToolBar::visibilityChanged, toggle, [this, toggle, bar = pair.bar] {
            // A bar hidden with its minimized window keeps its setting.
            if (!isMinimized()) toggle->setChecked(!bar->isHidden());
        });
    }
    Command(kCmdStatusBar)->setChecked(!statusBar()->isHidden());
}

// Only Create Hierarchy is handled here; the view commands are enabled by ConsoleActions.
void HiermanMainWindow::UpdateCommandStates() {
    Command(kCmdCreateHierarchy)->setEnabled(frame_.CreateHierarchyEnabled());
}

// Tiles only windows that are visible and not minimized. A maximized one is shown normal first so
// it takes its tile's geometry.
void HiermanMainWindow::TileViews(bool horizontal) {
    QList<QMdiSubWindow*> shown;
    for (QMdiSubWindow* sub : mdi_->subWindowList())
        if (!sub->isMinimized() && !sub->isHidden()) shown.append(sub);
    const QSize area = mdi_->viewport()->size();
    const std::vector<ArrangeRect> rects = TileRects(static_cast<int>(shown.size()), area.width(), area.height(),
                                                     horizontal);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        QMdiSubWindow* sub = shown[static_cast<qsizetype>(i)];
        if (sub->isMaximized()) sub->showNormal();
        sub->setGeometry(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    }
}

// Lines up the minimized windows using the first one's size for every slot; with none minimized it
// does nothing.
void HiermanMainWindow::ArrangeIcons() {
    QList<QMdiSubWindow*> icons;
    for (QMdiSubWindow* sub : mdi_->subWindowList())
        if (sub->isMinimized()) icons.append(sub);
    if (icons.isEmpty()) return;
    const QSize icon = icons.first()->size();
    const QSize area = mdi_->viewport()->size();
    const std::vector<ArrangeRect> rects = IconRowRects(static_cast<int>(icons.size()), area.width(), area.height(),
                                                        icon.width(), icon.height());
    for (std::size_t i = 0; i < rects.size(); ++i) icons[static_cast<qsizetype>(i)]->move(rects[i].x, rects[i].y);
}

void HiermanMainWindow::ShowAbout() {
    QMessageBox box(this);
    box.setWindowTitle(QString::fromUtf8(kAboutTitle));
    box.setIconPixmap(IconPixmap(kProgramIcon, 32));
    box.setText(QString::fromUtf8(kConsoleTitle));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void HiermanMainWindow::EnterContextHelp() { panelaid::EnterContextHelp(); }

// Order matters: the end of a hover tip is handled first, then a What's This click that opens a
// menu, then general context help. Anything left falls through to QMainWindow.
bool HiermanMainWindow::event(QEvent* event) {
    // A hover tip of a menu or toolbar borrows the status bar; when it ends,
    // the text it covered comes back (an action's text stays readable).
    if (panelaid::StatusPane::EndsTip(event)) {
        statusPane_->GiveBack(statusBar());
        return true;
    }
    // A click in context-help mode on a part without help of its own: a
    // toolbar button, a bar, the window's frame.
    // A click on the menu bar opens the menu to pick a command from.
    if (event->type() == QEvent::WhatsThis &&
        panelaid::OpenMenuForHelp(*this, static_cast<QHelpEvent*>(event)->pos()))
        return true;
    // When the clicked part has no command of its own, WindowPartHelpId is given the main window's
    // id to use.
    const bool help = panelaid::AnswerContextHelp(event, [this](QPoint at) {
        auto commandOf = [this](const QAction* a) { return CommandOf(a); };
        frame_.ShowHelp(panelaid::WindowPartHelpId(*this, at, commandOf, kMainWindowHelpId));
    });
    return help || QMainWindow::event(event);
}

// The id counts only if this exact action is the one registered under it. Other actions, including
// window-list entries whose data reads 0, map to 0.
int HiermanMainWindow::CommandOf(const QAction* action) const {
    const int id = action->data().toInt();
    const auto it = commands_.find(id);
    return it != commands_.end() && it->second == action ? id : 0;
}

void HiermanMainWindow::FollowHelp(HiermanViewWidget* view) {
    connect(view, &HiermanViewWidget::helpRequested, this, [this](int id) { frame_.ShowHelp(id); });
}

// Defaults apply if Retrieve supplies nothing: both bars shown and show = -2, which is none of the
// codes SaveSettings writes (1, -1, 0). So only a saved normal placement is reused; a maximized or
// minimized save opens at the normal size.
void HiermanMainWindow::RestoreSettings() {
    panelaid::WindowPlacement placement;
    placement.show = -2;
    int toolbar = 1;
    int bar = 1;
    services_.settings.Retrieve(kConsoleTitle, nullptr, &placement, &toolbar, &bar);
    Command(kCmdMainToolbar)->setChecked(toolbar != 0);
    Command(kCmdStatusBar)->setChecked(bar != 0);
    mainToolBar_->setVisible(toolbar != 0);
    statusBar()->setVisible(bar != 0);
    // The saved area, else the normal size; either wholly on the screen.
    if (placement.show == 0 && panelaid::WindowSettings::UsableArea(placement))
        panelaid::FitToScreen(*this, QRect(placement.left, placement.top, placement.width, placement.height));
    else
        panelaid::FitToScreen(*this);
}

// The state code is 1 for maximized, -1 for minimized and 0 otherwise. If normalGeometry is
// invalid, the current geometry is saved instead.
void HiermanMainWindow::SaveSettings() {
    // The window's own area in its normal state: restored as it is, it
    // neither grows by the frame at each start nor takes a maximized size.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    const panelaid::WindowPlacement placement{isMaximized() ? 1 : isMinimized() ? -1 : 0, normal.left(), normal.top(),
                                              normal.width(), normal.height()};
    services_.settings.Save(kConsoleTitle, nullptr, placement, mainToolBar_->isHidden() ? 0 : 1,
                            statusBar()->isHidden() ? 0 : 1);
}

}  // namespace hierman
