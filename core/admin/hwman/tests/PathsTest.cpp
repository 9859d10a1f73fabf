// The local figure's paths: records read into figures (bad ones skipped),
// insertion by priority, labels, the strict hit test, the poll's diff and
// its failure rule, line placement, selection, and the create and delete
// commands with their questions.
#include "HwmanFixture.h"

namespace hwman {
namespace {

using Op = panelaid::FakeConsoleDatabase::Op;
using panelaid::BoxAnswer;

// Fixture for the path tests: each test adds paths to the fake database, then calls Load so the
// document reads them into the local figure. SYSA is the local system; the delete question names
// it as "From System".
class PathsTest : public HwmanFixture {
protected:
    // Both systems exist before any test body runs, so AddPath calls for SYSB find a known
    // destination.
    void SetUp() override {
        db_.AddSystem("", "SYSA");
        db_.AddSystem("", "SYSB");
    }
    // Resets the document first, then reads the database. Tests call it after adding their paths
    // so the figures reflect them.
    void Load() {
        doc_.OnNewDocument();
        doc_.Load();
    }
    CHWMANSystem& Local() { return *doc_.Local(); }
    CHWMANSystem* B() { return doc_.Find("SYSB"); }
    // Priorities in the order the local figure keeps its paths, which is the order the insertion
    // tests check.
    std::vector<int> Priorities() {
        std::vector<int> out;
        for (const auto& p : Local().Paths()) out.push_back(p->priority);
        return out;
    }
};

// A database whose path list the test writes record by record.
class RecordsDatabase : public panelaid::FakeConsoleDatabase {
public:
    using FakeConsoleDatabase::FakeConsoleDatabase;
    // Hands back the test's records exactly as written and always reports success, so each
    // record's parsing is what gets tested.
    bool NetworkList(const char*, const char*, panelaid::Records* out) override {
        *out = records;
        return true;
    }
    panelaid::Records records;
};

// Joins the fields with \x01 and no trailing separator: {"a", "b"} gives "a\x01b".
std::string Record(std::vector<std::string> fields) {
    std::string r;
    for (std::size_t i = 0; i < fields.size(); ++i) r += (i ? "\x01" : "") + fields[i];
    return r;
}

// Priorities arrive as 5, 10, 7, 10 and are stored in descending order. A bare "TCPIP" device
// labels as port 1500; 'l', 'y' and 's' read as socket, serial port and shared disk; UNKSTATE
// shows as UNKNOWN.
TEST_F(PathsTest, PathsGoInByPriorityAndReadTheirLabels) {
    AddPath("SYSB", "TCPIP:2000", 'l', 5, "DEAD");
    AddPath("SYSB", "TCPIP", 'l', 10, "ALIVE");
    AddPath("SYSB", "/dev/ttyS0", 'y', 7, "UNKSTATE", 9600);
    AddPath("SYSB", "E:", 's', 10, "ALIVE");
    Load();
    // The two priority-10 paths keep the order they were added in: the socket comes before the
    // shared disk.
    EXPECT_EQ(Priorities(), (std::vector<int>{10, 10, 7, 5}));
    EXPECT_EQ(Labels(), (std::vector<std::string>{
                            "SYSB Socket - Port# 1500- Alive",
                            "SYSB Shared Disk - E:- Alive",
                            "SYSB Serial Port - /dev/ttyS0- UNKNOWN",
                            "SYSB Socket - Port# 2000- Dead",
                        }));
    EXPECT_EQ(Local().Paths()[2]->baud, 9600);
    // The label shows "Port# 2000", while the database form of the device stays "TCPIP:2000".
    EXPECT_EQ(Local().Paths()[3]->DatabaseDevice(), "TCPIP:2000");
}

// Each bad record differs from a good one in a single field. The last entry is an empty string.
TEST_F(PathsTest, BadRecordsAreSkippedAndTheRestIsRead) {
    RecordsDatabase db("SYSA");
    db.AddSystem("", "SYSA");
    db.AddSystem("", "SYSB");
    db.records = {
        Record({"SYSB", "TCPIP:2000", "TLI", "0", "", "", "ALIVE", "10", "6", "5"}),
        Record({"SYSB", "TCPIP:2010", "TLI", "0", "", "", "ALIVE", "10", "6"}),          // a field short
        Record({"SYSB", "TCPIP:2020", "TLI", "0", "", "", "ALIVE", "1x", "6", "5"}),     // priority
        Record({"SYSB", "TCPIP:2030", "FDP", "0", "", "", "ALIVE", "10", "6", "5"}),     // type
        Record({"SYSB", "/dev/ttyS1", "TTY", "fast", "", "", "ALIVE", "10", "6", "5"}),  // baud
        Record({"SYSB", "", "SCSI", "0", "", "", "ALIVE", "10", "6", "5"}),              // device
        Record({"SYSZ", "TCPIP:2040", "TLI", "0", "", "", "ALIVE", "10", "6", "5"}),     // unknown system
        Record({"SYSB", "/dev/ttyS0", "TTY", "19200", "", "", "DEAD", "20", "6", "5"}),
        "",
    };
    // A document of its own, built on the records database and sharing the fixture's boxes and
    // status bar.
    CHWMANDoc doc(FigureServices{db, boxes_, bar_, nullptr}, windows_, host_);
    doc.Load();
    // Only the two well-formed records survive. ASSERT keeps the indexed reads below in range.
    ASSERT_EQ(doc.Local()->Paths().size(), 2u);
    // The serial path has priority 20, so it comes before the socket at 10, even though it was
    // listed last.
    EXPECT_EQ(doc.Local()->Paths()[0]->LabelText(), "Serial Port - /dev/ttyS0- Dead");
    EXPECT_EQ(doc.Local()->Paths()[1]->LabelText(), "Socket - Port# 2000- Alive");
    // Skipping is silent: no message box is shown for a bad record.
    EXPECT_TRUE(boxes_.Shown().empty());
}

// The three paths have priorities 10, 9 and 8, which keeps them in that order.
TEST_F(PathsTest, ThreePathsSitAtQuartersAndTheHitTestIsStrict) {
    for (int i = 0; i < 3; ++i) AddPath("SYSB", "TCPIP:" + std::to_string(2000 + i), 'l', 10 - i);
    Load();
    // The local box spans y -80 .. -320 (240 tall).
    for (int k = 0; k < 3; ++k) {
        const CHWMANNetwork& p = *Local().Paths()[k];
        // With 240 of height split into quarters of 60, the lines sit at y -140, -200 and -260.
        EXPECT_EQ(p.y1, -80 - (k + 1) * 60) << k;
        EXPECT_EQ(p.x1, 280);
        EXPECT_EQ(p.x2, 680);
    }
    EXPECT_TRUE(Local().Paths()[0]->focused) << "the first path takes the focus";

    CHWMANNetwork& p = *Local().Paths()[0];
    // A 100 by 20 label centred on the line's middle x of (280 + 680) / 2 = 480 gives a hot box
    // 425 .. 535, which is 55 either side.
    p.FitLabel({100, 20});
    // middle 480: hot 425 .. 535, y -140 .. -120
    EXPECT_EQ(p.hot, (LRect{425, -120, 535, -145}));
    // Only interior points hit: each of the four probes below lies on an edge of the hot box and
    // must miss.
    EXPECT_TRUE(p.HitTest(480, -130));
    for (auto [x, y] : std::vector<std::pair<int, int>>{{425, -130}, {535, -130}, {480, -120}, {480, -145}})
        EXPECT_FALSE(p.HitTest(x, y)) << x << "," << y;
}

// The first path's device is too long for its line. The second path is short enough to fit
// unchanged.
TEST_F(PathsTest, ALongDeviceIsShortenedInItsMiddleSoTheStatusWordShows) {
    AddPath("SYSB", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ12-if00-port0", 'y', 10, "DEAD", 9600);
    AddPath("SYSB", "/dev/ttyS0", 'y', 9, "ALIVE", 9600);
    Load();
    // Ten units a character; the line is 400 long, so 370 is left for the label.
    const TextMeasure tenEach = [](const std::string& t, int) { return TextSize{static_cast<int>(t.size()) * 10, 20}; };
    const CHWMANNetwork& longOne = *Local().Paths()[0];
    // 370 is the 400-unit line minus 30.
    ASSERT_EQ(longOne.LabelRoom(), 370);
    const std::string fitted = longOne.FittedLabel(tenEach, -21);
    // The device keeps its first 7 and last 7 characters around "...". That makes 14 + 17 + 6 = 37
    // characters, exactly 370 units, which the next check allows.
    EXPECT_EQ(fitted, "Serial Port - /dev/se...0-port0- Dead");
    EXPECT_LE(tenEach(fitted, -21).width, 370);
    EXPECT_GT(tenEach(longOne.LabelText(), -21).width, 370);
    EXPECT_EQ(Local().Paths()[1]->FittedLabel(tenEach, -21), "Serial Port - /dev/ttyS0- Alive") << "fits as it is";
    // No room at all: the device goes, the type and the status word stay.
    const TextMeasure wide = [](const std::string& t, int) { return TextSize{static_cast<int>(t.size()) * 100, 20}; };
    // At 100 units a character nothing fits, so the whole device becomes "..." while the type and
    // status word stay.
    EXPECT_EQ(longOne.FittedLabel(wide, -21), "Serial Port - ...- Dead");
}

TEST_F(PathsTest, TheSystemBitmapSitsByTheScreenAndTheZoom) {
    // Redefining SYSB with state 'D' makes its bitmap the not-alive one.
    db_.AddSystem("", "SYSB", 'D');
    Load();
    EXPECT_EQ(Local().BitmapNumber(), kBitmapAlive);
    EXPECT_EQ(B()->BitmapNumber(), kBitmapNotAlive);
    ASSERT_EQ(Local().rect, (LRect{140, -80, 280, -320}));
    // 32 * 1024 / 640 * 80 / 100 = 40 wide, 32 * 768 / 480 * 80 / 100 = 40
    // tall; left 210 - 25, top -80 - 60 + 25.
    EXPECT_EQ(Local().BitmapPlace(32, 32, 1024, 768, 80), (LRect{185, -115, 225, -155}));
    // A 640 x 480 screen at full zoom: the bitmap's own size.
    EXPECT_EQ(Local().BitmapPlace(32, 32, 640, 480, 100), (LRect{178, -108, 210, -140}));
}

// With two remote systems the paths start from a vertical bus at x 210, not from the local box's
// edge.
TEST_F(PathsTest, SeveralSystemsHangOnTheBusLine) {
    db_.AddSystem("", "SYSC");
    AddPath("SYSB", "TCPIP:2000", 'l', 10);
    AddPath("SYSC", "TCPIP:2010", 'l', 10);
    AddPath("SYSC", "TCPIP:2020", 'l', 9);
    Load();
    // Local box left 160: the bus at 210 from the local bottom (-320) down.
    const CHWMANSystem* c = doc_.Find("SYSC");
    EXPECT_EQ(Local().busX, 210);
    EXPECT_EQ(Local().busTop, -320);
    // The bus ends two thirds of the way down the lowest system's box.
    EXPECT_EQ(Local().busBottom, c->rect.top - 2 * (c->rect.Height() / 3));
    for (const auto& p : Local().Paths()) {
        EXPECT_EQ(p->x1, 210);
        EXPECT_EQ(p->x2, 600);
    }
    // With no system left the bus goes too.
    Local().Forget(B());
    Local().Forget(c);
    // PlaceLines must run after Forget for the bus to be recomputed. With no remote system left,
    // top and bottom meet, giving a bus of zero length.
    Local().PlaceLines();
    EXPECT_EQ(Local().busTop, Local().busBottom);
}

TEST_F(PathsTest, APollBringsNewChangedAndVanishedPaths) {
    AddPath("SYSB", "TCPIP:2000", 'l', 10, "DEAD");
    AddPath("SYSB", "TCPIP:2010", 'l', 9, "ALIVE");
    Load();
    // PollPaths returns true only when a path appears or disappears.
    EXPECT_FALSE(Local().PollPaths(B(), Services())) << "nothing changed";
    // Cleared here so the check below proves the poll itself set redraw.
    for (const auto& p : Local().Paths()) p->redraw = false;

    // Re-adding the same device with a new status stands for a status change in the database.
    RemovePath("SYSB", "TCPIP:2000");
    AddPath("SYSB", "TCPIP:2000", 'l', 10, "ALIVE");
    EXPECT_FALSE(Local().PollPaths(B(), Services())) << "a status change is no structural change";
    EXPECT_EQ(Local().Paths()[0]->status, kPathAlive);
    EXPECT_TRUE(Local().Paths()[0]->redraw);

    // Replacing the lower path with a new device is a structural change. The new path lands in
    // priority order.
    RemovePath("SYSB", "TCPIP:2010");
    AddPath("SYSB", "/dev/ttyS0", 'y', 5, "DEAD", 9600);
    EXPECT_TRUE(Local().PollPaths(B(), Services()));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"SYSB Socket - Port# 2000- Alive",
                                                  "SYSB Serial Port - /dev/ttyS0- Dead"}));
}

