// The main window offscreen on the fakes: a view per system, the machine bar's
// switch of the active view, refreshes and the close guard.
#include "AttributeSheet.h"
#include "CConfirmDialog.h"
#include "ConsoleActions.h"
#include "HiermanMainWindow.h"
#include "HiermanViewWidget.h"
#include "MachineBarWidget.h"
#include "QtClick.h"
#include "QtTestApp.h"

#include "FakeConsoleParts.h"
#include "FakeLauncher.h"
#include "FakeScriptRunner.h"
#include "FrameCommands.h"
#include "ProcessScriptRunner.h"
#include "QtWaitPump.h"
#include "ScriptFixture.h"
#include "platform/TestTimeScale.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QApplication>
#include <QHelpEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWhatsThis>
#include <QMessageBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include <variant>

namespace hierman {
namespace {

// SYSA opens first and shows its root H1. A press on SYSB's machine-bar button then switches the
// same active view to SYSB, whose roots replace SYSA's. A watch tick shows an instance added to
// the database after the view opened. While the frame is busy, closing the window is refused with
// a message box.
TEST(MainWindow, OpensViewsSwitchesThemAndRefusesToCloseWhileBusy) {
    panelaid::TestApp();
    FakeConsoleParts parts;
    panelaid::FakeConsoleDatabase& db = parts.db;
    panelaid::FakeMessageBoxes& boxes = parts.boxes;
    panelaid::FakeScriptRunner runner;
    db.AddSystem("", "SYSA");
    db.AddSystem("", "SYSB");
    panelaid::PathDefinition path;
    path.system = "SYSB";
    // SYSB is reachable only through this path, marked "ALIVE"; the bar is expected to hold a
    // button for it below.
    db.AddPath("", path, "ALIVE");
    panelaid::FakeConsoleDatabase::Instance h1, b1;
    h1.tag = "H1";
    b1.tag = "B1";
    db.AddInstance("SYSA", h1);
    db.AddInstance("SYSB", b1);

    HiermanMainWindow window(parts.Services(),
                             FrameServices{boxes, [] { return 1; }, [](bool) { return 0; }, [] { return false; }},
                             [] { return 1; }, runner);
    window.resize(900, 700);
    window.show();
    window.OpenSystem("SYSA");
    ASSERT_NE(window.ActiveView(), nullptr);
    EXPECT_NE(window.ActiveView()->Logic().FindRoot("H1"), nullptr);

    // The bar is laid out for the window's own 900 x 700 before its buttons are searched, so the
    // cell found for SYSB carries a column and row that can be pressed.
    window.Bar().Layout(900, 700);
    CMatrixCell* sysb = window.Bar().Buttons().FindRoot("SYSB");
    ASSERT_NE(sysb, nullptr);
    // The press is followed by a direct call of the click timer's handler, so the switch completes
    // without waiting for a real timer.
    window.Bar().ButtonDown({sysb->column, sysb->row});
    window.Bar().ClickTimerFired();
    EXPECT_EQ(window.ActiveView()->Logic().SystemName(), "SYSB");
    EXPECT_NE(window.ActiveView()->Logic().FindRoot("B1"), nullptr);
    EXPECT_EQ(window.ActiveView()->Logic().FindRoot("H1"), nullptr);

    panelaid::FakeConsoleDatabase::Instance b2;
    b2.tag = "B2";
    db.AddInstance("SYSB", b2);
    // One WatchTick re-reads the database: B2, added after SYSB's view was built, must now appear
    // as a root.
    window.Frame().WatchTick();
    EXPECT_NE(window.ActiveView()->Logic().FindRoot("B2"), nullptr);

    // Busy alone decides the close guard: close() returns false and records the wait box, and the
    // same call succeeds once busy is cleared.
    window.Frame().SetBusy(true);
    EXPECT_FALSE(window.close());
    EXPECT_EQ(boxes.Shown().back().text, "Please wait until the service request has completed before exiting.");
    window.Frame().SetBusy(false);
    EXPECT_TRUE(window.close());
}

TEST(MainWindow, AHangingKitListEndsInAnEmptyPopUpAndTheFailureInTheStatusBar) {
    // The list's time limit shrinks with the test time scale (when this
    // process has not read the scale yet; else the real limit holds).
    ::setenv(portlib::platform::kTestTimeScaleVar, "0.05", 0);
    panelaid::TestApp();
    FakeConsoleParts parts;
    parts.db.AddSystem("", "SYSA");
    panelaid::ScriptRoot root;
    // The script prints one kit line and then replaces the shell with a 600-second sleep, so the
    // run can end only through the runner's time limit.
    root.Script("/admin/bin/KitList", "echo 'oracle:Oracle Database'\nexec sleep 600\n");
    panelaid::QtWaitPump pump;
    // The runner starts real processes under the script root. The dismiss timer below fires only
    // while trigger() is waiting, so events must be processed during that wait, which is the
    // pump's part.
    panelaid::ProcessScriptRunner runner([&root] { return root.Path(); }, pump);
    HiermanMainWindow window(parts.Services(),
                             FrameServices{parts.boxes, [] { return 1; }, [](bool) { return 0; }, [] { return false; }},
                             [] { return 1; }, runner);
    window.resize(900, 700);
    window.show();
    window.OpenSystem("SYSA");
    ASSERT_TRUE(window.Frame().CreateHierarchyEnabled());

    // Whatever pop-up appears is recorded and dismissed.
    QStringList offered;
    QTimer dismiss;
    dismiss.setInterval(5);
    // Every action of the active pop-up is recorded before the pop-up is closed. A pop-up with no
    // actions adds nothing, so an empty list covers both an empty pop-up and none at all.
    QObject::connect(&dismiss, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions()) offered << a->text();
            menu->close();
        }
    });
    dismiss.start();
    // trigger() returns only after the kit list run has ended and any pop-up is gone, which is why
    // the results are checked right after.
    window.Command(kCmdCreateHierarchy)->trigger();
    dismiss.stop();

    EXPECT_TRUE(runner.LastRunTimedOut());
    // The kit line printed before the hang is dropped: a timed-out run offers no items.
    EXPECT_TRUE(offered.isEmpty()) << offered.join(',').toStdString();
    EXPECT_TRUE(window.statusBar()->currentMessage().startsWith(
        "The list of installed recovery kits could not be read"))
        << window.statusBar()->currentMessage().toStdString();
    // The console takes commands again: a sound list fills the next pop-up.
    root.Script("/admin/bin/KitList", "echo 'oracle:Oracle Database'\n");
    dismiss.start();
    window.Command(kCmdCreateHierarchy)->trigger();
    dismiss.stop();
    EXPECT_FALSE(runner.LastRunTimedOut());
    // The item's text is the part of the script's line after its colon, not the part before it.
    EXPECT_EQ(offered, QStringList{"Oracle Database"});
}

