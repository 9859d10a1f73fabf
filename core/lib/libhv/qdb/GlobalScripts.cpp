// Global pre and post scripts of an action: the pre scripts run once until
// the post scripts have run (the flag "!<action>" lives between them); the
// post scripts also run on every system named by a flag
// "!<action>!<system>", through that system's recovery program.
#include "qdbkivra.h"

#include "application.h"
#include "flg.h"
#include "qdberr.h"
#include "qdbexec.h"
#include "qdbfile.h"
#include "qdbmes.h"
#include "qdbpaths.h"

#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Name of this system for log lines; an empty string when pQdb_uname is unset, so the formats
// never receive null.
const char* Local() { return pQdb_uname ? pQdb_uname : ""; }

// Runs the general script and then every application's, those that exist.
int LocalScripts(int when, const char* action, const char* argument) {
    // A nonzero when selects the post scripts and zero the pre scripts. For example, when=1 and
    // action "restore" name the files "postrestore.ksh".
    const char* label = when ? "post" : "pre";
    const std::string root = gps(kPathRoot);
    // The general script is listed first, so it runs before any application's. The number paired
    // with each path is the message id that hv_err gets if that script fails: 342 for the general
    // script, 343 for an application's.
    std::vector<std::pair<std::string, int>> paths{{root + "/subsys/actions/" + label + action + ".ksh", 342}};
    // app_list returns a null-terminated array. Each name is freed once its path is built, and
    // then the array itself is freed. A null list leaves only the general script.
    if (char** apps = app_list(nullptr)) {
        for (char** a = apps; *a; ++a) {
            paths.emplace_back(root + "/subsys/" + *a + "/actions/" + label + action + ".ksh", 343);
            qdbfreeit(*a);
        }
        qdbfreeit(apps);
    }
    // Clears any error the application listing left, so it is not taken for a script failure.
    qdberrclr();
    int rc = 0;
    for (const auto& [path, msg] : paths) {
        hv_debug(__FILE__, __LINE__, "priv_globact", "%s,priv_globact(%d,%s): do_local_act=%d path=%s", Local(), when,
                 action, 1, path.c_str());
        // A script file that does not exist is skipped and does not count as a failure.
        if (::access(path.c_str(), F_OK) != 0) continue;
        // The argument follows a single space; a null argument leaves only the trailing space.
        const std::string cmd = path + " " + (argument ? argument : "");
        hv_debug(__FILE__, __LINE__, "priv_globact", "%s,priv_globact(%d,%s): cmd=%s", Local(), when, action, cmd.c_str());
        const int status = run(cmd.c_str());
        hv_debug(__FILE__, __LINE__, "priv_globact", "%s,priv_globact(%d,%s): path %s returned %d", Local(), when, action,
                 path.c_str(), status);
        // A failing script does not stop the rest, and rc keeps the status of the last one that
        // failed. For example, statuses 0, 2, 0, 5 return 5.
        if (status != 0) {
            hv_err(__FILE__, __LINE__, 23, msg, "%s,priv_globact(%d,%s): script %s FAILED returning %d", Local(), when,
                   action, path.c_str(), status);
            rc = status;
        }
    }
    return rc;
}

// The post scripts on the systems that asked for them.
int RemoteScripts(int when, const char* action, const char* argument, const std::string& flag) {
    // For flag "!restore" the prefix is "!restore!", and a flag "!restore!nodeB" yields system
    // "nodeB". A flag that is exactly the prefix names no system and is ignored.
    const std::string prefix = flag + "!";
    std::vector<std::string> systems;
    if (char** names = flg_list(nullptr)) {
        for (char** n = names; *n; ++n) {
            if (std::strncmp(*n, prefix.c_str(), prefix.size()) == 0 && (*n)[prefix.size()] != '\0')
                systems.emplace_back(*n + prefix.size());
            qdbfreeit(*n);
        }
        qdbfreeit(names);
    }
    qdberrclr();
    int rc = 0;
    for (const std::string& sys : systems) {
        const std::string name = prefix + sys;
        // The flag is removed before the command runs, so a system's request is served once even
        // if the remote run fails. A failed removal is cleared and the run still goes ahead.
        if (flg_remove(nullptr, name.c_str()) != 0) qdberrclr();
        // Runs the recovery program on that system with -G and the action, and passes the argument
        // after "--".
        const std::string cmd =
            std::string(gps(kPathQdbRecover)) + " -G " + action + " -- " + (argument ? argument : "");
        hv_debug(__FILE__, __LINE__, "priv_globact", "%s,priv_globact(%d,%s): flag \"%s\" exists, run command \"%s\" on machine %s",
                 Local(), when, action, name.c_str(), cmd.c_str(), sys.c_str());
        hv_err(__FILE__, __LINE__, 6, 368, "%s,priv_globact(%d,%s): Running Post Global %s Scripts On Machine %s", Local(),
               when, action, action, sys.c_str());
        // Buffer for the remote output. Its first byte is zeroed so that nothing is logged if the
        // call writes nothing.
        std::unique_ptr<char[]> out(new char[kQdbMesMax]);
        out[0] = '\0';
        const int ret = rem_exec(sys.c_str(), cmd.c_str(), out.get(), nullptr);
        if (ret != 0) {
            // A return of -1 with QDB_MES is cleared and not counted as a failure; any other
            // nonzero return becomes rc, so the last failing system wins.
            if (ret == -1 && Qdb_errno == QDB_MES) {
                qdberrclr();
            } else {
                hv_err(__FILE__, __LINE__, 23, 344, "%s,priv_globact(%d,%s): cmd \"%s\" returned error \"%d\" retbuf=\"%s\"",
                       Local(), when, action, cmd.c_str(), ret, out.get());
                rc = ret;
            }
        }
        // Any output is logged between a start message and an end message. The output line is an
        // error only when ret is nonzero.
        if (out[0] != '\0') {
            hv_err(__FILE__, __LINE__, 6, 369,
                   "%s,priv_globact(%d,%s): Post Global %s Scripts Finished Exiting %d On Machine %s With Output Following:",
                   Local(), when, action, action, ret, sys.c_str());
            // The output is an error only when the scripts failed.
            hv_err(__FILE__, __LINE__, ret == 0 ? 6 : 3, 361, "%s", out.get());
            hv_err(__FILE__, __LINE__, 6, 370, "%s,priv_globact(%d,%s): Local Post Global %s Script Processing Continues...",
                   Local(), when, action, action);
        }
    }
    return rc;
}

}  // namespace