TEST_F(PathsTest, APollThatFailsChangesNothingAndOnlyNoMatchesRemovesTheSystem) {
    AddPath("SYSB", "TCPIP:2000", 'l', 10);
    Load();
    // The poll fails, and the figure keeps its path.
    db_.FailNext(Op::NetworkList, 3, "lock timed out");
    EXPECT_FALSE(Local().PollPaths(B(), Services()));
    EXPECT_EQ(Labels().size(), 1u);
    // No SystemRemove is called, so a failed read never drops the system.
    EXPECT_EQ(db_.Calls(Op::SystemRemove), 0);
    EXPECT_EQ(db_.ErrorNumber(), 0) << "the failure is cleared";

    // Really no paths: the system still listed is removed from the database.
    RemovePath("SYSB", "TCPIP:2000");
    // An empty list read successfully removes the system from the database and disconnects it, and
    // the poll reports a change.
    EXPECT_TRUE(Local().PollPaths(B(), Services()));
    EXPECT_TRUE(Labels().empty());
    EXPECT_EQ(db_.Calls(Op::SystemRemove), 1);
    EXPECT_FALSE(Local().IsConnected(B()));
    panelaid::Records systems;
    ASSERT_TRUE(db_.SystemList(nullptr, &systems));
    EXPECT_EQ(systems, std::vector<std::string>{"SYSA"});

    // Nothing left to drop: no change, and it says so.
    EXPECT_FALSE(Local().PollPaths(B(), Services()));
    // A third poll finds nothing to drop and reports no change on the status bar.
    EXPECT_EQ(bar_.Last(), "No Change In Holdervane Status");
}

