// The single-document shell window offscreen on the fakes: the refresh clock
// runs the document's refresh when the loop is idle and never while a modal
// dialog is open, the placement is restored and saved, and the menus carry
// the console's own and the standard commands, and context help answers for
// the part clicked.
#include "ConsoleShell.h"
#include "ContextHelp.h"
#include "FakeConsoleDatabase.h"
#include "FakeLauncher.h"
#include "FakeMessageBoxes.h"
#include "FakeSettingsStore.h"
#include "QtClick.h"
#include "QtTestApp.h"
#include "QtWait.h"
#include "TempSystemDir.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include <gtest/gtest.h>

#include <cstdlib>

namespace panelaid {
namespace {

constexpr const char* kTitle = "Holdervane: Hardware Administration";


// Stands in for the shell's document and counts each Reload, Refresh and Closing call, so a test
// can tell which ones the shell ran and how often.
struct CountingDocument : ShellDocument {
    void Reload() override { ++reloads; }
    void Refresh() override { ++refreshes; }
    void Closing() override { ++closings; }
    int reloads = 0;
    int refreshes = 0;
    int closings = 0;
};

// Holds every fake the shell needs. Members start in declaration order, so windows_ is built after
// the store_ and boxes_ it is given.
class ConsoleShellTest : public ::testing::Test {
protected:
    ConsoleShellTest() { TestApp(); }

    // Builds the shell's description: help rows, a 20 ms refresh period, three menus and a
    // four-entry toolbar. Its ids are the ones the tests later look up with Action.
    ShellSpec Spec() {
        ShellSpec spec;
        spec.title = kTitle;
        spec.program = "HWMAN";
        // Pairs of an id and a help context. The first row's 4500 is what the window answers for a
        // part with no row of its own. A command's row sits at kCommandHelpBase plus its id, so
        // 32778 gives 4510 and Exit's 57665 gives 4530, and kStatusBarHelpId gives 4520.
        spec.help = {{0x20080, 4500}, {kCommandHelpBase + 32778, 4510}, {kStatusBarHelpId, 4520},
                     {kCommandHelpBase + 57665, 4530}};
        spec.refreshMs = 20;
        ShellMenu path{"Comm&Path", {}};
        ShellItem create;
        create.text = "&Create...";
        create.id = 32778;
        create.prompt = "Pops up a dialog box to create a communication path\nCreate CommPath";
        create.run = [this] { ++creates_; };
        create.enabled = [this] { return !db_.Initializing(); };
        path.items.push_back(create);
        path.items.push_back(MakeShellItem("", 0, "", ShellAction::Separator));
        path.items.push_back(MakeShellItem("E&xit", 57665, "Quit\nExit", ShellAction::Exit));
        ShellMenu tools{"&Tools", {}};
        ShellItem sibling = MakeShellItem("&Application Status", 32781, "", ShellAction::Sibling);
        // Program, executable and description of the sibling console; when the item is triggered,
        // the launcher fake records the first two as "APPSTAT appstat".
        sibling.sibling = {"APPSTAT", "appstat", "Application Status Display"};
        tools.items.push_back(sibling);
        tools.items.push_back(MakeShellItem("&Stop Holdervane", 32775, "Stop Holdervane", ShellAction::Stop));
        ShellMenu view{"&View", {}};
        view.items.push_back(MakeShellItem("&Toolbar", 59392, "", ShellAction::ToggleToolbar));
        spec.menus = {path, tools, view};
        // The 0 entry is counted among the four toolbar actions the menus test expects;
        // kContextHelpCommand adds the button that starts context help.
        spec.toolbar = {32778, 0, 32781, kContextHelpCommand};
        return spec;
    }

    std::unique_ptr<ConsoleShell> MakeShell() {
        // The services are the fakes, a service check that reads service_ when called, and a
        // start/stop request that records its argument in starts_ and returns 1. Because service_
        // is read late, a test may change it before making the shell.
        auto shell = std::make_unique<ConsoleShell>(
            Spec(),
            ShellServices{db_, boxes_, launcher_, [this] { return service_; },
                          [this](bool start) {
                              starts_.push_back(start);
                              return 1;
                          }},
            windows_);
        shell->SetDocument(&doc_);
        return shell;
    }

