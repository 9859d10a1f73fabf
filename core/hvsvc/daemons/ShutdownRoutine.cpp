#include "ShutdownRoutine.h"

#include "MonitoredKiller.h"
#include "ServiceCodes.h"
#include "ShutdownFlag.h"
#include "SwitchoverLauncher.h"
#include "qdberr.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace hvsvc {

namespace {
std::atomic<bool> g_begun{false};
}  // namespace

bool ShutdownRoutine::Begun() { return g_begun.load(); }

std::mutex& ShutdownRoutine::PassLock() {
    static std::mutex lock;
    return lock;
}

void ShutdownRoutine::Run() {
    pxm_err(6, kMsgPausedOrShutdown, __FILE__, __LINE__, 0, 0, "HVSVC is being shutdown");
    if (AskFlagInChild(kSwitchoverFlag)) SwitchoverLauncher::Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitMs));
    {
        std::lock_guard<std::mutex> noPass(PassLock());
        if (!g_begun.exchange(true))
            pxm_err(6, kMsgPausedOrShutdown, __FILE__, __LINE__, 0, 0,
                    "HV-init ends the monitored processes for the shutdown and restarts none of them until the "
                    "service is started again\n");
    }
    MonitoredKiller::KillMonitored();
}

}  // namespace hvsvc
