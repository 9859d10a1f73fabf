/*
 * Builds a modal, read-only dialog that shows one item's attributes on three tabs. The names and
 * states appear as form rows of read-only line edits, and the relations appear as three sorted,
 * short, scrolling lists. Every value is taken from the AttributeSheetData in the constructor, so
 * the sheet never changes after it is shown. OK accepts the dialog. Help turns the current tab
 * into a help id and sends it out through helpRequested, and the caller shows the help.
 */
#include "AttributeSheet.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace hierman {

namespace {

// Adds one labelled row whose value can be selected and copied but not edited; addRow reparents
// the new line edit to the form's widget, which then owns it.
void Row(QFormLayout* form, const char* label, const std::string& value) {
    auto* field = new QLineEdit(QString::fromStdString(value));
    field->setReadOnly(true);
    form->addRow(QString::fromUtf8(label), field);
}

// A list as tall as a few rows and as wide as its longest item (a bare list
// widget asks for 256 x 192, whatever it holds); it scrolls past 8 rows.
class ShortList : public QListWidget {
public:
    QSize sizeHint() const override {
        const QFontMetrics metrics = fontMetrics();
        // Starts from a floor of twelve average characters so an empty or short list keeps a
        // usable width, then widens to the widest item text.
        int width = 12 * metrics.averageCharWidth();
        for (int i = 0; i < count(); ++i) width = std::max(width, metrics.horizontalAdvance(item(i)->text()));
        // Takes the row height from the first row but never below the font height; an empty list
        // falls back to line spacing plus two pixels.
        const int row = count() > 0 ? std::max(sizeHintForRow(0), metrics.height()) : metrics.lineSpacing() + 2;
        // Reserves between 3 and 8 rows: 0 to 2 items still get 3 rows, 20 items show 8 and
        // scroll. For example, 5 items with 18-pixel rows and a 1-pixel frame give 5*18 + 2 = 92
        // pixels.
        const int rows = std::clamp(count(), 3, 8);
        const int frame = 2 * frameWidth();
        // The width also leaves room for the vertical scroll bar, so a list past 8 rows does not
        // clip its text when the bar appears.
        return {width + 2 * spacing() + 8 + frame + verticalScrollBar()->sizeHint().width(), rows * row + frame};
    }
};

// Sorts after inserting, so the lists read in ascending text order whatever order the data holds;
// the grid that receives the list takes ownership of it.
QListWidget* SortedList(const std::vector<std::string>& items) {
    auto* list = new ShortList;
    for (const std::string& item : items) list->addItem(QString::fromStdString(item));
    list->sortItems();
    return list;
}

}  // namespace

AttributeSheet::AttributeSheet(const AttributeSheetData& data, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Attributes"));
    setModal(true);
    auto* tabs = new QTabWidget(this);

    auto* names = new QWidget;
    auto* namesForm = new QFormLayout(names);
    Row(namesForm, "AppName", data.application);
    Row(namesForm, "TypName", data.type);
    Row(namesForm, "Tag", data.tag);
    Row(namesForm, "ID", data.id);
    Row(namesForm, "Other Sys", data.otherSystem);
    tabs->addTab(names, QStringLiteral("Names"));

    auto* states = new QWidget;
    auto* statesForm = new QFormLayout(states);
    Row(statesForm, "State", data.state);
    Row(statesForm, "Strategy", data.strategy);
    Row(statesForm, "Info Field", data.info);
    tabs->addTab(states, QStringLiteral("States"));

    auto* relations = new QWidget;
    auto* grid = new QGridLayout(relations);
    // Parents and children sit side by side; roots go under the parent column, and the cell under
    // the children stays empty.
    grid->addWidget(new QLabel(QStringLiteral("Parent List")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Child List")), 0, 1);
    grid->addWidget(SortedList(data.parents), 1, 0);
    grid->addWidget(SortedList(data.children), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Root List")), 2, 0);
    grid->addWidget(SortedList(data.roots), 3, 0);
    tabs->addTab(relations, QStringLiteral("Relations"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this, tabs] {
        // The pages' resources 147, 148 and 158 make their help ids.
        static constexpr int kPageHelpIds[] = {0x20093, 0x20094, 0x2009E};
        const int page = tabs->currentIndex();
        // Guards the three-entry table: currentIndex is -1 when there is no tab, and any index
        // past 2 would read outside the table.
        if (page >= 0 && page < 3) emit helpRequested(kPageHelpIds[page]);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
}

}  // namespace hierman