    hvtest::TempSystemDir sys_;
    FakeConsoleDatabase db_{"SYSA"};
    FakeMessageBoxes boxes_;
    FakeLauncher launcher_;
    FakeSettingsStore store_;
    WindowSettings windows_{store_, boxes_};
    CountingDocument doc_;
    int service_ = 1;
    int creates_ = 0;
    std::vector<bool> starts_;
};

// Place arms the clock, and the first refresh must come. A modal dialog then runs its own nested
// loop, and the refresh count must stay put there even after the frame reports a pending request.
// That request must run once the dialog closes.
TEST_F(ConsoleShellTest, TheClockRefreshesWhenIdleAndTheRequestWaitsOutAModalDialog) {
    auto shell = MakeShell();
    shell->Place();
    ASSERT_TRUE(WaitForEvents([&] { return doc_.refreshes >= 1; }));
    EXPECT_TRUE(shell->Frame().TimerArmed());

    int refreshesWhileOpen = -1;
    int before = -1;
    // Queued with a zero delay, so the dialog's exec runs nested inside the loop that the next
    // WaitForEvents pumps instead of blocking the test body.
    QTimer::singleShot(0, shell.get(), [&] {
        QDialog dialog(shell.get());
        dialog.setModal(true);
        // Inside the dialog's own loop: wait for a tick to ask, then let the
        // loop go idle many more times; the refresh must not come.
        int idleWakes = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
            // Taken at the first tick inside the dialog, so refreshes made before it opened are
            // not held against it.
            if (before < 0) before = doc_.refreshes;
            if (!shell->Frame().RefreshRequested()) return;
            // Once a request is seen, 20 polls of 5 ms give about 100 ms, five refresh periods of
            // 20 ms, in which a refresh would have had to run.
            if (++idleWakes < 20) return;
            refreshesWhileOpen = doc_.refreshes;
            dialog.accept();
        });
        poll.start(5);
        dialog.exec();
    });
    ASSERT_TRUE(WaitForEvents([&] { return refreshesWhileOpen >= 0; }));
    EXPECT_EQ(refreshesWhileOpen, before) << "refreshed while a modal dialog was open";
    ASSERT_TRUE(WaitForEvents([&] { return doc_.refreshes > refreshesWhileOpen; })) << "the waiting request never ran";
}

TEST_F(ConsoleShellTest, ThePlacementAndTheBarsAreRestoredAndSavedAtClose) {
    // This test reads it as width 520 and height 410, with the toolbar hidden by the sixth field
    // and the status bar shown by the seventh. After the resize to 600x450 and showing the
    // toolbar, the saved text carries ",600,450,1,1".
    store_.SetText("HWMAN", "Window", "0,30,40,520,410,0,1");
    auto shell = MakeShell();
    shell->Place();
    EXPECT_EQ(shell->size(), QSize(520, 410));
    EXPECT_FALSE(shell->ToolBar()->isVisible());
    EXPECT_TRUE(shell->statusBar()->isVisible());
    shell->resize(600, 450);
    shell->ToolBar()->setVisible(true);
    // The close is where the placement is saved and the document gets its one Closing call.
    EXPECT_TRUE(shell->close());
    EXPECT_EQ(doc_.closings, 1);
    const std::string saved = std::get<std::string>(*store_.Find("HWMAN", "Window"));
    EXPECT_EQ(saved.substr(0, 2), "0,");
    EXPECT_NE(saved.find(",600,450,1,1"), std::string::npos) << saved;

    // Nothing saved: a normal window.
    FakeSettingsStore empty;
    WindowSettings windows{empty, boxes_};
    ConsoleShell fresh(Spec(), ShellServices{db_, boxes_, launcher_, [] { return 1; }, [](bool) { return 1; }},
                       windows);
    fresh.Place();
    EXPECT_TRUE(fresh.isVisible());
    EXPECT_FALSE(fresh.isMaximized());
    EXPECT_FALSE(fresh.isMinimized());
}

