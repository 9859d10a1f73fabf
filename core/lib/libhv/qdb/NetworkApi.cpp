// The communication-path table's C interface. Creating and removing a local
// path asks the local manager's administrator; the database lock is never
// held while that answer is awaited (the manager's database link takes the
// lock on its own thread, and the administrator may be waiting for it).
#include "AutoQdbLock.h"
#include "CommAgentEnt.h"
#include "DbIter.h"
#include "DbMgr.h"
#include "ProxyMxrAdmin.h"
#include "QdbLock.h"
#include "QdbStartup.h"
#include "ShmMgr.h"
#include "TableRecord.h"
#include "UnixPath.h"
#include "network.h"
#include "qdberr.h"
#include "qdbfile.h"
#include "qdbmes.h"
#include "qdbpaths.h"
#include "systems.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

using cfgstore::IsLocalSystem;

namespace {

// Returns an empty string when the local name is unset; every administrator request names this as
// the requesting host.
const char* LocalName() { return pQdb_uname ? pQdb_uname : ""; }
const char* OrNull(const char* s) { return s ? s : "NULL"; }

// A remote request whose '$' answer is the callee's result in decimal.
int RemoteResult(const char* dest, char command, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Formats the payload into a 4096-byte buffer and sends it with kind 'B' and the given command
// letter. A send failure gives -1. An empty reply gives 0; otherwise the reply's leading decimal
// digits are the result.
int RemoteResult(const char* dest, char command, const char* format, ...) {
    char payload[4096];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(payload, sizeof payload, format, args);
    va_end(args);
    // vsnprintf returns the length the text would need, so a value of 4096 or more means it was
    // cut short. Nothing is sent then, and the caller gets hv_err's value.
    if (n < 0 || n >= static_cast<int>(sizeof payload))
        return hv_err(__FILE__, __LINE__, 23, 1024, QDB_ARGS, "path request for %s too long", dest);
    // The reply buffer starts zeroed, so an answer that writes nothing leaves reply[0] at '\0' and
    // yields 0.
    std::vector<char> reply(kQdbMesMax, '\0');
    if (qdbsendremote(reply.data(), dest, 'B', command, "%s", payload) != 0) return -1;
    return reply[0] != '\0' ? std::atoi(reply.data()) : 0;
}

// Writes the time of the first TTY or TLI path to system into HV_START_TIME.
void NoteStartTime(const char* dest, const char* system) {
    // Lists this system's paths on dest with the default '\x01' separator. A null list clears the
    // error record, so a failed listing never fails the caller.
    char** list = net_list(dest, system, 0);
    if (list == nullptr) {
        qdberrclr();
        return;
    }
    int count = 0;
    for (int i = 0; list[i] != nullptr; ++i) {
        hv_debug(__FILE__, __LINE__, "LD.net_create", "net_create: nl[%d]=%s\n", i, list[i]);
        char* p = list[i];
        char* field = nullptr;
        // Reads up to three fields, leaving field at the last one read. In a full net_list record
        // that is the third field, the path type's name from convtype.
        for (int f = 0; f < 3 && p != nullptr; ++f) p = qdbstrscan(p, &field, nullptr);
        if (field != nullptr && (std::strcmp(field, "TTY") == 0 || std::strcmp(field, "TLI") == 0)) ++count;
        // net_list allocates each entry and the array, so each entry is freed, then the array.
        qdbfreeit(list[i]);
    }
    qdbfreeit(list);
    // The file is written only when exactly one TTY or TLI path exists. With the newly created
    // path as the second TTY path, count is 2 and the file is left as it was.
    if (count != 1) return;
    hv_debug(__FILE__, __LINE__, "LD.net_create", "net_create: updating HV_START_TIME\n");
    const char* path = gps(kPathStartTime);
    // The configuration directory is private, as the table files' writer
    // makes it; a failure shows as the open's.
    portlib::mkdirp(std::filesystem::path(path).parent_path().c_str(), 0700);
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr) {
        // The path exists already: report, never end the caller.
        hv_err(__FILE__, __LINE__, 24, 982, "net_create: fopen(%s) failed", path);
        qdberrcheck();
        return;
    }
    // The time is written as seconds since the epoch in decimal, followed by a newline.
    std::fprintf(f, "%lu\n", static_cast<unsigned long>(std::time(nullptr)));
    std::fclose(f);
}

}  // namespace

