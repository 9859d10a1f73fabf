#include "platform/OwnChildren.h"

#include <set>

namespace portlib::platform {

namespace {

std::mutex g_mutex;
// A pid that its waiter has reaped and not yet forgotten may already name a
// new child: each start is counted, and each forget takes one back.
std::multiset<pid_t> g_children;

}  // namespace

std::unique_lock<std::mutex> LockOwnChildren() { return std::unique_lock<std::mutex>(g_mutex); }

void NoteOwnChild(pid_t pid) {
    if (pid > 0) g_children.insert(pid);
}

bool IsOwnChild(pid_t pid) { return g_children.count(pid) != 0; }

void ForgetOwnChild(pid_t pid) {
    std::lock_guard<std::mutex> g(g_mutex);
    const auto it = g_children.find(pid);
    if (it != g_children.end()) g_children.erase(it);
}

}  // namespace portlib::platform
