// qdbperfaction and its C entries: the restore and remove actions with their
// reservations, the "!fsaudit_abort" flag and the global scripts; delete and
// any other action by their scripts alone.
#include "qdbkivra.h"

#include "AutoQdbLock.h"
#include "DbMgr.h"
#include "QdbStartup.h"
#include "RunningAction.h"
#include "ShellWords.h"
#include "flg.h"
#include "hvresource.h"
#include "qdberr.h"
#include "qdbmes.h"
#include "qdbpaths.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Turns a null string into an empty one, so a missing tag, action or argument string can still be
// concatenated or printed.
const char* Text(const char* s) { return s ? s : ""; }

// Creates "!fsaudit_abort"; true when this call made it.
bool RaiseAbortFlag() {
    if (flg_create(nullptr, "!fsaudit_abort") == 0) return true;
    // If the flag already exists, the QDB_EXIST error is cleared so it does not stay pending, and
    // the call reports that it did not make the flag. Any other failure leaves its error set.
    if (Qdb_errno == QDB_EXIST) qdberrclr();
    return false;
}

// Runs in a fixed order: raise the flag, run the opening global script, reserve, run the action,
// clear reservations, run the closing global script, then drop the flag. Any failing step sets rc
// to -1, but the later cleanup steps still run.
int RestoreOrRemove(char* comsys, char* comtag, const char* tag, bool restore, char* argstring, kivraop_e op,
                    int reserved, int globals) {
    const char* action = restore ? "restore" : "remove";
    const bool made = RaiseAbortFlag();
    // The opening global script's result is not checked; only the closing one can turn rc to -1.
    if (globals) qdbkivra::qdbglobact(0, action, nullptr);
    int rc = 0;
    // A caller that already holds the reservation passes reserved. If this call cannot reserve,
    // the action is skipped and no reservation is cleared.
    if (!reserved && hvresource::reserve_resources(tag, restore ? 'S' : 'M') != 0) {
        rc = -1;
    } else {
        // Only restore gets op; remove always works through the resource's parents itself.
        rc = restore ? qdbkivra::restore(tag, comsys, comtag, Text(argstring), op, reserved)
                     : qdbkivra::remove(tag, comsys, comtag, Text(argstring), reserved);
        // Clears every reservation held under this process id, not only the one taken just above.
        if (!reserved && hvresource::clear_reservations(static_cast<long>(::getpid())) != 0) rc = -1;
    }
    // The closing global script runs even when the reservation or the action failed.
    if (globals && qdbkivra::qdbglobact(1, action, nullptr) != 0) rc = -1;
    if (made) flg_remove(nullptr, "!fsaudit_abort");
    return rc;
}

