#include "ServiceFrame.h"

#include "BootExecuteList.h"
#include "DetachedProcess.h"
#include "HvinitThread.h"
#include "InstallPaths.h"
#include "PreserveServer.h"
#include "ServiceCodes.h"
#include "ServiceControlClient.h"
#include "QdbSegmentName.h"
#include "ShutdownRoutine.h"
#include "SystemdUnit.h"
#include "VolumeServer.h"
#include "qdberr.h"
#include "qdbpaths.h"

#include "platform/ProcessIdentity.h"
#include "platform/ShutdownOrder.h"
#include "platform/Win32Error.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace hvsvc {

namespace {

constexpr int kOpThread = 0;
constexpr int kVolumeThread = 1;
constexpr int kHvinitThread = 2;
constexpr int HV_ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr int HV_ERROR_PATH_NOT_FOUND = 3;
constexpr std::uint32_t HV_ERROR_PROCESS_ABORTED = 1067;

// Started by systemd as a notify service: it names the socket for our states.
bool UnderSystemd() {
    const char* socket = std::getenv("NOTIFY_SOCKET");
    return socket != nullptr && *socket != '\0';
}

// 0 when the registry's RootDir names an installed tree (a directory with
// the programs' bin/); else the Win32 error, reported.
int CheckInstallation() {
    std::string root;
    if (InstallPaths::RootDir(&root) != 0) {
        pxm_err(3, kMsgNoRootDir, __FILE__, __LINE__, 0, 0,
                "The Holdervane directory is not set (registry General\\RootDir): HVSVC does not start.\n");
        return HV_ERROR_PATH_NOT_FOUND;
    }
    struct stat st {};
    if (::stat((root + "/bin").c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        pxm_err(3, kMsgNoRootDir, __FILE__, __LINE__, 0, 0,
                "The Holdervane directory %s (registry General\\RootDir) holds no installation, no %s/bin: HVSVC "
                "does not start.\n",
                root.c_str(), root.c_str());
        return HV_ERROR_PATH_NOT_FOUND;
    }
    return 0;
}

}  // namespace

ServiceFrame::~ServiceFrame() {
    gate_.Stop();
    JoinWorkers();
    control_.Close();
}

void ServiceFrame::StopRoutine() {
    pxm_err(6, kMsgStopping, __FILE__, __LINE__, 0, 0, "HVSVC is being stopped");
    running_ = false;
    {
        std::lock_guard<std::mutex> hold(stopMutex_);
        stopSignalled_ = true;
        stopRoutineRan_ = true;
    }
    stopEvent_.notify_all();
}

std::uint32_t ServiceFrame::Control(std::uint32_t control) {
    const std::uint32_t state = status_.State();
    switch (control) {
    case kControlStop:
        if (state == kStateStopPending || state == kStateStopped) return state;
        BootExecuteList::Rebuild();
        status_.Report(kStateStopPending, 0, 0, 1, 5000);
        StopRoutine();
        return kStateStopPending;
    case kControlPause:
    case kControlContinue: {
        const bool pause = control == kControlPause;
        if (!running_ || paused_ == pause) return state;
        BootExecuteList::Rebuild();
        status_.Report(pause ? kStatePausePending : kStateContinuePending, 0, 0, 1, 1000);
        if (pause)
            pxm_err(6, kMsgPausedOrShutdown, __FILE__, __LINE__, 0, 0, "HVSVC is being paused");
        else
            pxm_err(6, kMsgResumed, __FILE__, __LINE__, 0, 0, "HVSVC is being resumed");
        paused_ = pause;
        if (pause) gate_.Pause(); else gate_.Resume();
        const std::uint32_t next = pause ? kStatePaused : kStateRunning;
        status_.Report(next, 0, 0, 0, 0);
        return next;
    }
    case kControlShutdown:
        BootExecuteList::Rebuild();
        ShutdownRoutine::Run();
        return status_.State();
    case kControlInterrogate:
    default: return state;
    }
}

int ServiceFrame::StartWorkers() {
    pxm_err(6, kMsgInitialized, __FILE__, __LINE__, 0, 0, "HVSVC is being initialized");
    bool started[3] = {false, false, false};
    auto start = [&](int index, auto body) {
        try {
            workers_[index] = std::thread(std::move(body));
            started[index] = true;
        } catch (const std::system_error&) {
        }
    };
    // The database daemon outlives a restart of the service, which adopts it:
    // its segment is held again before any worker runs (the process monitor
    // ends a daemon whose program was replaced), or the next loss of the
    // daemon's group (a killed manager host, an upgrade) would cost the
    // database. So is the segment's lock, held as at the daemon's first
    // start: else it would end with its users, and with it the word that
    // one of them died holding it, half-way through a change of the segment.
    const char* base = gps(kPathObjectBase);
    auto preserve = std::make_unique<PreserveServer>(gate_, 5000, std::vector<std::string>{qdbSegmentName(base)},
                                                     std::vector<std::string>{qdbLockName(base)});
    start(kOpThread, [server = std::move(preserve)] { server->Run(); });
    start(kVolumeThread, [this] { VolumeServer(gate_).Run(); });
    start(kHvinitThread, [this] { HvinitThread(gate_).Run(); });
    const char* failed = !started[kVolumeThread] ? "Hvsvc is unable to start Volume thread"
                         : !started[kOpThread]   ? "Hvsvc is unable to start Object Persistence thread"
                         : !started[kHvinitThread] ? "Hvsvc is unable to start Hvinit thread"
                                                   : nullptr;
    if (failed == nullptr) return 0;
    pxm_err(3, kMsgInitialized, __FILE__, __LINE__, 0, 0, "%s", failed);
    return HV_ERROR_NOT_ENOUGH_MEMORY;
}

void ServiceFrame::JoinWorkers() {
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
}

void ServiceFrame::StartStopProgram() {
    const std::string bin = InstallPaths::ProgramDir();
    if (bin.empty()) {
        pxm_err(3, kMsgNoRootDir, __FILE__, __LINE__, 0, 0,
                "Error %u on RegOpenKeyEx for SOFTWARE\\Vexa\\Holdervane\\General key\n", 2u);
        return;
    }
    DetachedSpec spec;
    spec.argv = {bin + "hvstop.exe"};
    spec.workDir = bin;
    // The stop program acts on this instance only, never on a service
    // started after it (a restart): it is told which process it stops.
    portlib::platform::ProcessIdentity self;
    if (const int rc = portlib::platform::ProcessIdentity::Self(&self); rc != 0) {
        // Told no instance, it would stop whichever service runs then.
        pxm_err(3, kMsgCreateProcessFailed, __FILE__, __LINE__, 0, 0,
                "hvstop.exe is not started: this process's identity cannot be read (error %d)", rc);
        return;
    }
    const std::string instance = std::to_string(self.pid) + ":" + std::to_string(self.startTicks);
    spec.env.emplace_back("HVSVC_INSTANCE", instance.c_str());
    const int err = DetachedProcess::Start(spec);
    if (err != 0)
        pxm_err(3, kMsgCreateProcessFailed, __FILE__, __LINE__, 0, 0, "Create Process returned %u\nCommandline %s",
                static_cast<unsigned>(err), DetachedProcess::CommandLine(spec).c_str());
}

int ServiceFrame::RunService() {
    // Without an installation the monitor could start nothing: the start
    // fails where systemd and hvsvcctl see it.
    if (const int missing = CheckInstallation(); missing != 0) {
        status_.Report(kStateStopped, static_cast<std::uint32_t>(missing), 0, 0, 0);
        return 1;
    }
    // The control pipe stands for the dispatcher: without it nobody could
    // stop the service, so it does not start.
    const int opened = control_.Open();
    if (opened != 0) {
        // Held by a running service (one started beside systemd, say): its
        // pid comes with the connection.
        pid_t holder = 0;
        if (opened == portlib::platform::HV_ERROR_PIPE_BUSY)
            (void)ServiceControlClient::Send(kControlInterrogate, nullptr, &holder, 1000, 0);
        // Under an enabled unit a stop by hvsvcctl makes systemd start the
        // service again: the advice names what works there.
        const std::string systemctl = holder > 0 ? SystemdUnit::Systemctl() : std::string();
        if (holder > 0 && !systemctl.empty() && SystemdUnit::Enabled(systemctl))
            pxm_err(3, kMsgDispatcherFailed, __FILE__, __LINE__, 0, 0,
                    "In StartServiceCtrlDispatcher, error 0x%x: the control pipe is held by the service of pid %d, "
                    "which runs under the systemd unit hvsvc; use systemctl stop hvsvc, or systemctl restart hvsvc",
                    static_cast<unsigned>(opened), static_cast<int>(holder));
        else if (holder > 0)
            pxm_err(3, kMsgDispatcherFailed, __FILE__, __LINE__, 0, 0,
                    "In StartServiceCtrlDispatcher, error 0x%x: the control pipe is held by the service of pid %d, "
                    "which runs; stop it first (hvsvcctl stop)",
                    static_cast<unsigned>(opened), static_cast<int>(holder));
        else
            pxm_err(3, kMsgDispatcherFailed, __FILE__, __LINE__, 0, 0, "In StartServiceCtrlDispatcher, error 0x%x",
                    static_cast<unsigned>(opened));
        return 1;
    }
    status_.Report(kStateStartPending, 0, 0, 1, 5000);
    control_.Start([this](std::uint32_t control, bool bySignal) {
        if (control == kControlStop && bySignal) stopBySignal_ = true;
        return Control(control);
    });
    status_.Report(kStateStartPending, 0, 0, 2, 1000);
    status_.Report(kStateStartPending, 0, 0, 3, 5000);

    int error = StartWorkers();
    if (error == 0) {
        // Told of a system shutdown before the ordinary processes.
        (void)portlib::platform::ShutdownOrder::SetParameters(portlib::platform::ShutdownOrder::kMaxLevel, 0);
        {
            std::lock_guard<std::mutex> hold(stopMutex_);
            if (!stopSignalled_) running_ = true;
        }
        if (running_) status_.Report(kStateRunning, 0, 0, 0, 0);
        std::unique_lock<std::mutex> hold(stopMutex_);
        stopEvent_.wait(hold, [this] { return stopSignalled_; });
        const bool stopped = stopRoutineRan_;
        hold.unlock();
        if (stopped) StartStopProgram();
    }

    gate_.Stop();
    JoinWorkers();
    control_.Close();
    // systemd stops its service with a signal (after the unit's ExecStop); a
    // stop through the control pipe is one that systemd did not ask for (a
    // stray stop during a restart, hvsvcctl stop): the service then ends with
    // an error, so that systemd sees it and starts it again.
    bool unasked = false;
    if (error == 0 && UnderSystemd() && !stopBySignal_) {
        unasked = true;
        pxm_err(3, kMsgTerminated, __FILE__, __LINE__, 0, 0,
                "HVSVC was stopped through its control pipe, not by systemd: it ends with an error so that systemd "
                "starts it again (stop it with systemctl stop)\n");
    }
    status_.Report(kStateStopped, unasked ? HV_ERROR_PROCESS_ABORTED : static_cast<std::uint32_t>(error), 0, 0, 0);
    pxm_err(error == 0 ? 6 : 3, kMsgTerminated, __FILE__, __LINE__, 0, 0, "HVSVC is terminated, error 0x%x",
            static_cast<unsigned>(error));
    return error == 0 && !unasked ? 0 : 1;
}

void ServiceFrame::RunConsole() {
    if (StartWorkers() != 0) ::_exit(1);
    for (;;) ::sleep(300);
}

}  // namespace hvsvc