// The fixture inherits the fake console parts, so tests reach db, boxes and store directly. Each
// test starts with one system, SYSA, holding root H1 in state "ISP", and a shown window.
class MainWindowCommands : public testing::Test, protected FakeConsoleParts {
protected:
    void SetUp() override {
        panelaid::TestApp();
        db.AddSystem("", "SYSA");
        panelaid::FakeConsoleDatabase::Instance h1;
        h1.tag = "H1";
        h1.state = "ISP";
        db.AddInstance("SYSA", h1);
        window = MakeWindow();
    }
    // Each call builds a new window on the same fakes, so settings saved by one window are read by
    // the next. The stop callback counts calls in stops, and the initializing check reads
    // db.Initializing() at the moment it is asked.
    std::unique_ptr<HiermanMainWindow> MakeWindow() {
        auto made = std::make_unique<HiermanMainWindow>(
            Services(), FrameServices{boxes, [] { return 1; }, [this](bool) { ++stops; return 0; },
                                      [this] { return db.Initializing(); }},
            [] { return 1; }, runner);
        // "/opt/hv" is the root that every expected help path below begins with.
        made->Frame().UseLauncher(&launcher, [] { return std::string("/opt/hv"); });
        // Settings are restored before show(), so the stored geometry and bar visibility are what
        // the shown window has.
        made->RestoreSettings();
        made->show();
        return made;
    }
    QMdiArea* Area() const { return window->findChild<QMdiArea*>(); }
    // Collects the non-separator item texts of every top-level menu whose text equals title,
    // mnemonic ampersand included.
    QStringList MenuTexts(const QString& title) const {
        QStringList texts;
        for (QAction* menu : window->menuBar()->actions())
            if (menu->text() == title)
                for (QAction* item : menu->menu()->actions())
                    if (!item->isSeparator()) texts << item->text();
        return texts;
    }