namespace cfgstore {

// Destroys every path to system in db, announces each as FAILED, and returns their keys for
// AskToDeletePaths. A null db or system returns no keys and changes nothing.
std::vector<PathKey> DropPathsOf(DbMgr* db, const char* system) {
    std::vector<PathKey> keys;
    if (db == nullptr || system == nullptr) return keys;
    DbIter it;
    it.iterInit(NETWORK, db);
    std::vector<network*> paths;
    // Matches are collected first and destroyed after the walk, so the iterator never steps from a
    // record that is already gone.
    for (auto* n = static_cast<network*>(it.current()); n != nullptr; n = static_cast<network*>(it.next()))
        if (std::strcmp(n->sysName(), system) == 0) paths.push_back(n);
    for (network* n : paths) {
        // hasDevice keeps a null device apart from an empty one: both are stored as "", but the
        // administrator and getnet are passed null again for the first.
        keys.push_back({n->sysName(), n->mydevice() ? n->mydevice() : "", n->mydevice() != nullptr, n->type});
        network::broadcastUpdate(db, 'c', system, n->mydevice(), n->type, 0, 0, 0, 0, MXRNET_FAILED);
        n->destroy();
    }
    // The networks change flag is raised only if something was dropped.
    if (!keys.empty()) pQdb_shgp->changed[qdbshm::kChangedNetworks] = 1;
    return keys;
}

std::vector<int> AskToDeletePaths(const std::vector<PathKey>& keys) {
    std::vector<int> answers;
    // Every nesting level of the caller's lock is dropped while the administrator is asked, then
    // retaken to the same depth. answers follows the order of keys.
    const int depth = ReleaseWholeLock();
    for (const PathKey& k : keys)
        answers.push_back(network::remove_msg(k.system.c_str(), k.hasDevice ? k.device.c_str() : nullptr, k.type));
    RetakeLock(depth);
    return answers;
}

}  // namespace cfgstore

using cfgstore::PathKey;

int network::create_msg(const char* sys, const char* dev, nettype t, int baud, int prio, int hbI, int hbM) {
    ProxyMxrAdminPtr proxy(new ProxyMxrAdmin());
    // The path's host and target are both sys, and the requester is this machine. The nettype is
    // mapped to the administrator's agent type.
    return proxy->CreateCommPath(bStr(sys ? sys : ""), bStr(LocalName()), bStr(sys ? sys : ""),
                                 static_cast<CommAgentEnt::CommAgentType>(agentType(t)), bStr(dev ? dev : ""), prio,
                                 hbI, hbM, baud, BaseMsgPtr());
}

int network::remove_msg(const char* sys, const char* dev, nettype t) {
    // A null or empty sys addresses the local system.
    const char* host = sys && *sys ? sys : LocalName();
    ProxyMxrAdminPtr proxy(new ProxyMxrAdmin());
    return proxy->DeleteCommPath(bStr(host), bStr(LocalName()), bStr(host),
                                 static_cast<CommAgentEnt::CommAgentType>(agentType(t)), bStr(dev ? dev : ""));
}

extern "C" int net_create(const char* dest, const char* system, const char* device, int type, int baud, int priority,
                          int hbInterval, int hbMaxMiss) {
    qdbpinit();
    hv_debug(__FILE__, __LINE__, "LD.net_create", "net_create(%s,%s,%s,%d,%d) ENTER\n", OrNull(dest), OrNull(system),
             OrNull(device), type, baud);
    if (system == nullptr || *system == '\0')
        return hv_err(__FILE__, __LINE__, 23, 1024, QDB_ARGS, "must specify system name for new network");
    // The character '0' stands for an undefined type, not the number zero.
    if (type == '0')
        return hv_err(__FILE__, __LINE__, 23, 1025, QDB_ARGS, "must define network type when it is being created");
    // For a remote dest, the arguments are joined with '\x01' and the type is sent as one
    // character. The remote side's result is returned as is.
    if (!IsLocalSystem(dest))
        return RemoteResult(dest, 'a', "%s\x01%s\x01%c\x01%d\x01%d\x01%d\x01%d", system, device ? device : "",
                            static_cast<char>(type), baud, priority, hbInterval, hbMaxMiss);
    int rc = -1;
    {
        // The lock's scope ends before NoteStartTime runs, because that function's net_list takes
        // the lock itself.
        AUTO_QDB_LOCK(lk);
        DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
        network* n = network::alloc(db);
        if (n == nullptr) {
            hv_err(__FILE__, __LINE__, 23, 1024, QDB_INT, "the database is full: no room for the path to %s", system);
        } else if (n->create(system, device, type, baud, priority, hbInterval, hbMaxMiss) != 0) {
            cfgstore::SavedError keep;
            n->destroy();
        } else {
            // Stored and announced: the administrator is asked without the lock.
            lk.release();
            const int depth = cfgstore::ReleaseWholeLock();
            rc = network::create_msg(system, device, type, baud, priority, hbInterval, hbMaxMiss);
            cfgstore::RetakeLock(depth);
        }
    }
    // rc stays -1 in both failure branches, so the start time is noted only after a stored path of
    // a type other than 'f' whose administrator call did not return -1.
    if (type != 'f' && rc != -1) NoteStartTime(dest, system);
    return rc;
}

