// What reservations ask of the platform: the caller's process group (the
// real one, recorded beside the pid), making it a group leader (setsid does
// nothing here: a process keeps its session), and the pause between two
// tries, which tests count instead of waiting.
#pragma once

namespace cfgstore {

struct ReservationHooks {
    int (*processGroup)();         // -1 on failure
    int (*makeGroupLeader)();      // 0, or -1 with errno set
    void (*pause)(unsigned seconds);
};

const ReservationHooks& Reservation();
// Replaces the hooks (a null member keeps the one in force).
void SetReservationHooks(const ReservationHooks& hooks);

}  // namespace cfgstore