TEST_F(PathsTest, ClicksAndKeysSelectAndFocusPaths) {
    AddPath("SYSB", "TCPIP:2000", 'l', 10, "ALIVE");
    AddPath("SYSB", "TCPIP:2010", 'l', 9, "UNKSTATE");
    AddPath("SYSB", "TCPIP:2020", 'l', 8, "DEAD");
    Load();
    auto& paths = Local().Paths();
    for (const auto& p : paths) p->FitLabel({100, 20});
    // y1 + 5 lies inside the hot box of a 100 by 20 label, which spans y1 + 20 down to y1 - 5.
    const auto centre = [](const CHWMANNetwork& p) { return std::pair<int, int>{(p.x1 + p.x2) / 2, p.y1 + 5}; };

    auto [ux, uy] = centre(*paths[1]);
    // A path in UNKNOWN state refuses the click with a beep and a status message, and selects
    // nothing.
    Local().ClickSelect(ux, uy, Services());
    EXPECT_EQ(beeps_, 1);
    EXPECT_EQ(bar_.Last(), "Cannot select a UNKNOWN comm path; Wait for status change");
    EXPECT_EQ(Local().SelectedPath(), nullptr);

    auto [x, y] = centre(*paths[2]);
    Local().ClickSelect(x, y, Services());
    EXPECT_EQ(Local().SelectedPath(), paths[2].get());
    EXPECT_EQ(Local().FocusedPath(), paths[2].get());
    EXPECT_EQ(bar_.Last(), "A Socket comm path has been selected.");
    // Clicking the selected path again deselects it and resets the status to Ready.
    Local().ClickSelect(x, y, Services());
    EXPECT_EQ(Local().SelectedPath(), nullptr);
    EXPECT_EQ(bar_.Last(), "Ready");

    // Down on the last path moves nothing and beeps.
    Local().Key(kKeyDown, Services());
    EXPECT_EQ(beeps_, 2) << "the last path keeps the focus";
    Local().Key(kKeyUp, Services());
    EXPECT_EQ(Local().FocusedPath(), paths[1].get());
    EXPECT_EQ(bar_.Last(), "Press Space Bar to select the Comm Path.");
    Local().Key(kKeyUp, Services());
    // Space toggles the selection of the focused path: here it selects path 0, and at the end it
    // deselects it.
    Local().Key(kKeySpace, Services());
    EXPECT_EQ(Local().SelectedPath(), paths[0].get());
    Local().Key(kKeyDown, Services());
    Local().Key(kKeyUp, Services());
    EXPECT_EQ(bar_.Last(), "Ready") << "leaving the selected path's focus says Ready";
    Local().Key(kKeySpace, Services());
    EXPECT_EQ(Local().SelectedPath(), nullptr);
}

