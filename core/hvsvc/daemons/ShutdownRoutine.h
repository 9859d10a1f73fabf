// What the service does when the system shuts down: the switchover script
// when the local flag "shutdown_switchover" is set, 5 seconds for it to
// begin, then the monitored processes are killed. The reported state does
// not change: the system ends the service afterwards. From the kills on the
// HV-init monitor restarts nothing: those ends are meant (also when an
// administrator runs "hvsvcctl shutdown" by hand).
#pragma once

#include <mutex>

namespace hvsvc {

class ShutdownRoutine {
public:
    static constexpr int kWaitMs = 5000;
    static void Run();

    // True once the routine has begun to end the monitored processes.
    static bool Begun();
    // Held by the monitor for a pass, and by the routine while it marks
    // itself begun: no pass is under way when the kills start.
    static std::mutex& PassLock();
};

}  // namespace hvsvc
