// qdbrecover: the recovery program under <root>/bin. The database starts it
// for post global scripts on another system (-G), the daemon stand-in for
// the recovery requests of other systems (-T, -X), sendevent when a system
// is lost (-M, one owner per loss); -E runs the whole local handling of one failure event.
#include "flg.h"
#include "hvresource.h"
#include "qdberr.h"
#include "qdbkivra.h"
#include "qdbpaths.h"
#include "qdbrecover.h"
#include "QdbStartup.h"
#include "RequesterWaits.h"
#include "RunningAction.h"
#include "StopSignalThread.h"
#include "systems.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The usage gives the bound of a stop in a script.
static_assert(cfgstore::kActionTermMs == 10000 && cfgstore::kActionKillMs == 5000 &&
              cfgstore::kStopPartnerReplyMs == 5000);

const char* const kUsage =
    "usage: qdbrecover -G <action> -- [argument...]\n"
    "       qdbrecover -M <system>\n"
    "       qdbrecover -E <class> <event> <identifier> [argument...]\n"
    "       qdbrecover -T <list> | -X <list> [<system> <mailbox>]\n"
    "       qdbrecover -A restore|remove <tag> [arguments]\n"
    "\n"
    "  -G  runs this system's post global scripts of action (\"restore\" also\n"
    "      runs the post \"remove\" scripts first) with the arguments\n"
    "  -M  system has failed: restores the shared resources that ran there;\n"
    "      one process recovers a loss (the system set DEAD by a path's\n"
    "      failure or by hand): nothing is done while another one runs it\n"
    "      or its script, or once the loss is marked recovered (only when\n"
    "      everything it had to restore is in service: after a failure the\n"
    "      loss stays open, and asking again restores what is left)\n"
    "  -E  posts the failure event against the instance with identifier and\n"
    "      recovers it: its recovery scripts farthest first, else the transfer\n"
    "      of its shared resources to the systems that share them\n"
    "  -T  transfer request of another system: list is \"<system>\\x01<tag>...\";\n"
    "      brings the listed secondary shared resources into service\n"
    "  -X  remote remove request: takes the listed shared resources out\n"
    "      (-T, -X: with the request's reply mailbox named, nothing is done\n"
    "      unless its sender says it still waits for the answer)\n"
    "  -A  the restore or remove action of tag's hierarchy (the daemon starts it\n"
    "      for a COMMON state copy)\n"
    "\n"
    "A stop (SIGTERM, SIGHUP, SIGINT) during a script stops the script's process\n"
    "group (SIGTERM, SIGKILL after 10 s, given 5 s more), sets the resource it\n"
    "acts on OSF (a restore, remove or recovery script; a script of no resource,\n"
    "such as a global script, is named in the event log and no state changes),\n"
    "clears the reservations and gives the recovery up to be run again. A\n"
    "COMMON partner of that resource is told after the database lock is let\n"
    "go, its answer waited for at most 5 s.\n"
    "\n"
    "Environment: TEST_ROOT (root directory), TEST_UNAME (node name).\n"
    "Exit status: 0 done; 1 failed (the reason is on standard error); 2 bad\n"
    "command line; 3 -M names no system of this database (names match exactly,\n"
    "case too).\n";

std::string Joined(int from, int argc, char** argv) {
    std::string out;
    for (int i = from; i < argc; ++i) out.append(out.empty() ? "" : " ").append(argv[i]);
    return out;
}

constexpr int kNoSuchSystem = 3;

int Usage(const char* why) {
    std::fprintf(stderr, "qdbrecover: %s\n\n%s", why, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage("an option is needed");
    if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A recovery has threads (its reply deadlines): a stop signal ends it
    // only between changes. A script it runs meanwhile is stopped first and
    // its outcome recorded (StopSignalThread.h).
    if (const int rc = cfgstore::StopSignalThread::Start("qdbrecover", cfgstore::StopSignalThread::kEndBySignal);
        rc != 0) {
        std::fprintf(stderr, "qdbrecover: cannot take the stop signals: %s\n", std::strerror(rc));
        return 1;
    }
    pQdb_arg0 = argv[0];
    set_errinfo("qdbrecover", "QDB", 0, nullptr);
    setAppId(0);
    const std::string opt = argv[1];
    int rc = 0;
    if (opt == "-G") {
        if (argc < 3) return Usage("-G needs an action");
        int from = 3;
        if (from < argc && std::strcmp(argv[from], "--") == 0) ++from;
        const std::string args = Joined(from, argc, argv);
        qdbinit();
        // The post scripts here are due: they run once.
        const std::string flag = std::string("!") + argv[2];
        if (flg_create(nullptr, flag.c_str()) != 0) qdberrclr();
        rc = qdbglobact(1, argv[2], args.c_str());
    } else if (opt == "-M" && argc == 3) {
        qdbinit();
        if (systems::findsys(argv[2], nullptr) == nullptr) {
            qdberrclr();
            std::fprintf(stderr, "qdbrecover: -M %s: no such system in this database (names match exactly)\n", argv[2]);
            return kNoSuchSystem;
        }
        rc = qdbrecover::local_mach_restore(argv[2]);
    } else if (opt == "-E" && argc >= 5) {
        qdbinit();
        const std::string args = Joined(5, argc, argv);
        if (post_event(argv[4], argv[2], argv[3], -1) < 0) qdberrcheck();
        rc = qdbrecover::local_start_recovery(argv[2], argv[3], argv[4], args.c_str());
    } else if ((opt == "-T" || opt == "-X") && (argc == 3 || argc == 5)) {
        qdbinit();
        std::string why;
        if (argc == 5 && !cfgstore::RequesterStillWaits(argv[3], argv[4], &why)) {
            // Said in the event log: the sender has reported its own failure.
            std::string list = argv[2];
            for (char& c : list)
                if (static_cast<unsigned char>(c) < 32) c = '|';
            hv_err(__FILE__, __LINE__, 9, 0, "%s request \"%s\" not run: %s\n", opt == "-T" ? "transfer" : "remote remove",
                   list.c_str(), why.c_str());
            rc = -1;
        } else if (opt == "-T") {
            rc = qdbrecover::remote_transfer(argv[2]);
        } else {
            // Asked again once its reservation is held: that may have waited
            // for a holder here longer than the sender waits.
            const auto stillWanted = [&] {
                if (argc != 5 || cfgstore::RequesterStillWaits(argv[3], argv[4], &why)) return true;
                hv_err(__FILE__, __LINE__, 9, 0, "remote remove request not carried on: %s\n", why.c_str());
                return false;
            };
            rc = qdbrecover::remote_remove(argv[2], stillWanted);
        }
    } else if (opt == "-A" && (argc == 4 || argc == 5) &&
               (std::strcmp(argv[2], "restore") == 0 || std::strcmp(argv[2], "remove") == 0)) {
        qdbinit();
        rc = qdbkivra::qdbperfaction(nullptr, nullptr, argv[3], argv[2], const_cast<char*>(argc == 5 ? argv[4] : ""),
                                     KIVRA_ALL, 0, 0);
    } else {
        return Usage("unknown option or wrong number of arguments");
    }
    qdberrcheck();
    std::printf("qdbrecover %s: result %d\n", opt.c_str(), rc);
    std::fflush(stdout);
    return rc == 0 ? 0 : 1;
}