    panelaid::FakeScriptRunner runner;
    panelaid::FakeLauncher launcher;
    int stops = 0;
    std::unique_ptr<HiermanMainWindow> window;
};

TEST_F(MainWindowCommands, MenusFollowTheViewsAndPromptsSplitIntoStatusAndTip) {
    // A title absent from the menu bar counts as not shown.
    auto shown = [this](const char* title) {
        for (QAction* menu : window->menuBar()->actions())
            if (menu->text() == title) return menu->isVisible();
        return false;
    };
    EXPECT_FALSE(shown("&Admin"));
    EXPECT_TRUE(shown("&View"));
    EXPECT_TRUE(shown("&Help"));
    window->OpenSystem("SYSA");
    EXPECT_TRUE(shown("&Admin"));
    EXPECT_TRUE(shown("&Window"));
    // With one view open, the Window menu holds only its four arrange commands; the list of views
    // is added when the menu is about to show.
    EXPECT_EQ(MenuTexts("&Window"),
              (QStringList{"&Cascade", "Tile &Horizontally", "&Tile Vertically", "&Arrange Icons"}));
    // Opened, the Window menu lists the views' windows, the active one checked.
    window->OpenSystem("SYSA");
    QMenu* windows = nullptr;
    for (QAction* menu : window->menuBar()->actions())
        if (menu->text() == "&Window") windows = menu->menu();
    ASSERT_NE(windows, nullptr);
    // aboutToShow is emitted twice, yet each view is listed once, so the list is rebuilt on each
    // showing, not appended to.
    for (int shown = 0; shown < 2; ++shown) emit windows->aboutToShow();
    EXPECT_EQ(MenuTexts("&Window"), (QStringList{"&Cascade", "Tile &Horizontally", "&Tile Vertically",
                                                 "&Arrange Icons", "&1 SYSA", "&2 SYSA"}));
    QList<QAction*> items = windows->actions();
    // The views are numbered in the order they were opened. The last item, "&2 SYSA", is the
    // active view; triggering "&1 SYSA" activates the first sub-window.
    ASSERT_TRUE(items.back()->isChecked());
    QMdiSubWindow* first = Area()->subWindowList().first();
    items[items.size() - 2]->trigger();
    EXPECT_EQ(Area()->activeSubWindow(), first);
    EXPECT_EQ(MenuTexts("&Tools"), (QStringList{"&Application Status", "&Hardware Admin."}));

    QAction* create = window->Command(kCmdCreateHierarchy);
    // The status tip carries the long prompt and the tool tip the short name.
    EXPECT_EQ(create->statusTip(), "Create an Application Hierarchy");
    EXPECT_EQ(create->toolTip(), "Create Hierarchy");
    EXPECT_EQ(window->Command(kCmdAttributes)->toolTip(), "Attributes");
    // The administrator's actions follow the active view's focus.
    window->Actions().UpdateCommandStates();
    EXPECT_TRUE(window->Command(kCmdInService)->isEnabled());
    // While an action runs Create Hierarchy is off, in the menu and on the toolbar alike.
    window->Frame().SetBusy(true);
    window->UpdateCommandStates();
    EXPECT_FALSE(create->isEnabled());
    window->Actions().UpdateCommandStates();
    EXPECT_FALSE(window->Command(kCmdInService)->isEnabled());
    window->Frame().SetBusy(false);
    window->UpdateCommandStates();
    EXPECT_TRUE(create->isEnabled());

    QList<QAction*> buttons = window->MainToolBar()->actions();
    // The count includes separators: In Service comes first, the third entry is a separator, and
    // Context Help is last.
    ASSERT_EQ(buttons.size(), 11);
    EXPECT_EQ(buttons[0], window->Command(kCmdInService));
    EXPECT_TRUE(buttons[2]->isSeparator());
    EXPECT_EQ(buttons[10], window->Command(kCmdContextHelp));
    // The Tools toolbar starts hidden; its toggle command shows it.
    EXPECT_TRUE(window->ToolsToolBar()->isHidden());
    window->Command(kCmdToolsToolbar)->trigger();
    EXPECT_FALSE(window->ToolsToolBar()->isHidden());
}

