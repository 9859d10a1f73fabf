// The hardware document: loading with the local system first, the layout
// for one, two and three systems, the extents and zoom, the refresh and its
// change test, and the shutdown strategy.
#include "HwmanFixture.h"

namespace hwman {
namespace {

using Op = panelaid::FakeConsoleDatabase::Op;

// All state comes from HwmanFixture: the fake database, the document under test, its recording
// host, message boxes, status bar and settings store.
class DocumentTest : public HwmanFixture {};

// The systems are stored as B, A, C, and the local SYSA must still load first, with the others
// after it in stored order.
TEST_F(DocumentTest, TheLocalSystemComesFirstWhateverItsPlaceInStorage) {
    db_.AddSystem("", "SYSB");
    db_.AddSystem("", "SYSA");
    db_.AddSystem("", "SYSC");
    doc_.OnNewDocument();
    doc_.Reload();
    EXPECT_EQ(Names(), (std::vector<std::string>{"SYSA", "SYSB", "SYSC"}));
    EXPECT_EQ(doc_.Local()->state, SystemState::Alive);
    // A reload reports a single systems hint to the host.
    EXPECT_EQ(host_.hints, std::vector<int>{kHintSystems});
    EXPECT_EQ(doc_.Local()->Connected().size(), 2u);
}

TEST_F(DocumentTest, ALoadWithoutASystemsListSaysSoAndLeavesThePictureEmpty) {
    // The next systems-list read fails, so the document loads no figures and shows one message
    // without aborting the program.
    db_.FailNext(Op::SystemList, 3, "lock");
    doc_.Reload();
    EXPECT_TRUE(doc_.Systems().empty());
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text,
              "There appears to be a problem with your Holdervane systems list.  Please stop then restart Holdervane.");
    EXPECT_TRUE(host_.aborts.empty());
}

// Each case builds its own database and document, so the extents start fresh and the expected
// boxes depend only on the system count.
TEST_F(DocumentTest, LayoutForOneTwoAndThreeSystems) {
    struct Box {
        const char* name;
        LRect rect;
    };
    struct Case {
        std::vector<const char*> others;
        std::vector<Box> boxes;
        int height;
    };
    // Zoom 80: one or two systems 140 wide and 240 tall; three in a column.
    const Case cases[] = {
        {{}, {{"SYSA", {140, -80, 280, -320}}}, 1200},
        {{"SYSB"}, {{"SYSA", {140, -80, 280, -320}}, {"SYSB", {680, -80, 820, -320}}}, 1200},
        {{"SYSB", "SYSC"},
         {{"SYSA", {160, -80, 480, -320}}, {"SYSB", {600, -440, 760, -680}}, {"SYSC", {600, -760, 760, -1000}}},
         1100},
    };
    for (const Case& c : cases) {
        panelaid::FakeConsoleDatabase db("SYSA");
        db.AddSystem("", "SYSA");
        for (const char* o : c.others) db.AddSystem("", o);
        CHWMANDoc doc(FigureServices{db, boxes_, bar_, nullptr}, windows_, host_);
        doc.OnNewDocument();
        doc.Load();
        ASSERT_EQ(doc.Systems().size(), c.boxes.size());
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(doc.Systems()[i]->Name(), c.boxes[i].name);
            EXPECT_EQ(doc.Systems()[i]->rect, c.boxes[i].rect) << c.boxes[i].name;
        }
        EXPECT_EQ(doc.Width(), 1200);
        EXPECT_EQ(doc.Height(), c.height);
    }
}

TEST_F(DocumentTest, SixPathsMakeTheBoxesFortyTallerAndFourPathsGrowAColumnBox) {
    db_.AddSystem("", "SYSA");
    db_.AddSystem("", "SYSB");
    // Six socket paths to SYSB on ports 1500..1550, with priorities 90 down to 85.
    for (int i = 0; i < 6; ++i) AddPath("SYSB", "TCPIP:" + std::to_string(1500 + 10 * i), 'l', 90 - i);
    doc_.OnNewDocument();
    doc_.Load();
    // With two systems, six paths make both boxes 40 taller than the plain 240, and the extents
    // change with them.
    EXPECT_EQ(doc_.Local()->rect.Height(), 240 + 40);
    EXPECT_EQ(doc_.Systems()[1]->rect.Height(), 240 + 40);
    EXPECT_TRUE(doc_.ExtentsChanged());

    // Three systems: a column box grows by the zoom for each path past three.
    db_.AddSystem("", "SYSC");
    doc_.Load();
    // With three systems, the SYSB column box grows by the zoom (80) for each path past three: 240
    // + 3 * 80.
    EXPECT_EQ(doc_.Systems()[1]->rect.Height(), 240 + 3 * 80);
    // The next column box then starts 80 below the grown box.
    EXPECT_EQ(doc_.Systems()[2]->rect.top, doc_.Systems()[1]->rect.bottom - 80);
}

