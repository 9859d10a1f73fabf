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

bool StatusPane::GiveBackAfterTip(QEvent* event, QStatusBar* bar) const {
    if (event->type() != QEvent::StatusTip || !static_cast<QStatusTipEvent*>(event)->tip().isEmpty()) return false;
    bar->showMessage(QString::fromStdString(Text()));
    return true;
}

}  // namespace panelaid