// Delete and any other action: the script with the argument string
// appended directly. Its failure is stored for the thread, not returned.
int ScriptAction(const char* tag, const char* action, const char* argstring, int globals, bool* early) {
    // Only "delete" gets global scripts, the other-system option and an early return when it has
    // no script; every other name just runs its script if one exists.
    const bool isDelete = std::strcmp(action, "delete") == 0;
    int rc = 0;
    if (isDelete && globals && qdbkivra::qdbglobact(0, "delete", nullptr) != 0) rc = -1;
    std::string path;
    int has = 0;
    bool found = false;
    {
        // The lock is held only to find the resource and its script path; the script itself runs
        // after the lock has gone out of scope.
        AUTO_QDB_LOCK(lk);
        lk.getDbMgr(nullptr, -1, 1000, 0);
        hvresource* r = hvresource::findins(1, const_cast<char*>(tag), nullptr, nullptr);
        if (r != nullptr) {
            found = true;
            has = qdbkivra::exists(r, action, &path);
        }
    }
    // An unknown resource returns -1, but a delete still runs its closing global script.
    if (!found) rc = -1;
    // Without a delete script the call ends here: no post scripts, no sync.
    if (found && !has && isDelete) {
        *early = true;
        return 0;
    }
    if (found && has) {
        // The argument string is appended with no separator. From perform_action it already starts
        // with a space, so "/r/actions/delete.ksh" plus ` "a"` gives `/r/actions/delete.ksh "a"`.
        std::string command = path + argstring;
        // With withPrimary and quoted both false, only find_other_system is asked, and a plain
        // name is appended bare.
        if (isDelete) command += qdbkivra::other_system_option(action, path, tag, argstring, false, false);
        // kActionTextMax counts the terminator, so the longest command that runs has
        // kActionTextMax - 1 characters. A longer one is reported and not run.
        if (command.size() >= kActionTextMax) {
            hv_err(__FILE__, __LINE__, 23, isDelete ? 345 : 346, QDB_ARGS,
                   "action \"%s\" on resource \"%s\": command of %zu characters exceeds %zu", action, tag,
                   command.size(), kActionTextMax - 1);
        } else {
            hv_debug(__FILE__, __LINE__, isDelete ? "delete" : "perfaction", isDelete ? "delete: b=%s" : "perfaction: b=%s",
                     command.c_str());
            // serving lasts until the end of this block, so it covers the whole run of the script.
            const cfgstore::ActionOn serving(tag, action);
            if (cfgstore::RunShellCommand(command) != 0)
                hv_err(__FILE__, __LINE__, 23, isDelete ? 345 : 346, "action \"%s\" has failed on resource \"%s\"",
                       action, tag);
        }
    }
    // Runs even when the resource was not found or its script failed.
    if (isDelete && globals && qdbkivra::qdbglobact(1, "delete", nullptr) != 0) rc = -1;
    return rc;
}

}  // namespace

int qdbkivra::qdbperfaction(char* comsys, char* comtag, const char* tag, const char* action, char* argstring,
                            kivraop_e op, int reserved, int globals) {
    qdbpinit();
    if (tag == nullptr || *tag == '\0' || action == nullptr || *action == '\0')
        return hv_err(__FILE__, __LINE__, 23, 365, QDB_ARGS, "an action needs a resource tag and an action name");
    int rc = 0;
    bool early = false;
    if (std::strcmp(action, "restore") == 0 || std::strcmp(action, "remove") == 0)
        rc = RestoreOrRemove(comsys, comtag, tag, action[2] == 's', argstring, op, reserved, globals);
    else
        rc = ScriptAction(tag, action, Text(argstring), globals, &early);
    // A delete with no script skips qdbsync and always returns 0.
    if (early) return 0;
    // A failed sync is handed to qdberrcheck and does not change rc.
    if (qdbsync(nullptr) != 0) qdberrcheck();
    return rc;
}

int qdbkivra::exists(const hvresource* r, const char* action, std::string* path) {
    const std::string root = gps(kPathRoot), suffix = ".ksh";
    *path = root + "/subsys/" + r->app() + "/resources/" + r->typ() + "/actions/" + action + suffix;
    // F_OK tests only that the file exists, not that it can be run.
    int found = ::access(path->c_str(), F_OK) == 0 ? 1 : 0;
    // Search order: the resource type's own script first, then the subsystem-wide one. If neither
    // exists, path is left at the subsystem-wide candidate and 0 is returned.
    if (!found) {
        *path = root + "/subsys/" + r->app() + "/actions/" + action + suffix;
        found = ::access(path->c_str(), F_OK) == 0 ? 1 : 0;
    }
    hv_debug(__FILE__, __LINE__, "exists", "exists LEAVE: b=%s", path->c_str());
    return found;
}