TEST_F(DocumentTest, TheWidthOnlyGrowsAndTheHeightShrinksToNoLessThan1200) {
    doc_.OnNewDocument();
    struct Step {
        int right, bottom, width, height;
        bool changed;
    };
    // Each step feeds a right and bottom edge. For example, (2000, 500) gives width 2200 and
    // height 1200. A later right of 100 leaves the width at 2200, and the height falls back to
    // 1200 once the bottom returns to 200.
    const Step steps[] = {
        {2000, 500, 2200, 1200, true},   {100, 100, 2200, 1200, false}, {100, 1500, 2200, 1650, true},
        {100, 1600, 2200, 1650, false},  {100, 200, 2200, 1200, true},
    };
    for (const Step& s : steps) {
        doc_.UpdateExtents(s.right, s.bottom);
        EXPECT_EQ(doc_.Width(), s.width) << s.right << "," << s.bottom;
        EXPECT_EQ(doc_.Height(), s.height) << s.right << "," << s.bottom;
        EXPECT_EQ(doc_.ExtentsChanged(), s.changed) << s.right << "," << s.bottom;
    }
}

TEST_F(DocumentTest, ZoomKeysStayWithin40And80AndAStoredZoomMustBeOneOfThem) {
    doc_.OnNewDocument();
    EXPECT_EQ(doc_.Zoom(), 80);
    // ZoomKey returns 1 when the zoom moves by 20 and 0 when it is already at 40 or 80.
    const std::pair<int, int> keys[] = {{kKeyAdd, 0}, {kKeySubtract, 1}, {kKeySubtract, 1}, {kKeySubtract, 0},
                                        {kKeyAdd, 1}};
    const int zooms[] = {80, 60, 40, 40, 60};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(doc_.ZoomKey(keys[i].first), keys[i].second) << i;
        EXPECT_EQ(doc_.Zoom(), zooms[i]) << i;
    }
    // Closing stores the zoom, so the next OnNewDocument starts at 60.
    doc_.Closing();
    doc_.OnNewDocument();
    EXPECT_EQ(doc_.Zoom(), 60) << "the zoom is kept across starts";

    // Stored numbers that are none of 40, 60 or 80 make the document fall back to 80.
    for (std::uint32_t stored : {55u, 100u, 0xFFFFFFD8u, 0u}) {
        store_.WriteNumber("HWMAN", "Zoom", stored);
        doc_.OnNewDocument();
        EXPECT_EQ(doc_.Zoom(), 80) << stored;
    }
    store_.WriteText("HWMAN", "Zoom", "40");
    doc_.OnNewDocument();
    EXPECT_EQ(doc_.Zoom(), 80) << "a text value is no zoom";
}

TEST_F(DocumentTest, ARefreshRunsOnlyWhenAStampOrTheSystemSetChanged) {
    db_.AddSystem("", "SYSA");
    db_.AddSystem("", "SYSB");
    AddPath("SYSB", "TCPIP:2000", 'l', 10, "DEAD");
    doc_.OnNewDocument();
    doc_.Reload();
    const int lists = db_.Calls(Op::NetworkList);
    // Two refreshes against an unchanged database read only stamps, add no hint and leave "Ready"
    // on the status bar.
    doc_.Refresh();
    doc_.Refresh();
    EXPECT_EQ(db_.Calls(Op::NetworkList), lists) << "an unchanged database is only asked for stamps";
    EXPECT_EQ(host_.hints.size(), 1u);
    EXPECT_EQ(bar_.Last(), "Ready");

    // The path comes alive: only the stamp tells.
    RemovePath("SYSB", "TCPIP:2000");
    AddPath("SYSB", "TCPIP:2000", 'l', 10, "ALIVE");
    doc_.Refresh();
    EXPECT_GT(db_.Calls(Op::NetworkList), lists);
    EXPECT_EQ(Labels(), std::vector<std::string>{"SYSB Socket - Port# 2000- Alive"});
    ASSERT_EQ(host_.hints.size(), 2u);
    const auto texts = bar_.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Updating window from current Holdervane status."), texts.end());

    // A system removed from the database leaves the picture with hint 2.
    db_.AddSystem("", "SYSC");
    doc_.Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"SYSA", "SYSB", "SYSC"}));
    EXPECT_EQ(host_.hints.back(), kHintSystems);
    ASSERT_EQ(db_.SystemRemove(nullptr, "SYSC"), 0);
    doc_.Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"SYSA", "SYSB"}));
    EXPECT_EQ(host_.hints.back(), kHintSystems);

    // While the database is initializing, a refresh after a change leaves kInitializing on the
    // status bar.
    db_.SetInitializing(true);
    ASSERT_EQ(db_.Sync(nullptr), 0);
    RemovePath("SYSB", "TCPIP:2000");
    AddPath("SYSB", "TCPIP:2000", 'l', 10, "DEAD");
    doc_.Refresh();
    EXPECT_EQ(bar_.Last(), kInitializing);
}