// The launcher records sibling starts as "NAME program" strings and help requests as the help file
// followed by "#" and a context.
TEST_F(MainWindowCommands, ToolsHelpAndStopGoThroughTheFoundation) {
    window->OpenSystem("SYSA");
    window->Command(kCmdHardwareAdmin)->trigger();
    window->Command(kCmdApplicationStatus)->trigger();
    EXPECT_EQ(launcher.siblings, (std::vector<std::string>{"HWMAN hwman", "APPSTAT appstat"}));

    window->Command(kCmdHelp)->trigger();
    window->Command(kCmdHelpContents)->trigger();
    // Context help on the view's first root: the in-service icon's help.
    HiermanViewWidget* view = window->ActiveView();
    ASSERT_NE(view, nullptr);
    const QPoint cell = view->CellRect(0, 1).center();
    QHelpEvent what(QEvent::WhatsThis, cell, view->viewport()->mapToGlobal(cell));
    QApplication::sendEvent(view->viewport(), &what);
    // The requests arrive in call order: Help, then Help Contents, then the WhatsThis on the cell
    // at column 0, row 1.
    EXPECT_EQ(launcher.help, (std::vector<std::string>{"/opt/hv/admin/help/hvntmain.hlp#501",
                                                       "/opt/hv/admin/help/hvntmain.hlp#0",
                                                       "/opt/hv/admin/help/hvntmain.hlp#501"}));

    // Stop is refused twice, first while the database is initializing and then while the frame is
    // busy. stops stays 0, and each refusal leaves exactly one box, matched by its prefix through
    // rfind(..., 0) == 0.
    db.SetInitializing(true);
    window->Command(kCmdStopHoldervane)->trigger();
    db.SetInitializing(false);
    window->Frame().SetBusy(true);
    window->Command(kCmdStopHoldervane)->trigger();
    window->Frame().SetBusy(false);
    EXPECT_EQ(stops, 0);
    ASSERT_EQ(boxes.Shown().size(), 2u);
    EXPECT_EQ(boxes.Shown()[0].text.rfind("You cannot stop Holdervane while it is initializing.", 0), 0u);
    EXPECT_EQ(boxes.Shown()[1].text.rfind("You cannot stop Holdervane while an action request", 0), 0u);
}

// The context-help button, then a click: the clicked part's help context.
TEST_F(MainWindowCommands, ContextHelpAnswersForTheClickedPart) {
    window->OpenSystem("SYSA");
    auto* bar = window->findChild<MachineBarWidget*>();
    ASSERT_NE(bar, nullptr);
    QToolBar* tools = window->findChild<QToolBar*>(QStringLiteral("MainToolBar"));
    ASSERT_NE(tools, nullptr);
    QWidget* helpButton = tools->widgetForAction(window->Command(kCmdContextHelp));
    ASSERT_NE(helpButton, nullptr);
    struct Case {
        const char* part;
        QWidget* widget;
        QPoint at;
        const char* context;
    } cases[] = {
        // The bar's own help id (0x90) where no system stands.
        {"the machine bar", bar, QPoint(bar->width() - 2, 2), "#5015"},
        {"a toolbar button", tools->widgetForAction(window->Command(kCmdCreateDependency)), QPoint(2, 2), "#5001"},
        {"the toolbar itself", tools, QPoint(tools->width() - 2, tools->height() / 2), "#5015"},
        {"the status bar", window->statusBar(), QPoint(2, 2), "#501"},
    };
    // Each case presses the context-help button to enter WhatsThis mode. The next click on the
    // target then both sends its help and leaves the mode. The points sit near an edge, away from
    // any system button or toolbar button.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        ASSERT_NE(c.widget, nullptr);
        // Cleared per case so that each click must add exactly one request.
        launcher.help.clear();
        panelaid::Click(helpButton, helpButton->rect().center());
        ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
        panelaid::Click(c.widget, c.at);
        EXPECT_EQ(launcher.help, std::vector<std::string>{std::string("/opt/hv/admin/help/hvntmain.hlp") + c.context});
        EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    }

    // A menu opens for a pick; About gives its help and no box.
    launcher.help.clear();
    // In WhatsThis mode the Help menu's title still opens its menu instead of answering. Picking
    // About then sends About's help context and opens no about box.
    panelaid::Click(helpButton, helpButton->rect().center());
    QMenuBar* menus = window->menuBar();
    QAction* title = nullptr;
    for (QAction* a : menus->actions())
        if (a->text() == QStringLiteral("&Help")) title = a;
    ASSERT_NE(title, nullptr);
    panelaid::Click(menus, menus->actionGeometry(title).center());
    QMenu* menu = title->menu();
    ASSERT_TRUE(menu->isVisible());
    panelaid::Click(menu, menu->actionGeometry(window->Command(kCmdAbout)).center());
    EXPECT_EQ(launcher.help, std::vector<std::string>{"/opt/hv/admin/help/hvntmain.hlp#5019"});
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    EXPECT_FALSE(menu->isVisible());
    // No modal widget remains, so the about box did not open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The attributes sheet's Help gives the shown page's help context.
