/*
 * Builds a read-only Qt table from event rows. The constructor sizes the table to one row per
 * event and six columns, then fills each cell from the row's fields in header order. Last, it
 * sizes the columns to their text.
 */
#include "EventLogTable.h"

#include <QHeaderView>

namespace eventvwr {

EventLogTable::EventLogTable(const std::vector<EventRow>& rows, QWidget* parent)
    : QTableWidget(static_cast<int>(rows.size()), 6, parent) {
    setWindowTitle(QString::fromUtf8(kEventViewerTitle));
    setHorizontalHeaderLabels({"Time", "Source", "Type", "Category", "Event", "Description"});
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const EventRow& e = rows[static_cast<std::size_t>(r)];
        int c = 0;
        // This field list must stay in the header's order, and its length must match the column
        // count of 6 given to the base class.
        for (const std::string* f : {&e.time, &e.source, &e.type, &e.category, &e.id, &e.text})
            setItem(r, c++, new QTableWidgetItem(QString::fromStdString(*f)));
    }
    resizeColumnsToContents();
    horizontalHeader()->setStretchLastSection(true);
    // As large as its contents: the screen bounds it, and it scrolls.
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
}

}  // namespace eventvwr
