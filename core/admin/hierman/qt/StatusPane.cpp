/*
 * Stores each text under the mutex, then forwards it to the display outside the lock, so any
 * thread can read Text.
 */
#include "StatusPane.h"

namespace hierman {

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

}  // namespace hierman
