// The cell matrix: grid, placement of roots, tree expansion and collapse,
// positions of parents and roots, keyboard navigation.
#include "CMatrix.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace hierman {
namespace {

// A matrix with the view's shape and placement rule over a fixed tree.
class TreeMatrix : public CMatrix {
public:
    // A 32-row, 32-column grid in groups of 8 columns, giving four groups. The children map stands
    // in for the database.
    explicit TreeMatrix(std::map<std::string, std::vector<std::string>> children = {}) : children_(std::move(children)) {
        Create(32, 32, 3, 8);
    }

    // Takes the nearest free block and then moves one row down. This leaves a gap row above every
    // root, so the first root lands on row 1, not row 0.
    bool FindFreeBlock(int* column, int* row) override {
        if (!FindNearestFreeBlock(column, row)) return false;
        ++*row;
        return true;
    }
    // Expanded cells show the in-service icon, and collapsed ones the summary icon, whatever the
    // tag.
    int ChooseIcon(const std::string&, bool expanded) override { return expanded ? kIconInService : kIconSummaryInService; }
    // A tag missing from the map has no children.
    int CountChildren(const std::string& tag) override {
        auto it = children_.find(tag);
        return it == children_.end() ? 0 : static_cast<int>(it->second.size());
    }
    // Children go one per row downward from the given cell, each copying the selected flag passed
    // in.
    void PlaceChildren(const std::string& tag, int, int column, int row, bool selected) override {
        for (const auto& child : children_[tag]) AddCell(child, column, row++)->selected = selected;
    }

