// qdb: a minimal stand-in for the database daemon. It runs the database
// start-up as the daemon (creates the lock, the daemon-available event and
// the segment, loads the tables, signals the event, waits for the manager),
// then serves its "configuration" mailbox until SIGTERM, SIGINT or a
// shut-down request, keeping the database alive.
#include "CachedDb.h"
#include "ActionWorkers.h"
#include "ConfigRequestServer.h"
#include "HelpOption.h"
#include "Holders.h"
#include "ProxyPostOffice.h"
#include "QdbLock.h"
#include "QdbSegmentName.h"
#include "QdbStartup.h"
#include "RecoveryOwner.h"
#include "RunningAction.h"
#include "ServiceHold.h"
#include "StalledHolders.h"
#include "StopSignalThread.h"
#include "qdberr.h"
#include "qdbpaths.h"
#include "platform/ActionSession.h"
#include "network.h"
#include "systems.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The usage gives the bound of a stop in a script and the wait for a claim.
static_assert(cfgstore::kActionTermMs == 10000 && cfgstore::kActionKillMs == 5000);
static_assert(cfgstore::kUnclaimedLossMs == 60000);

// How long a cache request waits for this database's lock before it is
// answered "busy".
constexpr unsigned kCacheLockWaitMs = 500;
// How often the recoveries of lost systems are looked at for an owner that
// has ended.
constexpr int kRecoveryCheckMs = 2000;

// Every 2 s, on a thread of its own, the losses whose recovery process
// ended unfinished, or that nobody claimed in time, are run again, the
// actions recorded beside holds that have ended are forgotten, and a
// holder stopped past its time-out is reported. Ended
// (and joined) before the daemon lets its database go.
class LossCheck {
public:
    LossCheck() : thread_([this] { Run(); }) {}
    ~LossCheck() { End(); }
    LossCheck(const LossCheck&) = delete;
    LossCheck& operator=(const LossCheck&) = delete;