int qdbkivra::qdbglobact(int when, const char* action, const char* argument) {
    // A null action is rejected with QDB_ARGS before any flag is touched.
    if (action == nullptr) return hv_err(__FILE__, __LINE__, 23, 367, QDB_ARGS, "no global action named");
    if (std::strcmp(action, "all") == 0) {
        // "all" exists only for post scripts; pre scripts of several actions together are refused.
        if (when == 0) return hv_err(__FILE__, __LINE__, 23, 367, QDB_ARGS, "can't run all pre global stripts together");
        int rc = 0;
        // The post scripts of remove, restore and delete run in that order. Each one runs even if
        // an earlier one fails, and the result is the last nonzero status.
        for (const char* a : {"remove", "restore", "delete"}) {
            const int one = priv_globact(1, a, argument);
            if (one != 0) rc = one;
        }
        return rc;
    }
    // Post restore first runs the post remove scripts. Restore's failure is returned if there is
    // one, otherwise remove's.
    if (std::strcmp(action, "restore") == 0 && when == 1) {
        const int first = priv_globact(1, "remove", argument);
        const int second = priv_globact(1, "restore", argument);
        return second != 0 ? second : first;
    }
    return priv_globact(when, action, argument);
}

int qdbkivra::priv_globact(int when, const char* action, const char* argument) {
    hv_debug(__FILE__, __LINE__, "priv_globact", "%s,priv_globact(%d,%s,%s): ENTER arg=%s", Local(), when, action,
             argument ? argument : "", argument ? argument : "");
    // The flag "!<action>" exists between the pre run and the post run; it is the prefix of the
    // per-system flags.
    const std::string flag = std::string("!") + action;
    int rc = 0;
    if (when == 0) {
        // A zero from flg_test means the flag exists: the pre scripts have already run since the
        // last post run, so they are skipped and 0 is returned.
        if (flg_test(nullptr, flag.c_str(), 0) == 0) {
            hv_debug(__FILE__, __LINE__, "priv_globact", "%s,priv_globact(%d,%s): LEAVE already run", Local(), when, action);
            return 0;
        }
        // The flag is created before the scripts run, so failed pre scripts still count as run. An
        // "already exists" failure is cleared.
        if (flg_create(nullptr, flag.c_str()) != 0 && Qdb_errno == QDB_EXIST) qdberrclr();
        rc = LocalScripts(when, action, argument);
    } else {
        if (flg_test(nullptr, flag.c_str(), 0) == 0) {
            // Local post scripts run only when this call removed the flag. If the flag was already
            // gone (QDB_NOEXIST), the local scripts are skipped; any other removal error returns
            // -1 before the remote scripts run.
            if (flg_remove(nullptr, flag.c_str()) != 0) {
                if (Qdb_errno != QDB_NOEXIST) return -1;
                qdberrclr();
            } else {
                rc = LocalScripts(when, action, argument);
            }
        }
        // Remote post scripts run whether or not local ones did, and a remote failure replaces the
        // local rc.
        const int remote = RemoteScripts(when, action, argument, flag);
        if (remote != 0) rc = remote;
    }
    hv_debug(__FILE__, __LINE__, "priv_globact", "%s,priv_globact(%d,%s): LEAVE ret=%d", Local(), when, action, rc);
    return rc;
}

// C entry point that forwards to the class method.
extern "C" int qdbglobact(int when, const char* action, const char* argument) {
    return qdbkivra::qdbglobact(when, action, argument);
}