// SYSN is unknown, so creating a path to it first defines SYSN in the database with state 'D'.
TEST_F(PathsTest, CreatingAPathToANewSystemDefinesItDead) {
    AddPath("SYSB", "TCPIP:1500", 'l', 99);
    Load();
    bool created = false;
    // Starts non-empty so the Empty check proves CreatePath wrote it.
    LRect repaint{1, 1, 2, 2};
    NewPath np{kSocket, "TCPIP:1510", 0, 94, 6, 5};
    ASSERT_EQ(doc_.CreatePath("SYSN", np, &created, &repaint), 1);
    EXPECT_TRUE(created);
    EXPECT_TRUE(repaint.Empty()) << "a first path repaints everything";
    CHWMANSystem* n = doc_.Find("SYSN");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->state, SystemState::Dead);
    EXPECT_EQ(db_.SystemState(nullptr, "SYSN"), 'D');
    EXPECT_EQ(Names(), (std::vector<std::string>{"SYSA", "SYSB", "SYSN"}));
    // A new path shows UNKNOWN until a poll reads its status.
    EXPECT_EQ(Labels().back(), "SYSN Socket - Port# 1510- UNKNOWN");
    const auto texts = bar_.Texts();
    // Both status messages appear: the system's creation first, then the path's as the last text.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Created SYSN system."), texts.end());
    EXPECT_EQ(bar_.Last(), "Created the Socket Comm Path to SYSN system.");

    // A second path to a known system repaints the band between the boxes.
    ASSERT_EQ(doc_.CreatePath("SYSB", {kSerialPort, "/dev/ttyS0", 9600, 69, 6, 5}, &created, &repaint), 1);
    // created stays false when the destination already existed.
    EXPECT_FALSE(created);
    const CHWMANSystem* b = doc_.Find("SYSB");
    EXPECT_EQ(repaint, (LRect{Local().rect.right, Local().rect.top, b->rect.left, b->rect.bottom}));

    db_.FailNext(Op::NetworkCreate, 3, "lock");
    // A failed network create returns 0 with a terminating message.
    EXPECT_EQ(doc_.CreatePath("SYSB", np, &created, &repaint), 0);
    EXPECT_EQ(bar_.Last(), "Cannot Create Comm Path.\nTerminating Application");

    // A destination that cannot be defined gets no figure and says so.
    db_.FailNext(Op::SystemCreate, 3, "lock");
    EXPECT_EQ(doc_.CreatePath("SYSX", np, &created, &repaint), 0);
    EXPECT_FALSE(created);
    EXPECT_EQ(doc_.Find("SYSX"), nullptr);
    EXPECT_EQ(bar_.Last(), "Cannot Create Comm Path.\nTerminating Application");
}

