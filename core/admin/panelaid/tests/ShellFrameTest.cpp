// The single-document shell's decisions on the fakes: the service check at
// start, the refresh clock and its idle pass, the watch of the service at a
// refresh, help, siblings and Stop.
#include "FakeConsoleDatabase.h"
#include "FakeLauncher.h"
#include "FakeMessageBoxes.h"
#include "ShellFrame.h"

#include <gtest/gtest.h>

namespace panelaid {
namespace {

// Stands in for the shell's host: it counts timer arms, beeps and program ends, keeps every status
// text in order, and lets a test choose whether arming succeeds and whether a modal dialog is
// open.
struct RecordingHost : ShellHost {
    bool ArmRefreshTimer() override {
        ++arms;
        return armSucceeds;
    }
    void Beep() override { ++beeps; }
    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    bool ModalOpen() const override { return modal; }
    void EndProgram() override { ++ends; }

    bool armSucceeds = true;
    bool modal = false;
    int arms = 0;
    int beeps = 0;
    int ends = 0;
    std::vector<std::string> statuses;
};

// Counts the frame's calls into the document, so a test sees whether a refresh pass actually
// reached it.
struct CountingDocument : ShellDocument {
    void Reload() override { ++reloads; }
    void Refresh() override { ++refreshes; }
    int reloads = 0;
    int refreshes = 0;
};

// One frame wired to the fakes. The service answer and the start/stop result are fields that the
// lambdas read at each call, so a test can change them between steps.
class ShellFrameTest : public ::testing::Test {
protected:
    ShellFrameTest() {
        spec_.title = "Holdervane: Hardware Administration";
        // Row zero's context, 4500, is what HelpContext gives for an id that no row names. The
        // other rows map 0x1800A to 3004 and 0x18008 to 3005.
        spec_.help = {{0x20080, 4500}, {0x1800A, 3004}, {0x18008, 3005}};
        frame_.SetDocument(&doc_);
    }