extern "C" int net_remove(const char* dest, const char* system, const char* device) {
    qdbpinit();
    if (!IsLocalSystem(dest))
        return RemoteResult(dest, 'c', "%s\x01%s", system ? system : "", device ? device : "");
    std::vector<PathKey> keys;
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    if (db == nullptr) return hv_err(__FILE__, __LINE__, 23, 1026, QDB_INT, "no local database");
    DbIter it;
    it.iterInit(NETWORK, db);
    for (auto* n = static_cast<network*>(it.current()); n != nullptr; n = static_cast<network*>(it.next())) {
        // A null system or device matches every record. A record whose system or device index is
        // negative is also not filtered on that field.
        if (system != nullptr && n->system >= 0 && std::strcmp(n->sysName(), system) != 0) continue;
        if (device != nullptr && n->device >= 0 && std::strcmp(n->mydevice(), device) != 0) continue;
        // Keys are copied as strings, because the records may be removed while the lock is
        // released below.
        keys.push_back({n->sysName(), n->mydevice() ? n->mydevice() : "", n->mydevice() != nullptr, n->type});
    }
    // When nothing matches, the table and the change flag are left untouched.
    if (keys.empty())
        return hv_err(__FILE__, __LINE__, 23, 1026, QDB_NOEXIST,
                      "no match for removing comm-paths to system \"%s\" and device \"%s\"",
                      system ? system : "<NULL>", device ? device : "<NULL>");
    pQdb_shgp->changed[qdbshm::kChangedNetworks] = 1;

    // The administrator is asked without the lock.
    lk.release();
    const std::vector<int> answers = cfgstore::AskToDeletePaths(keys);

    // A path the administrator did not delete (it does not hold it, or it
    // could not be asked) stays in the table, with the reason reported.
    int rc = 0;
    // The lock was given up, so the database is fetched again rather than reusing the earlier
    // pointer.
    db = lk.getDbMgr(nullptr, -1, 1000, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // An answer of 1 means the administrator holds no such path; any other nonzero value means
        // it could not be asked. The remaining keys are still handled, and rc keeps the last
        // failure's hv_err value.
        if (answers[i] != 0) {
            rc = hv_err(__FILE__, __LINE__, 23, 1026, QDB_MES,
                        answers[i] == 1 ? "the administrator holds no comm-path to \"%s\" over \"%s\" to delete"
                                        : "the manager could not be asked to delete the comm-path to \"%s\" over \"%s\"",
                        keys[i].system.c_str(), keys[i].device.c_str());
            continue;
        }
        const PathKey& k = keys[i];
        // The path is looked up again by key. Its type is compared so that a different path stored
        // under the same system and device is not destroyed.
        network* n = network::getnet(db, k.system.c_str(), k.hasDevice ? k.device.c_str() : nullptr);
        // Another process may have removed it meanwhile.
        if (n == nullptr || n->type != k.type) continue;
        network::broadcastUpdate(db, 'c', k.system.c_str(), n->mydevice(), k.type, 0, 0, 0, 0, MXRNET_FAILED);
        n->destroy();
    }
    return rc;
}

