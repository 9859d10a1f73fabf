// The children this process started itself (SpawnChild): each is reaped by
// the code that started it, never by a sweep for what others left here
// (ActionSession.h). A child is recorded under the same lock as its spawn,
// so no moment exists in which it has ended unrecorded; its waiter takes
// the record back once it has reaped it.
#pragma once

#include <mutex>
#include <sys/types.h>

namespace portlib::platform {

// Held across a spawn and its NoteOwnChild, and across a sweep's check of
// IsOwnChild and its reap.
std::unique_lock<std::mutex> LockOwnChildren();
// The three below with the lock held.
void NoteOwnChild(pid_t pid);
bool IsOwnChild(pid_t pid);
// Takes the lock itself: after the child's reap.
void ForgetOwnChild(pid_t pid);

}  // namespace portlib::platform
