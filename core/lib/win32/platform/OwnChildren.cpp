#include "platform/OwnChildren.h"

#include <set>

namespace portlib::platform {

namespace {

std::mutex g_mutex;
std::set<pid_t> g_children;

}  // namespace

std::unique_lock<std::mutex> LockOwnChildren() { return std::unique_lock<std::mutex>(g_mutex); }

void NoteOwnChild(pid_t pid) {
    if (pid > 0) g_children.insert(pid);
}

bool IsOwnChild(pid_t pid) { return g_children.count(pid) != 0; }

void ForgetOwnChild(pid_t pid) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_children.erase(pid);
}

}  // namespace portlib::platform