extern "C" int net_change(const char* dest, const char* oldSystem, const char* oldDevice, const char* newSystem,
                          const char* newDevice, int type, int baud, int priority, int hbInterval, int hbMaxMiss) {
    qdbpinit();
    if (oldSystem == nullptr)
        return hv_err(__FILE__, __LINE__, 23, 1027, QDB_ARGS, "must specify original network name");
    if (oldDevice == nullptr)
        return hv_err(__FILE__, __LINE__, 23, 1028, QDB_ARGS, "must specify original device path");
    {
        AUTO_QDB_LOCK(lk);
        // A remote dest is checked against that system's database rather than the local one.
        DbMgr* db = lk.getDbMgr(IsLocalSystem(dest) ? nullptr : dest, -1, 1000, 1);
        if (db == nullptr)
            return hv_err(__FILE__, __LINE__, 23, 1029, QDB_NOEXIST, "System not found: \"%s\"", OrNull(dest));
        // When a new system name is given, it must already be defined in that database.
        if (newSystem != nullptr && systems::find(db, newSystem) == nullptr)
            return hv_err(__FILE__, __LINE__, 23, kMsgSystemUnknown, QDB_ARGS,
                          "system \"%s\" unknown on machine \"%s\"", newSystem, db->dbName() ? db->dbName() : "");
        if (network::getnet(db, oldSystem, oldDevice) == nullptr)
            return hv_err(__FILE__, __LINE__, 23, 1029, QDB_ARGS, "network \"%s\" with device \"%s\" not found on \"%s\"",
                          oldSystem, oldDevice, dest ? dest : "");
    }
    if (newSystem != nullptr && newDevice != nullptr) {
        if (std::strcmp(newSystem, oldSystem) == 0 && std::strcmp(newDevice, oldDevice) == 0)
            return hv_err(__FILE__, __LINE__, 23, 1030, QDB_ARGS,
                          "new system \"%s\" and device \"%s\" can't be same as old system and device", newSystem,
                          newDevice);
        // The old path goes only once the new one stands.
        if (net_create(dest, newSystem, newDevice, type, baud, priority, hbInterval, hbMaxMiss) == -1) return -1;
        // If the removal fails the result is -1, and the new path created above stays in place.
        return net_remove(dest, oldSystem, oldDevice) == -1 ? -1 : 0;
    }
    if (newSystem != nullptr && std::strcmp(newSystem, oldSystem) == 0)
        return hv_err(__FILE__, __LINE__, 23, 1031, QDB_ARGS, "new system \"%s\" can't be same as old system \"%s\"",
                      newSystem, oldSystem);
    return 0;
}

// Returns a null-terminated array with one text record per matching path. Fields are joined by
// sep, or by '\x01' when sep is 0: system, device, type name, baud, two zeros, state, priority,
// heartbeat interval, heartbeat misses, then each statistic. An unknown dbsys, or a named system
// with no paths, returns null with the error set. A null system over an empty table returns a list
// holding only the terminator.
extern "C" char** net_list(const char* dbsys, const char* system, int sep) {
    qdbpinit();
    const char s = sep == 0 ? '\x01' : static_cast<char>(sep);
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(IsLocalSystem(dbsys) ? nullptr : dbsys, -1, 1000, 1);
    if (db == nullptr) {
        hv_err(__FILE__, __LINE__, 23, 1034, QDB_NOEXIST, "Unknown system: \"%s\"", OrNull(dbsys));
        return nullptr;
    }
    std::vector<std::string> records;
    DbIter it;
    it.iterInit(NETWORK, db);
    char buf[2000];
    for (auto* n = static_cast<network*>(it.current()); n != nullptr; n = static_cast<network*>(it.next())) {
        if (system != nullptr && std::strcmp(n->sysName(), system) != 0) continue;
        // A record is cut short at 2000 bytes. len can then exceed the buffer, which stops the
        // statistics loop from appending.
        int len = std::snprintf(buf, sizeof buf, "%s%c%s%c%s%c%s%c%d%c%d%c%s%c%d%c%d%c%d", n->sysName(), s,
                                cfgstore::RecordText(n->device), s, network::convtype(n->type), s,
                                network::convbaud(n->ttybaud), s, 0, s, 0, s, n->getstate(), s, n->priority, s,
                                n->hbInterval, s, n->hbMaxMiss);
        // Each statistic is added after the text so far. Once len reaches 2000, the remaining
        // statistics are dropped from the record.
        for (std::uint32_t v : n->statistics)
            if (len >= 0 && len < static_cast<int>(sizeof buf))
                len += std::snprintf(buf + len, sizeof buf - static_cast<std::size_t>(len), "%c%lu", s,
                                     static_cast<unsigned long>(v));
        records.emplace_back(buf);
    }
    if (system != nullptr && records.empty()) {
        hv_err(__FILE__, __LINE__, 23, 1032, QDB_NOEXIST, "no matches to system \"%s\"", system);
        return nullptr;
    }
    // The array gets one extra slot for the null terminator. Entries are copied with qdbsavcpy,
    // and the caller frees each entry and then the array.
    auto** list = static_cast<char**>(qdbnalloc((records.size() + 1) * sizeof(char*)));
    for (std::size_t i = 0; i < records.size(); ++i) list[i] = qdbsavcpy(records[i].c_str());
    list[records.size()] = nullptr;
    return list;
}

extern "C" int net_sync(const char* dest) {
    qdbpinit();
    // A remote dest is asked with command 'b' and an empty payload. Locally, the networks table
    // file is written through WriteTableFile with the networks change flag and getall.
    if (!IsLocalSystem(dest)) return RemoteResult(dest, 'b', "%s", "");
    return cfgstore::WriteTableFile(qdbshm::kChangedNetworks, "networks", &network::getall, 977);
}