// The higher-priority path (10) is the "highest" one and takes two questions; the other takes one.
TEST_F(PathsTest, DeleteAsksTwiceForTheHighestPriorityAndRemovesTheLastSystem) {
    AddPath("SYSB", "TCPIP:2000", 'l', 10);
    AddPath("SYSB", "TCPIP:2010", 'l', 5);
    Load();
    LRect repaint;
    // With nothing selected, -1 comes back before any question is asked.
    EXPECT_EQ(doc_.DeleteSelectedPath(&repaint), -1) << "nothing selected";

    Local().Paths()[0]->selected = true;
    boxes_.Answer(BoxAnswer::No);
    // No to the first question returns -1 and removes nothing.
    EXPECT_EQ(doc_.DeleteSelectedPath(&repaint), -1);
    EXPECT_EQ(boxes_.Shown().back().text,
              "Delete Communication Path:  Socket - TCPIP:2000\nFrom System:  SYSA\nTo System:  SYSB\n");
    boxes_.Answer(BoxAnswer::Yes);
    boxes_.Answer(BoxAnswer::No);
    // Yes then No stops at the second question. Both paths stay.
    EXPECT_EQ(doc_.DeleteSelectedPath(&repaint), -1);
    EXPECT_EQ(boxes_.Shown().back().text,
              "Deleting Highest Priority Communication Path is not Recommended.\n\nAre you sure you want to delete "
              "commpath?");
    EXPECT_EQ(Labels().size(), 2u);

    // The lower one: one question.
    Local().Paths()[0]->selected = false;
    Local().Paths()[1]->selected = true;
    const std::size_t shown = boxes_.Shown().size();
    boxes_.Answer(BoxAnswer::Yes);
    EXPECT_EQ(doc_.DeleteSelectedPath(&repaint), 1);
    // Exactly one box is shown for a path that is not the highest priority.
    EXPECT_EQ(boxes_.Shown().size(), shown + 1);
    EXPECT_EQ(Labels(), std::vector<std::string>{"SYSB Socket - Port# 2000- Alive"});
    EXPECT_EQ(bar_.Last(), "Deleted Socket Comm path.");

    // The last path to a system with an equivalency keeps the system.
    db_.AddEquivalency("", "SYSA", "h1", "SYSB", "h1");
    // Now the only path, so it is also the highest and takes two Yes answers.
    Local().Paths()[0]->selected = true;
    boxes_.Answer(BoxAnswer::Yes);
    boxes_.Answer(BoxAnswer::Yes);
    EXPECT_EQ(doc_.DeleteSelectedPath(&repaint), 1);
    EXPECT_EQ(boxes_.Shown().back().text, "Cannot remove destination system because of existing equivalency.");
    EXPECT_EQ(Names(), (std::vector<std::string>{"SYSA", "SYSB"}));
    EXPECT_EQ(db_.Calls(Op::SystemRemove), 0);
}

