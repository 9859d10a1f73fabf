// The first pane of the console's status bar: where the status-bar stack,
// the actions and the script progress put their texts. It keeps the last of
// them, so that a menu's or toolbar's hover tip, which borrows the bar, gives
// it back instead of leaving it blank.
#pragma once

#include "QtStatusDisplay.h"

#include <mutex>
#include <string>

namespace hierman {

class StatusPane : public panelaid::StatusDisplay {
public:
    explicit StatusPane(QStatusBar* bar) : display_(bar) {}

    // Callable from any thread, as the display it forwards to.
    void ShowText(const std::string& text) override;
    std::optional<std::string> Shown() const override { return Text(); }
    // The text last shown through the pane.
    std::string Text() const;

private:
    panelaid::QtStatusDisplay display_;
    mutable std::mutex mutex_;
    std::string text_;
};

}  // namespace hierman