TEST_F(MainWindowCommands, TheAttributesSheetsHelpGoesToTheLauncher) {
    window->OpenSystem("SYSA");
    HiermanViewWidget* view = window->ActiveView();
    ASSERT_NE(view, nullptr);
    view->Logic().FindRoot("H1")->selected = true;
    std::vector<int> pages;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        auto* sheet = qobject_cast<AttributeSheet*>(QApplication::activeModalWidget());
        if (sheet == nullptr) return;
        press.stop();
        QObject::connect(sheet, &AttributeSheet::helpRequested, [&](int id) { pages.push_back(id); });
        auto* tabs = sheet->findChild<QTabWidget*>();
        QPushButton* help = sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help);
        ASSERT_TRUE(tabs != nullptr && help != nullptr);
        help->click();
        tabs->setCurrentIndex(2);
        help->click();
        sheet->accept();
    });
    press.start(5);
    window->Actions().UpdateCommandStates();
    // Attributes needs a selected root; H1 was selected above, and the states are refreshed before
    // it is checked.
    ASSERT_TRUE(window->Command(kCmdAttributes)->isEnabled());
    window->Command(kCmdAttributes)->trigger();
    press.stop();
    // The signal carries a different id for each page, yet both requests reach the launcher with
    // the same context.
    EXPECT_EQ(pages, (std::vector<int>{0x20093, 0x2009E}));
    EXPECT_EQ(launcher.help, (std::vector<std::string>{"/opt/hv/admin/help/hvntmain.hlp#5503",
                                                       "/opt/hv/admin/help/hvntmain.hlp#5503"}));
}

// Three views of SYSA are arranged. A horizontal tile stacks them at full width, each directly
// below the previous, with the last ending on the area's bottom row; QRect's bottom is inclusive,
// hence height - 1. A vertical tile sets them side by side at full height.
TEST_F(MainWindowCommands, TilesAndIconsArrangeTheViews) {
    window->OpenSystem("SYSA");
    window->OpenSystem("SYSA");
    window->OpenSystem("SYSA");
    const QList<QMdiSubWindow*> subs = Area()->subWindowList();
    ASSERT_EQ(subs.size(), 3);
    const QSize area = Area()->viewport()->size();
    window->Command(kCmdTileHorizontally)->trigger();
    EXPECT_EQ(subs[0]->geometry(), QRect(0, 0, area.width(), subs[0]->height()));
    EXPECT_EQ(subs[1]->y(), subs[0]->height());
    EXPECT_EQ(subs[2]->geometry().bottom(), area.height() - 1);
    window->Command(kCmdTileVertically)->trigger();
    EXPECT_EQ(subs[1]->x(), subs[0]->width());
    EXPECT_EQ(subs[2]->height(), area.height());

    // The first view is moved to (300, 10) while minimized, yet Arrange Icons lines the minimized
    // windows along the bottom from the left: the first at x 0, the third right after the first's
    // width.
    subs[0]->showMinimized();
    subs[2]->showMinimized();
    subs[0]->move(300, 10);
    window->Command(kCmdArrangeIcons)->trigger();
    EXPECT_EQ(subs[0]->pos(), QPoint(0, area.height() - subs[0]->height()));
    EXPECT_EQ(subs[2]->pos(), QPoint(subs[0]->width(), area.height() - subs[2]->height()));
    // The tile leaves minimized windows where they are.
    window->Command(kCmdTileHorizontally)->trigger();
    // With two of the three minimized, the one normal view gets the whole area.
    EXPECT_EQ(subs[1]->geometry(), QRect(QPoint(0, 0), area));
}