TEST_F(PathsTest, DeletingTheLastPathRemovesTheSystemUnlessTheDatabaseRefuses) {
    AddPath("SYSB", "TCPIP:2000", 'l', 10);
    Load();
    Local().Paths()[0]->selected = true;
    // The failed remove returns 0, beeps and keeps the path.
    db_.FailNext(Op::NetworkRemove, 3, "lock");
    boxes_.Answer(BoxAnswer::Yes);
    boxes_.Answer(BoxAnswer::Yes);
    LRect repaint;
    EXPECT_EQ(doc_.DeleteSelectedPath(&repaint), 0);
    EXPECT_EQ(bar_.Last(), "Error Removing Comm Path");
    EXPECT_EQ(beeps_, 1);
    EXPECT_EQ(Labels().size(), 1u);

    // The retry succeeds. Because this was the last path to SYSB, the system leaves both the
    // figure and the database.
    boxes_.Answer(BoxAnswer::Yes);
    boxes_.Answer(BoxAnswer::Yes);
    EXPECT_EQ(doc_.DeleteSelectedPath(&repaint), 1);
    EXPECT_EQ(Names(), std::vector<std::string>{"SYSA"});
    EXPECT_EQ(bar_.Last(), "Removed SYSB.");
    panelaid::Records systems;
    ASSERT_TRUE(db_.SystemList(nullptr, &systems));
    EXPECT_EQ(systems, std::vector<std::string>{"SYSA"});
}

}  // namespace
}  // namespace hwman