    std::map<std::string, std::vector<std::string>> children_;
};

// One group's rows 0..last occupied as text: a resource shows its tag's first
// letter, a tee link 'T', a corner link 'L', a vertical link '|', free '.'.
std::vector<std::string> Picture(const CMatrix& m, int group = 0) {
    std::vector<std::string> rows;
    int start = group * m.GroupWidth();
    // The number of rows from row 0 through the group's last occupied row, so empty rows below it
    // are not drawn.
    int used = m.OccupiedExtent(start, 0);
    for (int r = 0; r < used; ++r) {
        std::string line;
        for (int c = start; c < start + m.GroupWidth(); ++c) {
            CMatrixCell* cell = m.Get(c, r);
            char ch = '.';
            if (cell && cell->text == kTeeLink) ch = 'T';
            else if (cell && cell->text == kRightLink) ch = 'L';
            else if (cell && cell->text == kVertLink) ch = '|';
            else if (cell) ch = cell->text[0];
            // Also checks that each cell's stored column, row and owning matrix agree with where
            // it actually sits.
            if (cell) {
                EXPECT_EQ(cell->column, c) << cell->text;
                EXPECT_EQ(cell->row, r) << cell->text;
                EXPECT_EQ(cell->matrix, &m);
            }
            line += ch;
        }
        while (!line.empty() && line.back() == '.') line.pop_back();
        rows.push_back(line);
    }
    return rows;
}

using Lines = std::vector<std::string>;

TEST(CMatrix, ColumnsRoundUpToTheGroupWidth) {
    // Columns round up to a whole number of groups: 30 in groups of 8 becomes 32, 9 in groups of 4
    // becomes 12, and a group of 1 leaves the count as it is.
    struct Case { int columns, group, expected; } cases[] = {{32, 8, 32}, {30, 8, 32}, {1, 8, 8}, {9, 4, 12}, {5, 1, 5}};
    for (const auto& c : cases) {
        CMatrix m;
        ASSERT_TRUE(m.Create(2, c.columns, 1, c.group));
        EXPECT_EQ(m.Columns(), c.expected) << c.columns << "/" << c.group;
    }
    CMatrix bad;
    // Zero rows fails and leaves the matrix without storage.
    EXPECT_FALSE(bad.Create(0, 8, 1, 4));
    EXPECT_FALSE(bad.HasStorage());
}

TEST(CMatrix, GetOutsideTheGridOrWithoutStorageGivesNoCell) {
    TreeMatrix m;
    // Fills the diagonal, so the cell at (31,31) exists before Destroy and is gone after it.
    for (int c = 0; c < 32; ++c) m.AddCell("x", c, c);
    struct Case { int column, row; } outside[] = {{-1, 0}, {0, -1}, {32, 0}, {0, 32}, {32, 32}, {-1, -1}};
    for (const auto& p : outside) EXPECT_EQ(m.Get(p.column, p.row), nullptr) << p.column << "," << p.row;
    EXPECT_EQ(m.AddCell("y", 32, 0), nullptr);
    ASSERT_NE(m.Get(31, 31), nullptr);
    m.Destroy();
    EXPECT_EQ(m.Get(0, 0), nullptr);
    // Without storage, AddRoot and NthRoot give null as well.
    EXPECT_EQ(m.AddRoot("z"), nullptr);
    EXPECT_EQ(m.NthRoot(0), nullptr);
}

TEST(CMatrix, RootsFillTheTopLeftFirstThenSpreadOverTheGroups) {
    TreeMatrix m;
    // Roots fill rows 1, 3 and 5 of group 0, then rows 1 to 9 of the next group, and only then row
    // 7 of group 0. Each root's gap row is why the rows are odd.
    std::vector<CellPos> expected = {{0, 1}, {0, 3}, {0, 5}, {8, 1}, {8, 3}, {8, 5}, {8, 7}, {8, 9}, {0, 7}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        CMatrixCell* root = m.AddRoot(std::string("r").append(std::to_string(i)));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ((CellPos{root->column, root->row}), expected[i]) << "root " << i;
    }
    EXPECT_EQ(m.NthRoot(0)->text, "r0");
    EXPECT_EQ(m.NthRoot(1)->text, "r3");  // row order: (8,1) before (0,3)
    EXPECT_EQ(m.FindRoot("r8")->row, 7);
}

TEST(CMatrix, MoreRootsThanTheGridHoldsAreRefusedWithoutOverlap) {
    TreeMatrix m;
    int added = 0;
    while (m.AddRoot(std::string("r").append(std::to_string(added)))) ASSERT_LT(++added, 1000);
    // A root and its gap row: fifteen blocks per group, four groups.
    EXPECT_EQ(added, 60);
    // Every accepted root can still be found, so no root overwrote another.
    for (int i = 0; i < added; ++i) ASSERT_NE(m.FindRoot(std::string("r").append(std::to_string(i))), nullptr) << i;
}

TEST(CMatrix, MachineBarBlocksTakeRowsFromTheTopAndGroupsFromTheLeft) {
    CMatrix bar;
    // FindFirstFreeBlock fills row 0 across all three groups before moving to row 1. After six
    // cells, no block is left.
    bar.Create(2, 10, 1, 4);  // three groups of four
    std::vector<CellPos> expected = {{0, 0}, {4, 0}, {8, 0}, {0, 1}, {4, 1}, {8, 1}};
    for (const auto& want : expected) {
        CellPos at;
        ASSERT_TRUE(bar.FindFirstFreeBlock(&at.column, &at.row));
        EXPECT_EQ(at, want);
        bar.AddCell("s", at.column, at.row);
    }
    CellPos at;
    EXPECT_FALSE(bar.FindFirstFreeBlock(&at.column, &at.row));
}

// Expanding a root inserts rows for its children, pushing Z down from row 3.
TEST(CMatrix, ExpandDrawsLinksAndContinuesAncestorLinesThroughInsertedRows) {
    TreeMatrix m({{"A", {"B", "C"}}, {"B", {"D", "E"}}, {"C", {"F"}}});
    CMatrixCell* a = m.AddRoot("A");
    CMatrixCell* z = m.AddRoot("Z");
    ASSERT_EQ(z->row, 3);
    ASSERT_TRUE(m.ExpandCell(a, false));
    // B gets a tee because a sibling follows it, and C, the last child, gets a corner.
    EXPECT_EQ(Picture(m), (Lines{"", "A", "TB", "LC", "", "Z"}));
    ASSERT_TRUE(m.ExpandCell(m.FindCell("B"), true));
    // D and E go in below B, and the '|' in column 0 carries A's line past them down to C. The
    // selected flag goes to the new children, not to B.
    EXPECT_EQ(Picture(m), (Lines{"", "A", "TB", "|TD", "|LE", "LC", "", "Z"}));
    EXPECT_TRUE(m.FindCell("D")->selected);
    EXPECT_FALSE(m.FindCell("B")->selected);
    ASSERT_TRUE(m.ExpandCell(m.FindCell("C"), false));
    // C was the last child, so column 0 in front of F stays empty and only C's corner shows.
    EXPECT_EQ(Picture(m), (Lines{"", "A", "TB", "|TD", "|LE", "LC", ".LF", "", "Z"}));
    EXPECT_TRUE(a->expanded);

    // Link cells show link icons and A shows the expanded icon. F, collapsed and childless, shows
    // the summary icon; the result is also kept in the cell's icon field.
    int icons[] = {m.IconOf(m.Get(0, 2)), m.IconOf(m.Get(0, 3)), m.IconOf(m.Get(0, 5)), m.IconOf(a), m.IconOf(m.FindCell("F"))};
    EXPECT_EQ(std::vector<int>(std::begin(icons), std::end(icons)),
              (std::vector<int>{kIconTeeLink, kIconVertLink, kIconRightLink, kIconInService, kIconSummaryInService}));
    EXPECT_EQ(m.Get(0, 2)->icon, kIconTeeLink);
}

// Collapsing B removes G as well, two levels down, and pulls C, F and Z up so no empty rows are
// left.
TEST(CMatrix, CollapseRemovesEveryShownDescendantAndClosesTheGap) {
    TreeMatrix m({{"A", {"B", "C"}}, {"B", {"D", "E"}}, {"C", {"F"}}, {"E", {"G"}}});
    CMatrixCell* a = m.AddRoot("A");
    m.AddRoot("Z");
    ASSERT_TRUE(m.ExpandCell(a, false));
    ASSERT_TRUE(m.ExpandCell(m.FindCell("B"), false));
    ASSERT_TRUE(m.ExpandCell(m.FindCell("E"), false));
    ASSERT_TRUE(m.ExpandCell(m.FindCell("C"), false));
    ASSERT_EQ(Picture(m), (Lines{"", "A", "TB", "|TD", "|LE", "|.LG", "LC", ".LF", "", "Z"}));

    m.CollapseCell(m.FindCell("B"));
    EXPECT_EQ(Picture(m), (Lines{"", "A", "TB", "LC", ".LF", "", "Z"}));
    EXPECT_FALSE(m.FindCell("B")->expanded);
    EXPECT_EQ(m.FindCell("G"), nullptr);

    m.CollapseCell(a);
    EXPECT_EQ(Picture(m), (Lines{"", "A", "", "Z"}));
    EXPECT_FALSE(a->expanded);
    EXPECT_EQ(m.FindCell("F"), nullptr);
}

TEST(CMatrix, ExpandLimits) {
    std::map<std::string, std::vector<std::string>> tree;
    // X0 to X8 form a chain in which each node has one child, and two wide roots have 29 and 30
    // children.
    for (int i = 0; i < 8; ++i) tree[std::string("X").append(std::to_string(i))] = {std::string("X").append(std::to_string(i + 1))};
    for (int n : {29, 30}) {
        std::vector<std::string> kids;
        for (int i = 0; i < n; ++i) kids.push_back(std::string("k").append(std::to_string(i)));
        tree[std::string("wide").append(std::to_string(n))] = kids;
    }
    TreeMatrix m(tree);

    // A chain inside one group: the last column of the group cannot expand.
    CMatrixCell* x = m.AddRoot("X0");
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(m.ExpandCell(x, false)) << i;
        // Each child sits one column right and one row below its parent, so the seventh expand
        // reaches column 7, the last column of the group.
        x = m.Get(i + 1, x->row + 1);
        ASSERT_NE(x, nullptr);
    }
    EXPECT_EQ(x->text, "X7");
    EXPECT_EQ(x->column, 7);
    EXPECT_FALSE(m.ExpandCell(x, false));
    EXPECT_FALSE(x->expanded);

