// The first pane of a console's status bar, where the status-bar stack and
// the script runner's progress texts go.
#pragma once

#include <optional>
#include <string>

namespace panelaid {

class StatusDisplay {
public:
    virtual ~StatusDisplay() = default;
    // Shows the text; callable from any thread (a worker's text reaches the
    // bar's own thread).
    virtual void ShowText(const std::string& text) = 0;
    // The text shown now, where the display keeps it (nothing otherwise):
    // a view's paint shows its own text for a moment and then gives this
    // one back.
    virtual std::optional<std::string> Shown() const { return std::nullopt; }
};

}  // namespace panelaid
