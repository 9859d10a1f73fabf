// The attributes sheet takes the room its content needs: short fields and a
// few short lists make a small sheet (bare list widgets asked for 256 x 192
// each, a 562 x 530 sheet for five short fields), a long item widens its
// list, and every page shows its content whole.
#include "AttributeSheet.h"
#include "QtTestApp.h"
#include "ScreenFit.h"
#include "WidgetGeometry.h"

#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace hierman {
namespace {

AttributeSheetData ShortData() {
    AttributeSheetData data;
    data.application = "database";
    data.type = "dbguard";
    data.tag = "H1a";
    data.id = "H1a-id";
    data.otherSystem = "SYSB";
    data.state = "ISP";
    data.strategy = "AUTOMATIC";
    data.parents = {"H1"};
    data.children = {"ip.3", "pipe.7"};
    data.roots = {"H1"};
    return data;
}

TEST(AttributeSheet, ShortContentMakesASmallSheetWithEveryPageWhole) {
    panelaid::TestApp();
    AttributeSheet sheet(ShortData(), nullptr);
    panelaid::FitToScreen(sheet);
    EXPECT_LE(sheet.width(), 420);
    EXPECT_LE(sheet.height(), 360);
    auto* tabs = sheet.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    sheet.show();
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        EXPECT_EQ(panelaid::CutOrOutside(sheet), std::vector<std::string>{}) << page;
    }
}

TEST(AttributeSheet, AListIsAsWideAsItsLongestItemAndScrollsPastEightRows) {
    panelaid::TestApp();
    AttributeSheetData data = ShortData();
    const std::string longTag = "SQLServer.0-orders-stock-archive";
    data.parents = {longTag};
    for (int i = 0; i < 30; ++i) data.children.push_back("child." + std::to_string(i));
    AttributeSheet sheet(data, nullptr);
    panelaid::FitToScreen(sheet);
    sheet.show();
    sheet.findChild<QTabWidget*>()->setCurrentIndex(2);
    const QList<QListWidget*> lists = sheet.findChildren<QListWidget*>();
    ASSERT_EQ(lists.size(), 3);
    const QListWidget* parents = lists[0];
    const QListWidget* children = lists[1];
    ASSERT_EQ(parents->item(0)->text().toStdString(), longTag);
    EXPECT_GE(parents->viewport()->width(), parents->fontMetrics().horizontalAdvance(parents->item(0)->text()));
    const int row = children->sizeHintForRow(0);
    EXPECT_LE(children->sizeHint().height(), 8 * row + 2 * children->frameWidth());
    EXPECT_TRUE(sheet.screen()->availableGeometry().contains(sheet.frameGeometry()));
}

}  // namespace
}  // namespace hierman
