// A status-bar text for the length of a scope: pushed on the console's
// status-bar stack when made, popped with the pointer the push returned when
// it goes, so the text before it comes back.
#pragma once

#include "StatusStack.h"

#include <string>

namespace hierman {

class StatusScope {
public:
    StatusScope(panelaid::StatusStack& stack, panelaid::StatusDisplay* bar, const std::string& text)
        : stack_(stack), bar_(bar), previous_(stack.Push(text.c_str(), bar)) {}
    ~StatusScope() { stack_.Pop(previous_, bar_); }
    StatusScope(const StatusScope&) = delete;
    StatusScope& operator=(const StatusScope&) = delete;

private:
    panelaid::StatusStack& stack_;
    panelaid::StatusDisplay* bar_;
    const char* previous_;
};

}  // namespace hierman