std::string qdbkivra::other_system_option(const char* action, const std::string& path, const char* tag,
                                          const char* argstring, bool withPrimary, bool quoted) {
    // The option is added only when the script path contains "scsi" together with "device" or
    // "disk"; any other path gets an empty string.
    if (path.find("scsi") == std::string::npos ||
        (path.find("device") == std::string::npos && path.find("disk") == std::string::npos))
        return "";
    // This is a plain substring test, so "-s" anywhere in the argument string suppresses the
    // option.
    if (std::strstr(argstring, "-s") != nullptr) {
        hv_debug(__FILE__, __LINE__, action, "%s: -s option already specified for \"%s\" argstring=%s", action, tag,
                 argstring);
        return "";
    }
    char buf[kActionTextMax] = {};
    bool known = find_other_system(const_cast<char*>(tag), buf) == 0;
    // Only callers passing withPrimary fall back to is_on_primary. The buffer is zeroed and the
    // error cleared first, so nothing from the first lookup leaks into the second.
    if (!known && withPrimary) {
        std::memset(buf, 0, sizeof buf);
        qdberrclr();
        known = is_on_primary(tag, buf) >= 0;
    }
    // A missing name is not an error for the caller, so any error from either lookup is cleared
    // here.
    qdberrclr();
    if (!known || buf[0] == '\0' || std::strcmp(buf, "0") == 0) {
        hv_debug(__FILE__, __LINE__, action, "%s: name of the other system for tag \"%s\" unknown and -s option not given",
                 action, tag);
        return "";
    }
    // The delete line names the system bare; anything but a plain name is
    // quoted all the same.
    const bool plain = std::strspn(buf, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-") == std::strlen(buf);
    // A name such as "nodeB" gives " -s nodeB" unless quoted is set; a name containing a space is
    // always single-quoted.
    return quoted || !plain ? " -s " + cfgstore::ShellSingleQuoted(buf) : std::string(" -s ") + buf;
}

// Copies the resource's info text up to its first '\x02', or to its end, into buffer. The copy is
// cut to kActionTextMax - 1 characters and NUL-terminated, so buffer needs kActionTextMax bytes.
extern "C" int find_other_system(char* tag, char* buffer) {
    if (buffer == nullptr) return -1;
    AUTO_QDB_LOCK(lk);
    if (lk.getDbMgr(nullptr, -1, 1000, 0) == nullptr) return -1;
    hvresource* r = hvresource::findins(1, tag, nullptr, nullptr);
    if (r == nullptr) {
        // Lookup failures other than QDB_NOEXIST return -1 without a report, leaving their error
        // pending.
        if (Qdb_errno == QDB_NOEXIST) hv_err(__FILE__, __LINE__, 6, 335, "resource \"%s\" no longer exists.", Text(tag));
        return -1;
    }
    const char* info = r->info();
    const char* end = std::strchr(info, '\x02');
    std::size_t n = end ? static_cast<std::size_t>(end - info) : std::strlen(info);
    if (n >= kActionTextMax) n = kActionTextMax - 1;
    std::memcpy(buffer, info, n);
    buffer[n] = '\0';
    return 0;
}

extern "C" int perfaction(char* tag, int reserved, char* action, char* argstring, kivraop_e op, int globals) {
    return qdbkivra::qdbperfaction(nullptr, nullptr, tag, action, argstring, op, reserved, globals);
}

// The variable arguments are const char* values ending with a null pointer.
extern "C" int perform_action(char* tag, int reserved, int globals, kivraop_e op, char* action, ...) {
    // Each value is quoted for the shell: an ordinary one gives " \"value\"".
    std::string args;
    va_list ap;
    va_start(ap, action);
    for (const char* v = va_arg(ap, const char*); v != nullptr; v = va_arg(ap, const char*))
        args.append(" ").append(cfgstore::ShellDoubleQuoted(v));
    va_end(ap);
    // Too long an argument list is refused before any flag, reservation or script is touched.
    if (args.size() >= kActionTextMax) {
        return hv_err(__FILE__, __LINE__, 23, 0, QDB_ARGS, "arguments of action \"%s\" exceed %zu characters",
                      Text(action), kActionTextMax - 1);
    }
    return qdbkivra::qdbperfaction(nullptr, nullptr, tag, action, args.data(), op, reserved, globals);
}