    FakeConsoleDatabase db_{"SYSA"};
    FakeMessageBoxes boxes_;
    FakeLauncher launcher_;
    RecordingHost host_;
    CountingDocument doc_;
    ShellSpec spec_;
    // As the tests read it, 1 is running, 0 is not running, -1 is started but not whole, and other
    // values such as 7 make the start check fail without a box.
    int service_ = 1;
    int startStopResult_ = 1;
    // One entry per start/stop call: true asks for a start, false for a stop.
    std::vector<bool> startStops_;
    // Set inside the callback, so it records whether the frame was busy while the start or stop
    // ran.
    bool busyDuringStartStop_ = false;
    // Declared last because members are built in declaration order, so every fake it binds to
    // already exists. The lambda reads frame_.Busy() only when the frame calls it, which is after
    // construction.
    ShellFrame frame_{spec_,
                      ShellServices{db_, boxes_, launcher_, [this] { return service_; },
                                    [this](bool start) {
                                        startStops_.push_back(start);
                                        busyDuringStartStop_ = frame_.Busy();
                                        return startStopResult_;
                                    }},
                      host_};
};

TEST_F(ShellFrameTest, TheServiceCheckAtStartByWhatTheServiceAnswers) {
    struct Case {
        int service;
        BoxAnswer answer;
        int startResult;
        bool runs;
        const char* box;  // first box's text prefix, "" none
        bool started;
    };
    const Case cases[] = {
        {1, BoxAnswer::Ok, 1, true, "", false},
        {-1, BoxAnswer::Ok, 1, false, "The Holdervane service is started, but not all", false},
        {0, BoxAnswer::No, 1, false, "Holdervane is not running.\nDo you want to start it?", false},
        {0, BoxAnswer::Yes, 1, true, "Holdervane is not running.", true},
        {0, BoxAnswer::Yes, 0, false, "Holdervane is not running.", true},
        {7, BoxAnswer::Ok, 1, false, "", false},
    };
    // Each case builds its own boxes, host and frame, so shown boxes and statuses do not carry
    // over from the previous case.
    for (const Case& c : cases) {
        FakeMessageBoxes boxes;
        boxes.Answer(c.answer);
        RecordingHost host;
        std::vector<bool> starts;
        bool busy = false;
        // The start lambda needs the frame that holds it, so the pointer is filled in right after
        // construction. CheckServiceAtStart is the first thing that can call the lambda.
        ShellFrame* self = nullptr;
        ShellFrame frame(spec_,
                         ShellServices{db_, boxes, launcher_, [&] { return c.service; },
                                       [&](bool start) {
                                           starts.push_back(start);
                                           busy = self->Busy();
                                           return c.startResult;
                                       }},
                         host);
        self = &frame;
        EXPECT_EQ(frame.CheckServiceAtStart(), c.runs) << c.service;
        const auto shown = boxes.Shown();
        // An empty prefix in the table means no box may be shown.
        if (*c.box == '\0') {
            EXPECT_TRUE(shown.empty()) << c.service;
        } else {
            ASSERT_EQ(shown.size(), 1u) << c.service;
            // rfind at position 0 returns 0 only when the text begins with the prefix.
            EXPECT_EQ(shown[0].text.rfind(c.box, 0), 0u) << shown[0].text;
        }
        if (c.service == -1) {
            EXPECT_EQ(shown[0].icon, BoxIcon::Error);
        }
        // A start is tried only when the service answers 0 and the box gets Yes. With startResult
        // 0 the start is tried, yet the check still returns false.
        EXPECT_EQ(starts, c.started ? std::vector<bool>{true} : std::vector<bool>{}) << c.service;
        if (c.started) {
            EXPECT_EQ(host.statuses, std::vector<std::string>{"Starting Holdervane. Please Wait..."});
            EXPECT_TRUE(busy) << "the refresh must wait while the service starts";
            EXPECT_FALSE(frame.Busy());
        }
    }
}

TEST_F(ShellFrameTest, TheClockArmsOnceAndATickRefreshesAtTheNextIdleOnly) {
    // While arming fails, each idle pass beeps and tries again. After the one success, idle passes
    // stop arming, so arms is 2 failed plus 1 successful, which is 3.
    host_.armSucceeds = false;
    frame_.OnIdle();
    frame_.OnIdle();
    EXPECT_EQ(host_.beeps, 2);
    EXPECT_FALSE(frame_.TimerArmed());
    host_.armSucceeds = true;
    frame_.OnIdle();
    frame_.OnIdle();
    EXPECT_EQ(host_.arms, 3);
    EXPECT_TRUE(frame_.TimerArmed());
    EXPECT_EQ(doc_.refreshes, 0) << "no refresh without a tick";

    // Ticks only set the request, and two ticks still give one refresh. OnIdle returns true only
    // on the pass that refreshed.
    frame_.Tick();
    frame_.Tick();
    EXPECT_EQ(doc_.refreshes, 0) << "the tick only asks";
    EXPECT_TRUE(frame_.OnIdle());
    EXPECT_FALSE(frame_.OnIdle());
    EXPECT_EQ(doc_.refreshes, 1);
}

// Either a modal dialog or the busy flag holds a pending refresh back. The request stays set until
// an idle pass finds neither.
TEST_F(ShellFrameTest, ARequestedRefreshWaitsWhileAModalDialogOrAStartOrStopIsOpen) {
    frame_.Tick();
    host_.modal = true;
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame_.OnIdle());
    frame_.SetBusy(true);
    host_.modal = false;
    EXPECT_FALSE(frame_.OnIdle());
    EXPECT_EQ(doc_.refreshes, 0);
    EXPECT_TRUE(frame_.RefreshRequested()) << "the request waits";
    frame_.SetBusy(false);
    EXPECT_TRUE(frame_.OnIdle());
    EXPECT_EQ(doc_.refreshes, 1);
}

// A -1 answer still refreshes. A 0 answer shows the closing box and ends the program without
// refreshing, so refreshes stays at 1.
TEST_F(ShellFrameTest, ARefreshEndsTheProgramOnlyWhenTheServiceIsDown) {
    service_ = -1;
    frame_.Tick();
    frame_.OnIdle();
    EXPECT_EQ(doc_.refreshes, 1) << "partly up goes on";
    EXPECT_EQ(host_.ends, 0);

    service_ = 0;
    frame_.Tick();
    frame_.OnIdle();
    EXPECT_EQ(doc_.refreshes, 1);
    EXPECT_EQ(host_.ends, 1);
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text,
              "Holdervane does not appear to be running.\nHoldervane: Hardware Administration will close now.");
}

// Before the marker is set, no status is shown. Once it is set, each idle pass shows the text
// again.
TEST_F(ShellFrameTest, TheInitialisingTextFollowsEveryIdlePassWhileTheMarkerIsThere) {
    frame_.OnIdle();
    EXPECT_TRUE(host_.statuses.empty());
    db_.SetInitializing(true);
    frame_.OnIdle();
    frame_.OnIdle();
    EXPECT_EQ(host_.statuses, (std::vector<std::string>{kInitializingText, kInitializingText}));
}

