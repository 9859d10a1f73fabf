// StatusDisplay on a Qt status bar: the text goes to the bar on the bar's own
// thread and is painted at once (long work may follow before the loop runs
// again), except while a widget paints; from another thread it is queued
// there, never waited for. The text the bar shows already is not set again.
#pragma once

#include "StatusDisplay.h"

#include <QPointer>
#include <QStatusBar>

namespace panelaid {

class QtStatusDisplay : public StatusDisplay {
public:
    explicit QtStatusDisplay(QStatusBar* bar) : bar_(bar) {}
    void ShowText(const std::string& text) override;

    // Held by a widget's paint that shows status texts: on this thread the
    // bars paint them with their next paint instead of at once, since a
    // repaint from inside a paint draws parts of the window twice.
    class Painting {
    public:
        Painting() { ++depth_; }
        ~Painting() { --depth_; }
        Painting(const Painting&) = delete;
        Painting& operator=(const Painting&) = delete;
        static bool Active() { return depth_ > 0; }

    private:
        static inline thread_local int depth_ = 0;
    };

private:
    QPointer<QStatusBar> bar_;
};

}  // namespace panelaid
