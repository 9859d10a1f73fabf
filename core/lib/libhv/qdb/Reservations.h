// What reservations ask of the platform: the caller's process group (the
// real one, recorded beside the pid), making it a group leader (setsid,
// unless it leads its group already), and the pause between two tries,
// which tests count instead of waiting.
#pragma once

namespace cfgstore {

struct ReservationHooks {
    int (*processGroup)();         // -1 on failure
    int (*makeGroupLeader)();      // not negative, or -1 with errno set
    void (*pause)(unsigned seconds);
};

const ReservationHooks& Reservation();
// The time-out of a reservation code in seconds (its tunable), -1 for a
// code that has none.
int ReservationTimeoutSeconds(char type);
// Replaces the hooks (a null member keeps the one in force).
void SetReservationHooks(const ReservationHooks& hooks);

}  // namespace cfgstore