TEST_F(DocumentTest, AnUpdateBeepsForPathsAndForEverySystemThatChangedState) {
    db_.AddSystem("", "SYSA");
    db_.AddSystem("", "SYSB");
    db_.AddSystem("", "SYSC");
    AddPath("SYSB", "TCPIP:2000", 'l', 10);
    AddPath("SYSB", "TCPIP:2002", 'l', 9);
    AddPath("SYSC", "TCPIP:2001", 'l', 10);
    doc_.OnNewDocument();
    doc_.Reload();
    // A full load is drawn anew, so its hint gives no beeps.
    EXPECT_EQ(doc_.UpdateBeeps(host_.hints.back()), 0) << "the load draws everything anew";
    const auto drawn = [this] {
        for (const auto& f : doc_.Systems()) f->redraw = false;
    };
    drawn();
    // Re-adding SYSB and SYSC with state 'D' makes both change state, and each one beeps once
    // under hint 0.
    db_.AddSystem("", "SYSB", 'D');
    db_.AddSystem("", "SYSC", 'D');
    doc_.Refresh();
    ASSERT_EQ(host_.hints.back(), 0);
    EXPECT_EQ(doc_.UpdateBeeps(0), 2) << "SYSB and SYSC went dead";
    drawn();
    db_.AddSystem("", "SYSC", 'A');
    doc_.Refresh();
    EXPECT_EQ(doc_.UpdateBeeps(host_.hints.back()), 1);
    drawn();
    RemovePath("SYSB", "TCPIP:2000");
    doc_.Refresh();
    // Removing a path gives hint 1, which beeps once; the same state under the systems hint gives
    // 0.
    EXPECT_EQ(host_.hints.back(), 1) << "a path went";
    EXPECT_EQ(doc_.UpdateBeeps(1), 1);
    EXPECT_EQ(doc_.UpdateBeeps(kHintSystems), 0);
}

TEST_F(DocumentTest, AFigureTheListDoesNotNameGoesAtTheNextRefreshThoughNoStampMoved) {
    db_.AddSystem("", "SYSA");
    db_.AddSystem("", "SYSB");
    AddPath("SYSB", "TCPIP:2000", 'l', 10);
    doc_.Reload();
    doc_.Refresh();
    doc_.Refresh();
    const std::size_t views = host_.hints.size();

    // A figure the database does not name is dropped at the next refresh with a systems hint,
    // though no stamp moved.
    doc_.Append(std::make_unique<CHWMANSystem>("SYSX", Services()));
    doc_.Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"SYSA", "SYSB"}));
    ASSERT_EQ(host_.hints.size(), views + 1);
    EXPECT_EQ(host_.hints.back(), kHintSystems);
}

TEST_F(DocumentTest, AFailedSystemsListAtRefreshKeepsThePicture) {
    db_.AddSystem("", "SYSA");
    db_.AddSystem("", "SYSB");
    AddPath("SYSB", "TCPIP:2000", 'l', 10);
    doc_.Reload();
    // Failing the systems list at refresh keeps the existing systems and path labels.
    db_.FailNext(Op::SystemList, 3, "lock", 3);
    doc_.Refresh();
    EXPECT_EQ(Names(), (std::vector<std::string>{"SYSA", "SYSB"}));
    EXPECT_EQ(Labels().size(), 1u);
}

TEST_F(DocumentTest, TheShutdownStrategyCreatesAndRemovesTheFlag) {
    // Answer 1 creates the shutdown flag; the dialog was offered 0 because the flag was absent.
    host_.answer = 1;
    doc_.ShutdownStrategy();
    EXPECT_EQ(db_.FlagTest(nullptr, kShutdownFlag), 1);
    EXPECT_EQ(host_.initials.back(), 0);

    host_.answer = -1;  // OK without a click keeps Switchover
    const int syncs = db_.Calls(Op::Sync);
    // Keeping the current choice offers 1 and does no Sync.
    doc_.ShutdownStrategy();
    EXPECT_EQ(host_.initials.back(), 1);
    EXPECT_EQ(db_.Calls(Op::Sync), syncs);

    host_.answer = 0;
    host_.ok = false;
    // A cancelled dialog (ok false) changes nothing.
    doc_.ShutdownStrategy();
    EXPECT_EQ(db_.FlagTest(nullptr, kShutdownFlag), 1) << "Cancel changes nothing";
    host_.ok = true;
    // A failed flag removal beeps once and keeps the flag; the next try removes it, with exactly
    // one Sync.
    db_.FailNext(Op::FlagRemove, 3, "lock");
    doc_.ShutdownStrategy();
    EXPECT_EQ(beeps_, 1);
    EXPECT_EQ(db_.FlagTest(nullptr, kShutdownFlag), 1);
    doc_.ShutdownStrategy();
    EXPECT_EQ(db_.FlagTest(nullptr, kShutdownFlag), 0);
    EXPECT_EQ(db_.Calls(Op::Sync), syncs + 1);
}

}  // namespace
}  // namespace hwman