// A view wanting more than the two thirds of the screen Qt would give a
// window on its own.
struct RoomyView : QWidget {
    QSize sizeHint() const override { return {700, 500}; }
};

// On a first start the window opens in its normal size, its view whole
// where the screen holds it, and wholly on the screen; a saved area larger
// than the screen is bounded by it.
TEST_F(ConsoleShellTest, TheWindowOpensInItsNormalSizeWhollyOnTheScreen) {
    auto shell = MakeShell();
    auto* view = new RoomyView;
    shell->SetView(view);
    shell->Place();
    const QRect screen = shell->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(shell->frameGeometry()));
    EXPECT_GE(view->width(), 700);
    EXPECT_GE(view->height(), 500);
    // The first shell is destroyed before the stored area is set, so the second shell reads
    // exactly that area.
    shell.reset();

    store_.SetText("HWMAN", "Window", "0,300,200,5000,4000,1,1");
    auto saved = MakeShell();
    saved->Place();
    EXPECT_TRUE(screen.contains(saved->frameGeometry()));
    // The area is bounded by the screen, not shrunk far inside it: on a 1920-wide screen the
    // window must be wider than 1728, the integer result of 1920 * 9 / 10.
    EXPECT_GT(saved->width(), screen.width() * 9 / 10);
}

// A damaged stored area is not given to the window: it keeps a default one.
TEST_F(ConsoleShellTest, AStoredAreaOutOfRangeIsNotUsed) {
    // Each text damages one field: a huge width, a negative height, a zero size, the smallest int
    // as left, or a far-off top. Each must still leave a shown window with a positive area inside
    // both bounds.
    for (const char* stored : {"0,30,40,2000000000,410,1,1", "0,30,40,520,-410,1,1", "0,30,40,0,0,1,1",
                               "0,-2147483648,40,520,410,1,1", "0,30,99999999,520,410,1,1"}) {
        store_.SetText("HWMAN", "Window", stored);
        auto shell = MakeShell();
        shell->Place();
        EXPECT_TRUE(shell->isVisible()) << stored;
        const QRect area = shell->geometry();
        EXPECT_GT(area.width(), 0) << stored;
        EXPECT_GT(area.height(), 0) << stored;
        EXPECT_LE(area.width(), WindowSettings::kMaxPlacementSide) << stored;
        EXPECT_LE(area.height(), WindowSettings::kMaxPlacementSide) << stored;
        EXPECT_LE(std::abs(area.left()), WindowSettings::kMaxPlacementOffset) << stored;
        EXPECT_LE(std::abs(area.top()), WindowSettings::kMaxPlacementOffset) << stored;
    }
}

TEST_F(ConsoleShellTest, MenusCarryTheConsolesCommandsAndTheStandardOnes) {
    auto shell = MakeShell();
    shell->Place();
    QAction* create = shell->Action(32778);
    ASSERT_NE(create, nullptr);
    // The prompt is split at its newline: the first part becomes the status tip, the second the
    // tool tip.
    EXPECT_EQ(create->statusTip(), QStringLiteral("Pops up a dialog box to create a communication path"));
    EXPECT_EQ(create->toolTip(), QStringLiteral("Create CommPath"));
    EXPECT_EQ(shell->ToolBar()->actions().size(), 4);
    create->trigger();
    EXPECT_EQ(creates_, 1);

    db_.SetInitializing(true);
    // Awaited through the event loop rather than read at once after SetInitializing. While
    // initializing, the status bar also shows kInitializingText.
    ASSERT_TRUE(WaitForEvents([&] { return !create->isEnabled(); }));
    EXPECT_EQ(shell->statusBar()->currentMessage(), QString::fromUtf8(kInitializingText));
    db_.SetInitializing(false);
    ASSERT_TRUE(WaitForEvents([&] { return create->isEnabled(); }));

    shell->Action(32781)->trigger();
    EXPECT_EQ(launcher_.siblings, std::vector<std::string>{"APPSTAT appstat"});
    shell->Action(59392)->trigger();
    EXPECT_FALSE(shell->ToolBar()->isVisible());

    boxes_.Answer(BoxAnswer::Yes);
    // With Yes answered, Stop sends one request with false, the stop, through the recording
    // lambda, and the console window closes.
    shell->Action(32775)->trigger();
    EXPECT_EQ(starts_, std::vector<bool>{false});
    EXPECT_FALSE(shell->isVisible()) << "a stopped service ends the console";
}