    // Rows: 29 children below row 1 fit, 30 would pass the last row.
    struct Case { const char* tag; bool fits; } cases[] = {{"wide29", true}, {"wide30", false}};
    for (const auto& c : cases) {
        TreeMatrix fresh(tree);
        CMatrixCell* root = fresh.AddRoot(c.tag);
        ASSERT_EQ(root->row, 1);
        // A root on row 1 with 29 children fills rows 2 to 30, giving an extent of 31. When expand
        // is refused, nothing is placed and the extent stays at 2 (the gap row plus the root).
        EXPECT_EQ(fresh.ExpandCell(root, false), c.fits) << c.tag;
        EXPECT_EQ(root->expanded, c.fits);
        EXPECT_EQ(fresh.OccupiedExtent(0, 0), c.fits ? 31 : 2) << c.tag;
    }

    // No children: success, nothing drawn, still collapsed.
    CMatrixCell* leaf = m.AddRoot("leaf");
    // With no children, expand succeeds but draws nothing and does not mark the cell expanded.
    EXPECT_TRUE(m.ExpandCell(leaf, false));
    EXPECT_FALSE(leaf->expanded);
    EXPECT_TRUE(m.GroupRowFree(leaf->column, leaf->row + 1));
}

TEST(CMatrix, MoveRowsMovesWholeGroupRowsAndUpdatesPositions) {
    CMatrix m;
    // Ten rows in two groups of eight columns.
    m.Create(10, 16, 1, 8);
    m.AddCell("a", 0, 0);
    m.AddCell("b", 3, 1);
    m.AddCell("other", 8, 1);
    // Rows are given as a column, a source row, a target row and a count; the whole rows of the
    // group holding that column move. Column 5 names group 0 here, so rows 0 and 1 go to rows 5
    // and 6, while the cell in column 8 belongs to the next group and stays.
    m.MoveRows(5, 0, 5, 2);
    EXPECT_EQ(m.Get(0, 0), nullptr);
    EXPECT_EQ(m.Get(3, 1), nullptr);
    ASSERT_NE(m.Get(0, 5), nullptr);
    EXPECT_EQ(m.Get(0, 5)->text, "a");
    EXPECT_EQ(m.Get(3, 6)->row, 6);
    EXPECT_EQ(m.Get(3, 6)->column, 3);
    EXPECT_EQ(m.Get(8, 1)->text, "other");

    // Overlapping ranges and rows pushed past the grid.
    m.MoveRows(0, 5, 4, 2);
    EXPECT_EQ(m.Get(0, 4)->text, "a");
    EXPECT_EQ(m.Get(3, 5)->text, "b");
    EXPECT_EQ(m.Get(3, 6), nullptr);
    // Rows 4 and 5 move to 9 and 10. Row 10 is past the ten-row grid, so b is dropped.
    m.MoveRows(0, 4, 9, 2);
    EXPECT_EQ(m.Get(0, 9)->text, "a");
    EXPECT_EQ(m.FindCell("b"), nullptr);
    EXPECT_EQ(m.OccupiedExtent(0, 0), 10);
    EXPECT_EQ(m.OccupiedExtent(0, 9), 1);
    // Clearing row 9 of the group holding column 7 empties group 0, so its extent falls to 0.
    m.ClearGroupRow(7, 9);
    EXPECT_EQ(m.OccupiedExtent(0, 0), 0);
}

