// The console in its shell offscreen: the refresh runs from the idle pass,
// a service that goes while the About box is open closes the console only
// after the box, Stop is refused while the database initialises.
#include "AppstatConsole.h"
#include "AppstatParts.h"
#include "AppstatSpec.h"
#include "FakeLauncher.h"
#include "QtTestApp.h"
#include "QtWait.h"
#include "WidgetGeometry.h"

#include <QAction>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace appstat {
namespace {

using panelaid::WaitForEvents;

class Console : public testing::Test, protected AppstatParts {
protected:
    // A QApplication must exist before any widget is made.
    Console() { panelaid::TestApp(); }

    void Open() {
        // The local system's ISP against the backup's OSU gives Protected in the tree's table.
        AddHierarchy("H1", "ISP", "OSU");
        console = std::make_unique<AppstatConsole>(
            panelaid::ShellServices{db, boxes, launcher, [this] { return service; },
                                    [this](bool start) {
                                        starts.push_back(start);
                                        return 1;
                                    }},
            settings);
        console->Shell().Place();
        // The trees load at once rather than through Start.
        console->Doc().Reload();
    }
    bool BoxShown(const std::string& start) const {
        for (const auto& box : boxes.Shown())
            if (box.text.rfind(start, 0) == 0) return true;
        return false;
    }

    panelaid::FakeLauncher launcher;
    int service = 1;
    std::vector<bool> starts;
    std::unique_ptr<AppstatConsole> console;
};

TEST_F(Console, RefreshRunsFromTheIdlePass) {
    Open();
    EXPECT_EQ(console->Shell().windowTitle(), QStringLiteral("SYSA - Holdervane: Application Status"))
        << "the document's title, the local system, shown before the console's";
    ASSERT_EQ(console->Doc().Trees().size(), 1u);
    EXPECT_EQ(console->Doc().Trees()[0]->State(), TreeState::Protected);
    AddHierarchy("H2", "ISP", "OSU");
    // The backup now reports ISP as well; ISP against ISP is Illegal in the table.
    db.SetInstanceState("SYSB", "H1", "ISP");
    // Tick only asks for the refresh, which runs later in the idle pass, hence the wait.
    console->Shell().Frame().Tick();
    ASSERT_TRUE(WaitForEvents([&] { return console->Doc().Trees().size() == 2; }));
    EXPECT_EQ(console->Doc().Trees()[0]->State(), TreeState::Illegal);
    // After the refresh the clock is armed for the next one.
    EXPECT_TRUE(console->Shell().Frame().TimerArmed());
}

TEST_F(Console, TheWindowShowsItsBarsWholeAndTheTreesInsideTheView) {
    // Added before Open so that two trees are laid out.
    AddHierarchy("SQLServer.0", "ISP", "OSF");
    Open();
    console->Shell().resize(760, 620);
    console->Shell().show();
    // The wait gives the layout up to 2000 ms to settle; the check after it reports what is still
    // cut.
    panelaid::WaitForEvents([&] { return panelaid::CutOrOutside(console->Shell()).empty(); }, 2000);
    EXPECT_EQ(panelaid::CutOrOutside(console->Shell()), std::vector<std::string>{});
    EXPECT_EQ(panelaid::LiteralAmpersands(console->Shell()), std::vector<std::string>{});
    const Rect visible = console->View().Visible();
    for (const auto& tree : console->Doc().Trees()) {
        EXPECT_TRUE(visible.Holds(tree->Hit())) << tree->Tag();
        for (const auto& e : tree->Entries()) EXPECT_TRUE(visible.Holds(e->Hit())) << tree->Tag() << " " << e->Name();
    }
}

// At 800 pixels every button shows its picture on the bar, About and Context
// Help too, none behind the extension chevron.
TEST_F(Console, TheToolbarShowsEveryButtonsPictureAt800Pixels) {
    Open();
    console->Shell().resize(800, 600);
    console->Shell().show();
    QToolBar& bar = *console->Shell().ToolBar();
    // The bar holds 10 actions, About and Context Help among them.
    EXPECT_EQ(bar.actions().size(), 10);
    panelaid::WaitForEvents([&] { return panelaid::ToolbarFaults(bar).empty(); }, 2000);
    EXPECT_EQ(panelaid::ToolbarFaults(bar), std::vector<std::string>{});
}

TEST_F(Console, ServiceGoneUnderTheAboutBoxClosesAfterIt) {
    Open();
    ASSERT_TRUE(WaitForEvents([&] { return console->Shell().Frame().TimerArmed(); }));
    bool closedUnderBox = true;
    bool boxedUnderBox = true;
    bool aboutDone = false;
    // The trigger below blocks inside the box's modal loop, so aboutDone turns true only after the
    // box has closed.
    QTimer::singleShot(0, &console->Shell(), [&] {
        // Inside the About box's loop: the service goes and the clock asks
        // for a refresh; many idle passes later nothing may have happened.
        int passes = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // The poll does nothing until the modal box is up.
            if (!modal) return;
            if (passes == 0) {
                service = 0;
                console->Shell().Frame().Tick();
            }
            // Twenty polls at 5 ms give the idle passes roughly 100 ms under the box.
            if (++passes < 20) return;
            closedUnderBox = !console->Shell().isVisible();
            boxedUnderBox = BoxShown("Holdervane does not appear to be running.");
            poll.stop();
            modal->close();
        });
        poll.start(5);
        console->Shell().Action(57664)->trigger();
        aboutDone = true;
    });
    ASSERT_TRUE(WaitForEvents([&] { return aboutDone; }));
    EXPECT_FALSE(closedUnderBox) << "the console closed under the About box";
    EXPECT_FALSE(boxedUnderBox);
    // Once the box is gone, the refresh that waited finds the service gone, shows its box and
    // closes the console.
    ASSERT_TRUE(WaitForEvents([&] { return !console->Shell().isVisible(); })) << "the waiting refresh never ran";
    EXPECT_TRUE(BoxShown("Holdervane does not appear to be running.\nHoldervane: Application Status will close now."));
}

TEST_F(Console, StopIsRefusedWhileInitialising) {
    Open();
    db.SetInitializing(true);
    // The database reports initializing, so Stop must show its box and never reach the start/stop
    // hook.
    console->Shell().Action(kCommandStop)->trigger();
    EXPECT_TRUE(BoxShown("You cannot stop Holdervane while it is initializing."));
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(console->Shell().isVisible());
    // Other commands keep working; this one launches a sibling program.
    console->Shell().Action(kCommandHardwareAdmin)->trigger();
    EXPECT_EQ(launcher.siblings, std::vector<std::string>{"HWMAN hwman"});
}

TEST_F(Console, TreeCommandsFollowTheViewsState) {
    Open();
    QAction* collapseAll = console->Shell().Action(kCommandCollapseAll);
    QAction* expandAll = console->Shell().Action(kCommandExpandAll);
    ASSERT_TRUE(collapseAll && expandAll);
    // The actions' enabled states change only in a later pass, so each state is waited for.
    ASSERT_TRUE(WaitForEvents([&] { return collapseAll->isEnabled() && !expandAll->isEnabled(); }));
    collapseAll->trigger();
    ASSERT_TRUE(WaitForEvents([&] { return !collapseAll->isEnabled() && expandAll->isEnabled(); }));
    EXPECT_FALSE(console->Doc().Trees()[0]->Expanded());
}

}  // namespace
}  // namespace appstat