TEST_F(MainWindowCommands, BarVisibilityIsSavedWithTheWindow) {
    // Both toggles start checked, so one trigger each hides the main toolbar and the status bar.
    window->Command(kCmdMainToolbar)->trigger();
    window->Command(kCmdStatusBar)->trigger();
    window->setGeometry(40, 30, 700, 500);
    EXPECT_TRUE(window->MainToolBar()->isHidden());
    EXPECT_TRUE(window->statusBar()->isHidden());
    ASSERT_TRUE(window->close());
    // The fake settings store holds the window's state under "HIERMAN"/"Window" as a string in a
    // variant.
    const auto* saved = store.Find("HIERMAN", "Window");
    ASSERT_NE(saved, nullptr);
    const std::string text = std::get<std::string>(*saved);
    // The text ends with the two bar flags. Here ",0,0" means both are hidden; after only the main
    // toolbar is shown again, the text ends ",1,0", so the toolbar's flag comes before the status
    // bar's.
    EXPECT_EQ(text.substr(text.size() - 4), ",0,0") << text;

    // A second window is built and reads the same store the first one saved to.
    std::unique_ptr<HiermanMainWindow> again = MakeWindow();
    // Saved and restored as it was, without the frame's margins added.
    EXPECT_EQ(again->geometry(), QRect(40, 30, 700, 500));
    EXPECT_TRUE(again->MainToolBar()->isHidden());
    EXPECT_TRUE(again->statusBar()->isHidden());
    EXPECT_FALSE(again->Command(kCmdMainToolbar)->isChecked());
    again->Command(kCmdMainToolbar)->trigger();
    ASSERT_TRUE(again->close());
    const std::string back = std::get<std::string>(*store.Find("HIERMAN", "Window"));
    EXPECT_EQ(back.substr(back.size() - 4), ",1,0") << back;
}

// With nothing stored, or a stored area out of range, the window opens in
// its normal size wholly on the screen; a stored area the screen cannot hold
// is bounded by it.
TEST_F(MainWindowCommands, TheWindowOpensWhollyOnTheScreen) {
    const QRect screen = window->screen()->availableGeometry();
    const QSize normal = window->size();
    EXPECT_TRUE(screen.contains(window->frameGeometry()));
    EXPECT_GE(normal.width(), window->minimumSizeHint().width());
    EXPECT_GE(normal.height(), window->minimumSizeHint().height());
    // Each stored text holds one value out of range, 2000000000 or the least 32-bit int. Both fall
    // back to the normal size, placed wholly on the screen.
    for (const char* stored : {"0,30,40,2000000000,410,1,1", "0,-2147483648,40,520,410,1,1"}) {
        store.SetText("HIERMAN", "Window", stored);
        std::unique_ptr<HiermanMainWindow> again = MakeWindow();
        EXPECT_EQ(again->size(), normal) << stored;
        EXPECT_TRUE(screen.contains(again->frameGeometry())) << stored;
    }
    store.SetText("HIERMAN", "Window", "0,500,400,1200,900,1,1");
    std::unique_ptr<HiermanMainWindow> large = MakeWindow();
    // A stored size larger than the normal one is kept but limited to the available screen size.
    EXPECT_EQ(large->size().boundedTo(screen.size()), large->size());
    EXPECT_GT(large->width(), normal.width()) << "the stored area is bounded, not dropped";
    EXPECT_GT(large->height(), normal.height());
}