// The help path is built from the root directory at the time of the call: root +
// "/admin/help/hvntmain.hlp#" + context. The contents use context 0.
TEST_F(ShellFrameTest, HelpOpensTheRowsContextAndRowZerosForAnUnknownId) {
    EXPECT_EQ(frame_.HelpContext(0x18008), 3005);
    EXPECT_EQ(frame_.HelpContext(0x1800A), 3004);
    EXPECT_EQ(frame_.HelpContext(0x12345), 4500);
    db_.SetRootDir("/opt/hv");
    frame_.ShowHelp(0x99999);
    frame_.ShowHelpContents();
    db_.SetRootDir("/srv/hv");
    frame_.ShowHelp(0x18008);
    EXPECT_EQ(launcher_.help, (std::vector<std::string>{"/opt/hv/admin/help/hvntmain.hlp#4500",
                                                        "/opt/hv/admin/help/hvntmain.hlp#0",
                                                        "/srv/hv/admin/help/hvntmain.hlp#3005"}));
    EXPECT_TRUE(boxes_.Shown().empty());
    // Help that cannot be shown says why.
    launcher_.helpFailure = "Help cannot be shown.\n\nThe help file /srv/hv/admin/help/hvntmain.hlp does not exist.";
    frame_.ShowHelpContents();
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, launcher_.helpFailure);
    EXPECT_EQ(boxes_.Shown()[0].icon, BoxIcon::Error);
}

TEST(FrameTitle, TheDocumentsTitleGoesBeforeTheConsolesOnceItHasOne) {
    const std::string console = "Holdervane: Application Status";
    EXPECT_EQ(FrameTitle("SYSA", console), "SYSA - Holdervane: Application Status");
    // A single-space title counts as no title, just as an empty one does.
    EXPECT_EQ(FrameTitle(" ", console), console) << "a new document's blank title";
    EXPECT_EQ(FrameTitle("", console), console);
}

TEST_F(ShellFrameTest, ASiblingThatCannotStartIsReportedByItsName) {
    // The launcher gets the sibling's first two fields joined by a space. The description is used
    // only in the error box.
    frame_.ShowSibling({"APPSTAT", "appstat", "Application Status Display"});
    EXPECT_TRUE(boxes_.Shown().empty());
    EXPECT_EQ(launcher_.siblings, std::vector<std::string>{"APPSTAT appstat"});
    // Returning 2 from ShowSibling makes the frame report the failure by the sibling's
    // description.
    struct FailingLauncher : FakeLauncher {
        int ShowSibling(const std::string&, const std::string&) override { return 2; }
    } failing;
    ShellFrame frame(spec_, ShellServices{db_, boxes_, failing, [] { return 1; }, [](bool) { return 1; }}, host_);
    frame.ShowSibling({"HIERMAN", "hierman", "Heirarchy Status And Administration"});
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, "Error Starting Heirarchy Status And Administration");
}

// While initialising, Stop shows a refusal and calls no stop. A No answer also calls none. A Yes
// with result 0 shows the stopping status but does not end. Only a Yes with result 1 ends, so the
// two Yes attempts leave {false, false}.
TEST_F(ShellFrameTest, StopRefusesWhileInitialisingAsksAndEndsOnlyAfterAStop) {
    db_.SetInitializing(true);
    EXPECT_FALSE(frame_.Stop());
    EXPECT_EQ(boxes_.Shown().back().text,
              "You cannot stop Holdervane while it is initializing.\nPlease wait for initialization to complete and "
              "try again.");
    EXPECT_TRUE(startStops_.empty());

    db_.SetInitializing(false);
    boxes_.Answer(BoxAnswer::No);
    EXPECT_FALSE(frame_.Stop());
    EXPECT_EQ(boxes_.Shown().back().text, "Do you want to stop Holdervane?");
    EXPECT_TRUE(startStops_.empty());

    boxes_.Answer(BoxAnswer::Yes);
    startStopResult_ = 0;
    EXPECT_FALSE(frame_.Stop());
    EXPECT_EQ(host_.ends, 0);
    EXPECT_EQ(host_.statuses.back(), "Stopping Holdervane. Please Wait...");

    boxes_.Answer(BoxAnswer::Yes);
    startStopResult_ = 1;
    EXPECT_TRUE(frame_.Stop());
    EXPECT_EQ(host_.ends, 1);
    EXPECT_EQ(startStops_, (std::vector<bool>{false, false}));
    EXPECT_TRUE(busyDuringStartStop_);
}

TEST(ShellPrompt, SplitsTheStatusTextFromTheToolTip) {
    // The text splits at the newline. The tip keeps its leading space, and text with no newline
    // has an empty tip.
    EXPECT_EQ(PromptStatus("Delete the selected comm path\n Delete CommPath"), "Delete the selected comm path");
    EXPECT_EQ(PromptTip("Delete the selected comm path\n Delete CommPath"), " Delete CommPath");
    EXPECT_EQ(PromptStatus("Stop Holdervane"), "Stop Holdervane");
    EXPECT_EQ(PromptTip("Stop Holdervane"), "");
}

}  // namespace
}  // namespace panelaid
