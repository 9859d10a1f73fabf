// The first pane of a console's status bar: where the status-bar stack, the
// documents, the actions and the script progress put their texts. It keeps
// the last of them, so that a menu's or toolbar's hover tip, which borrows
// the bar, gives it back instead of leaving it blank (a dialog opened from
// a toolbar button keeps the text it shows as the tip ends).
#pragma once

#include "QtStatusDisplay.h"

#include <QEvent>

#include <mutex>
#include <string>

namespace panelaid {

class StatusPane : public StatusDisplay {
public:
    explicit StatusPane(QStatusBar* bar) : display_(bar) {}

    // Callable from any thread, as the display it forwards to.
    void ShowText(const std::string& text) override;
    std::optional<std::string> Shown() const override { return Text(); }
    // The text last shown through the pane.
    std::string Text() const;
    // For the window's event(), which may run before the pane exists: the
    // end of a hover tip (an empty status tip)...
    static bool EndsTip(const QEvent* event);
    // ...after which the bar shows the pane's text again.
    void GiveBack(QStatusBar* bar) const;

private:
    QtStatusDisplay display_;
    mutable std::mutex mutex_;
    std::string text_;
};

}  // namespace panelaid