// A view opened beside others goes inside the area they share, just below
// the last one's title, so that every title stays in sight.
TEST_F(MainWindowCommands, ASecondViewOpensCascadedInsideTheFrame) {
    // The first view fills the area's viewport. The second is offset equally in x and y by more
    // than zero and no more than the first's title height, measured as the y of the content widget
    // inside its sub-window. Its bottom-right corner still meets the area's.
    window->OpenSystem("SYSA");
    window->OpenSystem("SYSA");
    const QList<QMdiSubWindow*> subs = Area()->subWindowList();
    ASSERT_EQ(subs.size(), 2);
    const QRect area = Area()->viewport()->rect();
    EXPECT_EQ(subs[0]->geometry(), area);
    const int title = subs[0]->widget()->mapTo(subs[0], QPoint(0, 0)).y();
    EXPECT_GT(subs[1]->y(), 0);
    EXPECT_LE(subs[1]->y(), title);
    EXPECT_EQ(subs[1]->x(), subs[1]->y());
    EXPECT_EQ(subs[1]->geometry().bottomRight(), area.bottomRight());
}

TEST_F(MainWindowCommands, TheAboutBoxShowsTheProgram) {
    QString title;
    QString text;
    // Answers the box once its loop runs.
    QTimer answer;
    // The box's title and text are read before accept() closes it, while the box still exists.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    answer.start(10);
    window->Command(kCmdAbout)->trigger();
    answer.stop();
    EXPECT_EQ(title, "About Hierarchy Status and Administration");
    EXPECT_EQ(text, "Holdervane: Hierarchy Administration");
}

// The confirmation's Help, pressed while an action asks: the dialog's help.
TEST_F(MainWindowCommands, TheConfirmationsHelpGoesToTheLauncher) {
    // With H1 selected, Out Service raises the confirmation. Its Help sends context "#0", and
    // rejecting the confirmation runs no script, so the runner records no call.
    window->OpenSystem("SYSA");
    window->ActiveView()->Logic().FindRoot("H1")->selected = true;
    bool helped = false;
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CConfirmDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        press.stop();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Help)->click();
        helped = true;
        dialog->reject();
    });
    press.start(5);
    window->Actions().UpdateCommandStates();
    window->Command(kCmdOutService)->trigger();
    press.stop();
    ASSERT_TRUE(helped);
    EXPECT_EQ(launcher.help, std::vector<std::string>{"/opt/hv/admin/help/hvntmain.hlp#0"});
    EXPECT_TRUE(runner.calls.empty());
}

// The tree commands follow the active view's focus, whatever runs, and ask
// the action guard before they change anything.
TEST_F(MainWindowCommands, TreeCommandsFollowTheFocusAndAskTheGuard) {
    const int tree[] = {kCmdExpand, kCmdCollapse, kCmdExpandTree, kCmdCollapseTree};
    panelaid::FakeConsoleDatabase::Instance kid;
    kid.tag = "kid";
    db.AddInstance("SYSA", kid);
    // kid becomes H1's child; it appears as a cell only once H1 is expanded.
    db.AddDependency("SYSA", "H1", "kid");
    window->Actions().UpdateCommandStates();
    // Without a view the four tree commands are off. With a view they are on even while busy.
    for (int id : tree) EXPECT_FALSE(window->Command(id)->isEnabled()) << id;  // no view
    window->OpenSystem("SYSA");
    window->Frame().SetBusy(true);
    window->Actions().UpdateCommandStates();
    for (int id : tree) EXPECT_TRUE(window->Command(id)->isEnabled()) << id;
    window->Frame().SetBusy(false);

    CHiermanView& logic = window->ActiveView()->Logic();
    // With nothing selected, Expand is denied with one box and adds nothing. With H1 selected, it
    // shows kid and adds no box.
    window->Command(kCmdExpand)->trigger();
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Operation Denied\nMust select a resource");
    EXPECT_EQ(logic.FindCell("kid"), nullptr);
    logic.FindRoot("H1")->selected = true;
    window->Command(kCmdExpand)->trigger();
    EXPECT_NE(logic.FindCell("kid"), nullptr);
    EXPECT_EQ(boxes.Shown().size(), 1u);
}

