// The event log in a table: one row per event, newest last, read only. It
// asks for the room its columns and rows need; where it opens, and how much
// of that it gets, is the screen's to say (FitToScreen).
#pragma once

#include "EventLogLines.h"

#include <QTableWidget>

#include <vector>

namespace eventvwr {

inline constexpr const char* kEventViewerTitle = "Event Viewer - Holdervane";

class EventLogTable : public QTableWidget {
public:
    explicit EventLogTable(const std::vector<EventRow>& rows, QWidget* parent = nullptr);
};

}  // namespace eventvwr