TEST(CMatrix, ParentRootAndTreeHeight) {
    TreeMatrix m({{"A", {"B", "C"}}, {"B", {"D", "E"}}, {"C", {"F"}}});
    CMatrixCell* a = m.AddRoot("A");
    CMatrixCell* z = m.AddRoot("Z");
    m.ExpandCell(a, false);
    m.ExpandCell(m.FindCell("B"), false);
    m.ExpandCell(m.FindCell("C"), false);
    struct Case { const char* cell; const char* parent; } cases[] = {
        {"A", nullptr}, {"B", "A"}, {"C", "A"}, {"D", "B"}, {"E", "B"}, {"F", "C"}, {"Z", nullptr}};
    for (const auto& c : cases) {
        CMatrixCell* cell = m.FindCell(c.cell);
        CMatrixCell* parent = m.Parent(cell);
        EXPECT_EQ(parent ? parent->text : std::string("(none)"), c.parent ? c.parent : "(none)") << c.cell;
        EXPECT_EQ(m.Root(cell), std::string(c.cell) == "Z" ? z : a) << c.cell;
    }
    // TreeHeight counts the shown descendant rows. A has B, D, E, C and F, giving 5; B has D and
    // E, giving 2; collapsing C removes F, leaving 4.
    EXPECT_EQ(m.TreeHeight(a), 5);
    EXPECT_EQ(m.TreeHeight(m.FindCell("B")), 2);
    EXPECT_EQ(m.TreeHeight(z), 0);
    m.CollapseCell(m.FindCell("C"));
    EXPECT_EQ(m.TreeHeight(a), 4);
}

