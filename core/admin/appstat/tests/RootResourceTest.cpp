// An application tree: its protection state, the backup search and the
// refresh of its rows.
#include "AppstatParts.h"
#include "CAPPSTATRootResource.h"

#include <gtest/gtest.h>

namespace appstat {
namespace {

// Tests for the application tree (CAPPSTATRootResource). Each test builds an AppstatParts fake
// database out of instances, equivalencies, dependencies and system states, then constructs the
// tree for one tag. It then calls SetState, FindBackup, RefreshEntries or Place and checks what
// the tree reports. The state tests pair the local record with the backup's record, or with a dead
// backup, or with no equivalency at all. The search tests count the dependency reads that one
// FindBackup makes.
constexpr TreeState P = TreeState::Protected, Un = TreeState::Unprotected, D = TreeState::Down,
                    I = TreeState::Illegal, U = TreeState::Unknown;

// One row of the state table: the local record's state, the backup's state, and the TreeState the
// tree must report for that pair.
struct StateCase {
    const char* own;
    const char* other;  // the backup's record; "" none (the equivalency stays)
    TreeState expected;
};

// A fresh AppstatParts, and so a fresh fake database, for every parameter row.
class TreeStateTable : public testing::TestWithParam<StateCase>, protected AppstatParts {};

TEST_P(TreeStateTable, OwnStateAgainstTheBackupsRecord) {
    const StateCase& c = GetParam();
    AddInstance("", "app", c.own);
    // Pairs app on SYSA with app on SYSB, so the tree has a second row even when SYSB holds no
    // record of app.
    db.AddEquivalency("", "SYSA", "app", "SYSB", "app");
    // Only a non-empty backup state adds SYSB's record; an empty one leaves the equivalency alone.
    if (*c.other) AddInstance("SYSB", "app", c.other);
    CAPPSTATRootResource tree(db, "app");
    ASSERT_EQ(tree.Entries().size(), 2u);
    // The state is worked out here from both records, not at construction.
    tree.SetState(c.own);
    EXPECT_EQ(tree.State(), c.expected) << c.own << " against " << c.other;
}

// Rows are the local state (ISP, OSU, OSF, ISU), columns the backup's. ISP against OSU is
// Protected and ISP against ISP is Illegal. A local ISU is Illegal against anything. An unknown
// backup state (XYZ) gives Illegal, except for a local OSU, which gives Down.
INSTANTIATE_TEST_SUITE_P(Cases, TreeStateTable, testing::Values(
    StateCase{"ISP", "ISP", I}, StateCase{"ISP", "OSU", P}, StateCase{"ISP", "OSF", Un}, StateCase{"ISP", "ISU", Un},
    StateCase{"ISP", "XYZ", I},
    StateCase{"OSU", "ISP", P}, StateCase{"OSU", "OSU", D}, StateCase{"OSU", "OSF", D}, StateCase{"OSU", "ISU", D},
    StateCase{"OSU", "XYZ", D},
    StateCase{"OSF", "ISP", Un}, StateCase{"OSF", "OSU", D}, StateCase{"OSF", "OSF", I}, StateCase{"OSF", "ISU", Un},
    StateCase{"OSF", "XYZ", I},
    StateCase{"ISU", "ISP", I}, StateCase{"ISU", "OSU", I}, StateCase{"ISU", "OSF", I}, StateCase{"ISU", "ISU", I},
    StateCase{"ISU", "XYZ", I},
    // The backup's database has no record of the tag.
    StateCase{"ISP", "", Un}, StateCase{"OSF", "", U}, StateCase{"OSU", "", U}, StateCase{"ISU", "", I}));

// A dead backup's copy keeps the states it had when the system died; the
// tree reads it as no record at all: in service Unprotected, out of service
// Unknown.
TEST(TreeWithADeadBackup, ReadsTheBackupAsHoldingNoRecordWhateverItsCopySays) {
    struct Case {
        const char* own;
        const char* copy;  // what the dead backup's copy still says; "" no record
        TreeState expected;
    };
    // Whatever the copy says, a local ISP gives Unprotected, OSU and OSF give Unknown and ISU
    // gives Illegal. This is the same as the table's rows with no backup record.
    for (const Case& c : {Case{"ISP", "OSU", Un}, Case{"ISP", "ISP", Un}, Case{"ISP", "", Un},
                          Case{"OSU", "ISP", U}, Case{"OSU", "OSU", U}, Case{"OSU", "", U},
                          Case{"OSF", "OSU", U}, Case{"OSF", "OSF", U}, Case{"ISU", "OSU", I}}) {
        AppstatParts parts;
        parts.AddHierarchy("app", c.own, c.copy);
        // With an empty copy the equivalency is added here, so the tree still has the two rows
        // asserted below.
        if (!*c.copy) parts.db.AddEquivalency("", "SYSA", "app", "SYSB", "app");
        // SYSB marked 'D': the backup's row reports SystemState::Down.
        parts.db.AddSystem("", "SYSB", 'D');
        CAPPSTATRootResource tree(parts.db, "app");
        ASSERT_EQ(tree.Entries().size(), 2u);
        tree.SetState(c.own);
        EXPECT_EQ(tree.State(), c.expected) << c.own << " with the dead backup's copy " << c.copy;
        EXPECT_EQ(tree.Entries()[1]->State(), SystemState::Down);
    }
}

// The tree is built once and SYSB's letter changes between steps: A gives Protected, D gives
// Unprotected, U and then A again give Protected. The backup's liveness is read again at each
// SetState.
TEST(TreeWithADeadBackup, ReadsTheBackupAgainOnceItIsUp) {
    AppstatParts parts;
    parts.AddHierarchy("app", "ISP", "OSU");
    CAPPSTATRootResource tree(parts.db, "app");
    const std::pair<char, TreeState> steps[] = {{'A', P}, {'D', Un}, {'U', P}, {'A', P}};
    for (const auto& [letter, expected] : steps) {
        parts.db.AddSystem("", "SYSB", letter);
        tree.SetState("ISP");
        EXPECT_EQ(tree.State(), expected) << "SYSB " << letter;
    }
}

// With no equivalency there is one row, SYSA. ISP gives Illegal and OSU gives Down, the same as
// the table's ISP against ISP and OSU against OSU.
TEST(TreeWithoutEquivalency, ComparesTheLocalRecordWithItself) {
    for (const auto& [own, expected] : {std::pair{"ISP", I}, std::pair{"OSU", D}}) {
        AppstatParts parts;
        parts.AddInstance("", "app", own);
        CAPPSTATRootResource tree(parts.db, "app");
        ASSERT_EQ(tree.Entries().size(), 1u);
        EXPECT_EQ(tree.Entries()[0]->Name(), "SYSA");
        tree.SetState(own);
        EXPECT_EQ(tree.State(), expected) << own;
    }
}

class BackupSearch : public testing::Test, protected AppstatParts {
protected:
    // Makes child a dependency of parent on the local system.
    void Link(const std::string& parent, const std::string& child) { db.AddDependency("", parent, child); }
    // Pairs tag on SYSA with the same tag on another system.
    void Pair(const std::string& tag, const std::string& other) { db.AddEquivalency("", "SYSA", tag, other, tag); }
    // Adds the root "top", builds its tree and records in childLists how many dependency lists
    // FindBackup alone asked for.
    std::optional<std::string> Find(const std::string& tag) {
        AddInstance("", "top", "ISP");
        CAPPSTATRootResource tree(db, "top");
        const int before = db.Calls(panelaid::FakeConsoleDatabase::Op::DependencyList);
        std::optional<std::string> found = tree.FindBackup(tag);
        childLists = db.Calls(panelaid::FakeConsoleDatabase::Op::DependencyList) - before;
        return found;
    }
    int childLists = 0;
};

// top's own pair with SYSB loses to its child's pair with SYSC.
TEST_F(BackupSearch, ChildBeatsTheTagsOwnEquivalency) {
    Pair("top", "SYSB");
    Link("top", "child");
    Pair("child", "SYSC");
    EXPECT_EQ(Find("top"), "SYSC");
}

// A chain longer than the search goes down is not followed to its end: a
// damaged database's endless chain would otherwise exhaust the stack.
TEST_F(BackupSearch, TheSearchStopsAtItsDepth) {
    // Both chains share one fixture database and are kept apart by their prefixes. The short chain
    // of depth-1 links ends at a tag paired with SYSB and is found. The one of depth+5 links is
    // not found. Neither may read more than depth child lists.
    const std::size_t depth = CAPPSTATRootResource::kMaxSearchDepth;
    struct Case {
        const char* chain;
        std::size_t links;
        std::optional<std::string> found;
    } cases[] = {{"short", depth - 1, "SYSB"}, {"long", depth + 5, std::nullopt}};
    for (const Case& c : cases) {
        // Tag i of the chain, e.g. "short0", "short1".
        auto tag = [&c](std::size_t i) { return c.chain + std::to_string(i); };
        for (std::size_t i = 0; i < c.links; ++i) Link(tag(i), tag(i + 1));
        Pair(tag(c.links), "SYSB");
        EXPECT_EQ(Find(tag(0)), c.found) << c.chain;
        EXPECT_LE(static_cast<std::size_t>(childLists), depth) << c.chain;
    }
}

// c1 gives SYSB and c2 gives SYSC. c3 has no pair and does not erase c2's answer, so the later
// child with an answer wins.
TEST_F(BackupSearch, LastChildFoundWins) {
    Link("top", "c1");
    Link("top", "c2");
    Link("top", "c3");
    Pair("c1", "SYSB");
    Pair("c2", "SYSC");
    EXPECT_EQ(Find("top"), "SYSC");
}

// SYSA on the secondary side of the record: the other side, SYSB, is the backup.
TEST_F(BackupSearch, RecordSeenFromTheSecondarySideGivesThePrimary) {
    db.AddEquivalency("", "SYSB", "top", "SYSA", "top");
    EXPECT_EQ(Find("top"), "SYSB");
}

// A record between two other systems says nothing about SYSA.
TEST_F(BackupSearch, EquivalencyOfAnotherSystemGivesNothing) {
    db.AddEquivalency("", "SYSB", "top", "SYSC", "top");
    EXPECT_EQ(Find("top"), std::nullopt);
}

TEST_F(BackupSearch, SharedResourceBelowTwoParentsAnswersAsAFullWalkWould) {
    // top -> b -> d and top -> c -> d: d's backup reaches c as well, so c's
    // own equivalency never counts.
    Link("top", "b");
    Link("top", "c");
    Link("b", "d");
    Link("c", "d");
    Pair("d", "SYSB");
    Pair("c", "SYSC");
    EXPECT_EQ(Find("top"), "SYSB");
}

// top→a→b→top plus b→b: the search ends with nothing after reading the children of top, a and b
// once each. Once b is paired, its pair is found through the same loop.
TEST_F(BackupSearch, DependencyLoopEnds) {
    Link("top", "a");
    Link("a", "b");
    Link("b", "top");
    Link("b", "b");
    EXPECT_EQ(Find("top"), std::nullopt);
    EXPECT_EQ(childLists, 3) << "each tag is asked for its children once per search";
    Pair("b", "SYSC");
    EXPECT_EQ(Find("top"), "SYSC");
}

// SYSB's copy is OSU, so its row reads Standby, and a refresh with the same backup reports no
// change.
TEST(TreeRefresh, RowsFollowTheBackup) {
    AppstatParts parts;
    parts.AddHierarchy("app", "ISP", "OSU");
    CAPPSTATRootResource tree(parts.db, "app");
    tree.Place(50, 50, 72, 48, 100);
    bool changed = false;
    tree.RefreshEntries(&changed);
    EXPECT_FALSE(changed) << "same backup";
    ASSERT_EQ(tree.Entries().size(), 2u);
    EXPECT_EQ(tree.Entries()[1]->State(), SystemState::Standby);

    // The pair moves to SYSC: a new row for SYSC, SYSB's row goes.
    parts.db.AddSystem("", "SYSC", 'A');
    // The new pair, through app's dependency on app2, gives the search SYSC, which outranks app's
    // own pair.
    parts.db.AddEquivalency("", "SYSA", "app2", "SYSC", "app2");
    parts.db.AddDependency("", "app", "app2");
    parts.AddInstance("", "app2", "ISP");
    tree.RefreshEntries(&changed);
    EXPECT_TRUE(changed);
    ASSERT_EQ(tree.Entries().size(), 2u);
    EXPECT_EQ(tree.Entries()[1]->Name(), "SYSC");
    // 98 + 16 is the first row's top (114). Adding 48 + 9 + 10 gives 181, the second row's top in
    // the layout test below.
    EXPECT_EQ(tree.Entries()[1]->Top(), 114 + 48 + 9 + 10) << "the new row sits in the second place";

    // No backup left: the row goes, and that is a change too.
    parts.db.RemoveInstance("", "app2");
    changed = false;
    // An injected failure of the next equivalency read, with app2 gone, leaves no backup row.
    parts.db.FailNext(panelaid::FakeConsoleDatabase::Op::EquivalencyList, 7, "none", 10);
    tree.RefreshEntries(&changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(tree.Entries().size(), 1u);
}

// Place(50, 50, 72, 48, 100) gives a 72 × 48 box at (50,50) and a hit rectangle 4 larger on every
// side. The first entry sits at x 75 (50 + 18 + 7) and y 114, just below the box. Each following
// entry is 48 + 9 + 10 further down. The connector runs at x 68 (50 + 18).
TEST(TreeLayout, BoxEntriesAndRectangles) {
    AppstatParts parts;
    parts.AddHierarchy("app", "ISP", "OSU");
    CAPPSTATRootResource tree(parts.db, "app");
    tree.Place(50, 50, 72, 48, 100);
    EXPECT_EQ(tree.Box(), (Rect{50, 50, 122, 98}));
    EXPECT_EQ(tree.Hit(), (Rect{46, 46, 126, 102}));
    const auto& e = tree.Entries();
    EXPECT_EQ(e[0]->Left(), 50 + 18 + 7);
    EXPECT_EQ(e[0]->Top(), 98 + 16);
    EXPECT_EQ(e[1]->Top(), 98 + 16 + 48 + 9 + 10);
    EXPECT_EQ(tree.ConnectorX(), 68);
    EXPECT_EQ(CAPPSTATRootResource::ConnectorY(*e[1], 100), e[1]->Top() + 24);
    e[1]->PlaceHit(100, 40, 14);
    // The expansion area runs from the box's left and bottom edges to the last entry's hit corner.
    EXPECT_EQ(tree.ExpansionArea(), (Rect{50, 98, e[1]->Hit().right, e[1]->Hit().bottom}));
}

TEST(TreeMarks, SelectionAndFocusTexts) {
    AppstatParts parts;
    parts.AddInstance("", "app", "ISP");
    CAPPSTATRootResource tree(parts.db, "app");
    tree.SetFocusMark(true, parts.painter);
    EXPECT_EQ(parts.painter.Last(), "Press TAB to select the application.");
    tree.SetSelected(true, parts.painter);
    // rfind at 0 checks that the status text starts with the tag "app".
    EXPECT_EQ(parts.painter.Last().rfind("app", 0), 0u);
    tree.SetFocusMark(true, parts.painter);
    EXPECT_EQ(parts.painter.Last(), "Press TAB to unselect the application.");
    tree.SetSelected(false, parts.painter);
    EXPECT_EQ(parts.painter.Last(), "Ready");
    // Deselecting keeps the focus mark.
    EXPECT_TRUE(tree.FocusMark());
    EXPECT_FALSE(tree.Selected());
}

}  // namespace
}  // namespace appstat