// Tab goes from the view to the machine bar, and from the bar to the view.
TEST_F(MainWindowCommands, TabMovesBetweenTheViewAndTheMachineBar) {
    window->OpenSystem("SYSA");
    // Focus is set and read through QApplication, so the window is made active before the view
    // takes focus.
    QApplication::setActiveWindow(window.get());
    HiermanViewWidget* view = window->ActiveView();
    auto* bar = window->findChild<MachineBarWidget*>();
    ASSERT_TRUE(view != nullptr && bar != nullptr);
    view->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), view);
    // Each Tab is sent to whichever widget holds focus at that moment: the view passes focus to
    // the bar, and the bar passes it back.
    for (QWidget* next : std::initializer_list<QWidget*>{bar, view}) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
    }
}

// A hover tip borrows the status bar; when it ends the text it covered is
// back, not a blank bar.
TEST_F(MainWindowCommands, AHoverTipGivesTheStatusBarBackItsText) {
    window->OpenSystem("SYSA");
    // The status text that a hover tip covers; an empty tip brings this text back instead of
    // blanking the bar.
    window->ShowStatus("Executing PreRemove scripts on SYSB");
    QWidget* button = window->MainToolBar()->widgetForAction(window->Command(kCmdInService));
    ASSERT_NE(button, nullptr);
    for (const char* tip : {"Bring Hierarchy In Service", ""}) {
        QStatusTipEvent event{QString::fromUtf8(tip)};
        QApplication::sendEvent(button, &event);
        EXPECT_EQ(window->statusBar()->currentMessage().toStdString(),
                  *tip != '\0' ? tip : "Executing PreRemove scripts on SYSB");
    }
}

// The start ends in the root directory, so that the scripts the console
// starts afterwards run there, not where it was started; a root that cannot
// be entered is told in the status bar and the console runs on.
TEST_F(MainWindowCommands, TheStartEntersTheRootDirectoryWhereScriptsThenRun) {
    // The test's own directory comes back however the test ends.
    struct Back {
        // The destructor uses the error_code overload so that a failed change back cannot throw
        // while the test unwinds.
        std::filesystem::path dir = std::filesystem::current_path();
        ~Back() {
            std::error_code ec;
            std::filesystem::current_path(dir, ec);
        }
    } back;
    panelaid::ScriptRoot root;
    // pwd -P prints the physical working directory, the one the script actually runs in.
    root.Script("/admin/bin/Where", "pwd -P\n");
    struct Case {
        std::string root;    // what the console is given
        std::string runsIn;  // where its scripts run afterwards
        // The status is checked only for a root that could not be entered.
        std::string status;  // "" when it went in
    } cases[] = {
        {root.Path(), root.Path(), ""},
        {root.Path() + "/missing", "/",
         "Could not change to the root directory " + root.Path() + "/missing: No such file or directory"},
    };
    panelaid::QtWaitPump pump;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        // Each case starts in "/", so a console that cannot enter its root leaves its scripts
        // running in "/".
        ASSERT_EQ(::chdir("/"), 0);  // started from elsewhere
        std::unique_ptr<HiermanMainWindow> started = MakeWindow();
        // The case's root replaces the "/opt/hv" root set in MakeWindow, before Start() reads it.
        started->Frame().UseLauncher(&launcher, [&c] { return c.root; });
        ASSERT_TRUE(started->Start());
        EXPECT_NE(started->ActiveView(), nullptr);
        if (!c.status.empty()) {
            EXPECT_EQ(started->statusBar()->currentMessage().toStdString(), c.status);
        }
        // This runner, made after Start(), starts its process from the working directory Start()
        // left behind. Its single output line shows where the console's scripts now run.
        panelaid::ProcessScriptRunner scripts([&root] { return root.Path(); }, pump);
        EXPECT_EQ(scripts.Execute("/admin/bin/Where", ""), 0);
        ASSERT_EQ(scripts.LinesLeft(), 1);
        EXPECT_EQ(scripts.NextLine(), c.runsIn);
    }
}

}  // namespace
}  // namespace hierman