// With service_ 0 and No answered, Start refuses and the document is never reloaded. With service_
// 1, Start succeeds and reloads it once.
TEST_F(ConsoleShellTest, StartReloadsTheDocumentOnlyAfterTheServiceCheck) {
    service_ = 0;
    boxes_.Answer(BoxAnswer::No);
    auto refused = MakeShell();
    EXPECT_FALSE(refused->Start());
    EXPECT_EQ(doc_.reloads, 0);
    refused.reset();

    service_ = 1;
    auto shell = MakeShell();
    EXPECT_TRUE(shell->Start());
    EXPECT_EQ(doc_.reloads, 1);
}

TEST_F(ConsoleShellTest, TheContextHelpButtonGivesTheNextClickedPartsHelp) {
    auto shell = MakeShell();
    auto* view = new QWidget;
    shell->SetView(view);
    shell->resize(400, 300);
    shell->Place();
    // The bars have their places once the window's layout ran.
    ASSERT_TRUE(WaitForEvents([&] { return shell->statusBar()->geometry().top() > view->geometry().top(); }));
    QToolBar* bar = shell->ToolBar();
    QWidget* helpButton = bar->widgetForAction(shell->Action(kContextHelpCommand));
    ASSERT_NE(helpButton, nullptr);
    EXPECT_EQ(shell->Action(kContextHelpCommand)->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F1));

    // Each part is clicked after the help button and paired with the context expected. A command
    // with a help row gives its own context; the Application Status button (32781, no row) and the
    // view fall back to the window's 4500.
    struct Case {
        const char* part;
        QWidget* widget;
        std::string context;
    } cases[] = {
        {"a toolbar button: its command's", bar->widgetForAction(shell->Action(32778)), "#4510"},
        {"a toolbar button of no help row: the window's", bar->widgetForAction(shell->Action(32781)), "#4500"},
        {"the status bar: its own", shell->statusBar(), "#4520"},
        {"the view: the window's", view, "#4500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        ASSERT_NE(c.widget, nullptr);
        launcher_.help.clear();
        Click(helpButton, helpButton->rect().center());
        ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
        Click(c.widget, c.widget->rect().center());
        ASSERT_EQ(launcher_.help.size(), 1u);
        // Only the part from '#' on is compared: the context at the end of the recorded help
        // request, such as "#4510".
        EXPECT_EQ(launcher_.help[0].substr(launcher_.help[0].find('#')), c.context);
        EXPECT_FALSE(QWhatsThis::inWhatsThisMode()) << "one click answers, the next acts again";
    }

    // On the menu bar the menu opens for a pick; the command picked gives its
    // help and does not run.
    launcher_.help.clear();
    Click(helpButton, helpButton->rect().center());
    QMenuBar* menus = shell->menuBar();
    QAction* title = menus->actions().at(0);
    // In help mode, a click on the menu bar opens the first menu, CommPath, and asks for no help
    // yet.
    Click(menus, menus->actionGeometry(title).center());
    QMenu* menu = title->menu();
    ASSERT_TRUE(WaitForEvents([&] { return menu->isVisible(); }));
    EXPECT_TRUE(QWhatsThis::inWhatsThisMode());
    EXPECT_TRUE(launcher_.help.empty());
    Click(menu, menu->actionGeometry(shell->Action(57665)).center());
    ASSERT_EQ(launcher_.help.size(), 1u);
    EXPECT_EQ(launcher_.help[0].substr(launcher_.help[0].find('#')), "#4530");
    EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(shell->isVisible()) << "Exit did not run";
    EXPECT_EQ(creates_, 0) << "a click for help runs no command";
}

}  // namespace
}  // namespace panelaid
