/*
 * Records each text under the mutex before forwarding it, so Text can be read from any thread and
 * GiveBack can restore the last text after a hover tip ends.
 */
#include "StatusPane.h"

#include <QStatusTipEvent>

namespace panelaid {

void StatusPane::ShowText(const std::string& text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ = text;
    }
    display_.ShowText(text);
}

std::string StatusPane::Text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
}

bool StatusPane::EndsTip(const QEvent* event) {
    return event->type() == QEvent::StatusTip && static_cast<const QStatusTipEvent*>(event)->tip().isEmpty();
}

void StatusPane::GiveBack(QStatusBar* bar) const { bar->showMessage(QString::fromStdString(Text())); }

}  // namespace panelaid