    void End() {
        {
            std::lock_guard<std::mutex> g(mutex_);
            ending_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> g(mutex_);
        while (!ending_ && !cfgstore::StopRequested()) {
            if (wake_.wait_for(g, std::chrono::milliseconds(kRecoveryCheckMs), [this] { return ending_; })) break;
            g.unlock();
            network::rerun_abandoned_recoveries();
            cfgstore::ForgetEndedActions();
            cfgstore::ReportStalledHolders();
            portlib::platform::ReapAdoptedChildren();
            g.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool ending_ = false;
    std::thread thread_;
};

// The cache server's receive ends when its mailbox goes (or with the
// manager's connection); then the thread is joined.
void EndCacheServer(ProxyPostOffice& proxy, std::thread& server) {
    proxy.RemoveMailBox(cfgstore::kCacheServerMailbox);
    if (server.joinable()) server.join();
}

const char* const kUsage =
    "usage: qdb [-h]\n"
    "\n"
    "A minimal stand-in for the database daemon: it creates the database\n"
    "(segment \"HVNT-shm\", lock \"HVNT-sem\", event \"HVNTQDB\"), loads the\n"
    "tables from their files, tells the other processes that the database is\n"
    "available and waits for the communication manager; then it serves the\n"
    "mailbox \"configuration\" until SIGTERM, SIGINT, SIGHUP or a shut-down\n"
    "request (a signal stops it once its own change in progress has ended,\n"
    "also while it starts; another process's change is waited for at most\n"
    "5 s, then it stops without the lock and says so in the event log):\n"
    "remote execution, writing the tables, file copies, process tests and\n"
    "shut-down ('@' 'a' 'b' 'f' 'h' 'i'); the path table's create, write and\n"
    "remove ('B' 'a' 'b' 'c'); create, remove and write requests of the\n"
    "applications, resource types and instances ('C' 'D' 'E', with the\n"
    "instances' field changes and COMMON state copies); cache updates ('j') of\n"
    "the systems, paths, flags, applications, types and instances are applied\n"
    "to their copies and not answered; any other request is answered with error\n"
    "5. On its own thread it serves the mailbox\n"
    "\"cacheServer\": the nine tables of this database for another system's\n"
    "copy, each reply naming its part so that the loader files them in any\n"
    "order, or error 11 when the database stays locked for 0.5 s; each cache\n"
    "request is logged on standard output with its requester and outcome.\n"
    "Every 2 s it runs the comm_down event again, once, for a lost system\n"
    "whose recovery process ended without ending the recovery (killed or\n"
    "stopped), or whose loss no recovery process claimed within 60 s (its\n"
    "event failed to start one). A stop during a restore script of its\n"
    "start-up pass stops the script's process group (SIGTERM, SIGKILL after\n"
    "10 s, given 5 s more) and sets that resource OSF.\n"
    "\n"
    "Environment:\n"
    "  HV_SYSTEM_DIR  the system directory (default /var/lib/holdervane)\n"
    "  TEST_ROOT      the root directory (else the registry's General\\RootDir);\n"
    "                 the tunables are read from etc/Holdervane below it\n"
    "  TEST_UNAME     this system's node name (default: uname)\n"
    "\n"
    "Exit status:\n"
    "  0  stopped by SIGTERM, SIGINT, SIGHUP or a shut-down request\n"
    "  1  bad command line\n"
    "  3  the manager's connection was lost (it ends once the cluster service\n"
    "     holds the database segment, waiting at most 30 s for a service that\n"
    "     was killed and is being started again), or the stop signals cannot be\n"
    "     taken\n"
    "  12 a table file is no regular file (a directory, a FIFO, a device)\n"
    "  13 a table file is too large (500,000 bytes or more; the line it\n"
    "     reaches that size in is named)\n"
    "  14 a table file cannot be opened or read\n"
    "  other  the start-up failed (the database's result code; the reason,\n"
    "         with the file, is on standard error and in the event log)\n";

}  // namespace

int main(int argc, char** argv) {
    if (int rc = portlib::NoArgumentsOrUsage(argc, argv, "qdb", kUsage); rc >= 0) return rc;
    // Taken on their own thread from the start: a stop while the start-up
    // waits (for the lock, for the manager) ends the daemon there; one
    // during the load waits for the change in progress.
    if (const int rc = cfgstore::StopSignalThread::Start("qdb", 0); rc != 0) {
        std::fprintf(stderr, "qdb: cannot take the stop signals: %s\n", std::strerror(rc));
        return 3;
    }

    pQdb_arg0 = argv[0];
    set_errinfo("qdb", "QDB", 0, nullptr);
    setAppId(1);
    // A fresh database gives every resource instance its start-up state:
    // after the mailboxes are served, since the other systems' passes read
    // this database meanwhile.
    pQdb_doinit = 1;
    qdbDeferStartupPass();
    qdbinit();
    std::printf("qdb: database available\n");
    std::fflush(stdout);

    ProxyPostOffice proxy;
    const char* mailbox = gps(kPathDaemonMailbox);
    if (proxy.CreateMailBox(mailbox) != Message::OKAY)
        std::fprintf(stderr, "qdb: mailbox \"%s\" exists already; serving it\n", mailbox);
    // Made before "serving" is said: a request sent to a mailbox that is
    // not there yet is lost, and its sender would wait for the answer.
    proxy.CreateMailBox(cfgstore::kCacheServerMailbox);
    sys_mbxInit(proxy);

    // The cache requests of other systems on their own thread and
    // connection: a load of this database never waits behind a request of
    // "configuration", and a busy lock is answered with code 11.
    std::thread cacheServer([] {
        ProxyPostOffice cacheProxy;
        for (;;) {
            MessagePtr request = cacheProxy.RcvFromMbox(cfgstore::kCacheServerMailbox, 1);
            if (!request.Ok() || request->GetLastErr() != Message::OKAY) return;
            const int rc = cfgstore::ServeCacheRequest(request, kCacheLockWaitMs);
            // The requester's name as it came, cut and made printable.
            std::string from(request->GetReplyToSys().StrVal());
            if (from.size() > 32) from.resize(32);
            for (char& c : from)
                if (c < 33 || c > 126) c = '.';
            std::printf("qdb: cache request from %s %s\n", from.c_str(),
                        rc == 0 ? "served" : rc == QDB_RETRY ? "answered busy" : "refused");
            std::fflush(stdout);
        }
    });
    std::printf("qdb: serving \"%s\"\n", mailbox);
    std::fflush(stdout);

    // A loss whose recovery process ended unfinished (killed, stopped), or
    // that no recovery process claimed in time, is run again at once, not
    // at the manager's next start; a holder stopped past its time-out is
    // reported.
    LossCheck lossCheck;

    UseActionWorkers();
    std::thread startupPass([] {
        RunActionsInlineOnThisThread();
        if (qdbStartupPass()) {
            std::printf("qdb: start-up states given\n");
            std::fflush(stdout);
        }
    });
    ConfigRequestServer server;
    for (;;) {
        MessagePtr request = proxy.RcvFromMbox(mailbox, 1);
        if (!request.Ok() || request->GetLastErr() != Message::OKAY) {
            std::fprintf(stderr, "qdb: receive on \"%s\" failed (%d): the manager is gone\n", mailbox,
                         request.Ok() ? static_cast<int>(request->GetLastErr()) : -1);
            startupPass.join();
            lossCheck.End();
            EndCacheServer(proxy, cacheServer);
            // The database outlives this daemon only where the service holds
            // its segment: a service killed a moment before the manager is
            // waited for while systemd starts it again.
            const char* base = gps(kPathObjectBase);
            if (!cfgstore::AwaitServiceHold(qdbSegmentName(base), qdbLockName(base), cfgstore::kServiceHoldWaitMs,
                                            [] { return cfgstore::StopRequested(); }))
                std::fprintf(stderr, "qdb: no service holds the database segment: it ends with this daemon\n");
            qdbcleanup();
            return 3;
        }
        if (server.Serve(request) == ConfigRequestServer::Stop || cfgstore::StopRequested()) break;
    }
    startupPass.join();
    lossCheck.End();
    EndCacheServer(proxy, cacheServer);
    proxy.RemoveMailBox(mailbox);
    qdbcleanup();
    return 0;
}