TEST(CMatrix, NavigateMovesBetweenGroupsAndRowsAndStopsAtTheEdges) {
    CMatrix m;
    m.Create(32, 32, 3, 8);
    // Cells sit in groups 0, 1 and 3, and group 2 (columns 16 to 23) is empty. Left and Right jump
    // over the empty group to the nearest occupied group and the closest row there; Up and Down
    // stay inside the group.
    for (CellPos p : {CellPos{0, 1}, CellPos{0, 4}, CellPos{8, 2}, CellPos{8, 7}, CellPos{24, 5}}) m.AddCell("r", p.column, p.row);
    struct Case { CellPos from; NavKey key; CellPos to; } cases[] = {
        {{0, 1}, NavKey::Left, {0, 1}},    // no group to the left
        {{24, 5}, NavKey::Right, {24, 5}}, // no group to the right
        {{0, 1}, NavKey::Right, {8, 2}},   // only a cell below
        {{0, 4}, NavKey::Right, {8, 2}},   // above strictly closer
        {{24, 5}, NavKey::Left, {8, 7}},   // over the empty group; a tie goes below
        {{8, 2}, NavKey::Right, {24, 5}},  // over the empty group
        {{8, 7}, NavKey::Left, {0, 4}},    // only a cell above
        {{0, 1}, NavKey::Down, {0, 4}},
        {{0, 4}, NavKey::Down, {0, 4}},    // last occupied row
        {{0, 4}, NavKey::Up, {0, 1}},
        {{0, 1}, NavKey::Up, {0, 1}},
        {{0, 31}, NavKey::Down, {0, 31}},  // last row of the grid
    };
    for (const auto& c : cases) {
        CellPos to = m.Navigate(c.from, c.key);
        EXPECT_EQ(to, c.to) << c.from.column << "," << c.from.row << " key " << static_cast<int>(c.key);
    }
}

TEST(CMatrix, NearestResourcePrefersTheFocusMarkThenTheClosestInGroupOrder) {
    CMatrix m;
    m.Create(32, 32, 3, 8);
    // An empty matrix gives no resource.
    EXPECT_EQ(m.NearestResource({0, 0}), nullptr);
    m.AddCell(kTeeLink, 0, 2);
    CMatrixCell* a = m.AddCell("a", 0, 1);
    CMatrixCell* b = m.AddCell("b", 0, 5);
    CMatrixCell* c = m.AddCell("c", 8, 1);
    CMatrixCell* d = m.AddCell("d", 16, 3);
    EXPECT_EQ(m.NearestResource({0, 3}), a);   // tie: first in row order
    EXPECT_EQ(m.NearestResource({0, 4}), b);
    EXPECT_EQ(m.NearestResource({8, 3}), c);   // groups count as rows further on
    EXPECT_EQ(m.NearestResource({20, 30}), d);
    // Link cells are skipped, so (0,2) falls back to a, which is one row away.
    EXPECT_EQ(m.NearestResource({0, 2}), a);   // a link is no resource
    b->focusMark = true;
    EXPECT_EQ(m.NearestResource({16, 3}), b);  // a marked cell wins at once
    d->focusMark = true;
    EXPECT_EQ(m.NearestResource({16, 3}), d);  // the position's own marked cell stays
}

TEST(CMatrix, SearchesGoInRowOrder) {
    CMatrix m;
    m.Create(32, 32, 3, 8);
    m.AddCell("r2", 8, 1);
    // Only the cells at a group's first column count as roots; the root and link searches below
    // skip the child in column 1 and the link.
    m.AddCell("r1", 0, 1)->selected = true;
    m.AddCell("child", 1, 2)->selected = true;
    m.AddCell(kTeeLink, 0, 2)->selected = true;
    m.AddCell("r3", 0, 4);
    EXPECT_EQ(m.NthRoot(0)->text, "r1");
    EXPECT_EQ(m.NthRoot(1)->text, "r2");
    EXPECT_EQ(m.NthRoot(2)->text, "r3");
    EXPECT_EQ(m.NthRoot(3), nullptr);
    EXPECT_EQ(m.FindRoot("child"), nullptr);
    EXPECT_EQ(m.FindCell("child")->row, 2);
    // The selected link is skipped, so the selected resources in row order are r1 and child, and
    // there is no third.
    EXPECT_EQ(m.NthSelected(1)->text, "child");
    EXPECT_EQ(m.NthSelected(2), nullptr);
}

}  // namespace
}  // namespace hierman
