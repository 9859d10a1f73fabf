/*
 * Keeps a database's path records, one per other system and device, each with its net type, baud,
 * priority, heartbeat settings, status and counters. Records come from create, which checks one
 * path and, in the local database only, flags the networks table changed and broadcasts an 'a'
 * update, or from createmany, which parses table text that net_readall feeds from the networks
 * table file. broadcastUpdate builds the 'a', 'c' and 'f' cache updates, and updateCache applies a
 * received one, to a copy database only. getall and getrec put records into text with \x01 between
 * fields, and the conv helpers give display names for codes.
 */
#include "network.h"

#include "AutoQdbLock.h"
#include "CacheUpdateFrame.h"
#include "CommAgentEnt.h"
#include "DbIter.h"
#include "DbMgr.h"
#include "NetworkRecord.h"
#include "ShmMgr.h"
#include "TableRecord.h"
#include "qdberr.h"
#include "qdbfile.h"
#include "qdbpaths.h"
#include "systems.h"


#include <cstring>
#include <string_view>
#include <strings.h>

using cfgstore::OwnerDb;

int All_sync = 0;

namespace {

// create and incstat call this only for the local database; it flags the networks table as changed
// in the shared state.
void MarkChanged() { pQdb_shgp->changed[qdbshm::kChangedNetworks] = 1; }

// A null text compares as empty, so Same(nullptr, "") is true and a path without a device matches
// a lookup with a null or empty device.
bool Same(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }

// A device text goes into the table file, records and event command lines:
// no control characters and no white space.
bool DeviceOk(const char* device) {
    // A null device is allowed.
    if (device == nullptr) return true;
    // Bytes are read unsigned, so any byte up to space (0x20) and DEL fail, while bytes above 0x7F
    // pass; "tty 1" fails at its space.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(device); *p; ++p)
        if (*p <= ' ' || *p == 0x7F) return false;
    return true;
}

}  // namespace

network* network::alloc(DbMgr* db) {
    // Both text offsets start null, so destroy and mydevice see no text until SetRecordText fills
    // them.
    auto* n = static_cast<network*>(cfgstore::NewRecord(db, sizeof(network), NETWORK));
    if (n != nullptr) {
        n->system = kNullOff;
        n->device = kNullOff;
    }
    return n;
}

void network::destroy() {
    // When checkFree rejects the record, nothing is cleared or freed. The texts are cleared before
    // the record itself.
    if (!QdbPages().checkFree(this, NETWORK, "network", 103, 112)) return;
    cfgstore::ClearRecordText(&system);
    cfgstore::ClearRecordText(&device);
    cfgstore::FreeRecord(this);
}

const char* network::sysName() const { return cfgstore::RecordText(system); }

const char* network::mydevice() const { return device < 0 ? nullptr : cfgstore::RecordText(device); }

// A linear walk of db's NETWORK records that returns the first whose system and device both match
// by Same; a null db gives null.
network* network::getnet(DbMgr* db, const char* sys, const char* dev) {
    if (db == nullptr) return nullptr;
    DbIter it;
    it.iterInit(NETWORK, db);
    for (auto* n = static_cast<network*>(it.current()); n != nullptr; n = static_cast<network*>(it.next()))
        if (Same(n->sysName(), sys) && Same(n->mydevice(), dev)) return n;
    return nullptr;
}

int network::create(const char* sys, const char* dev, nettype t, int baud, int prio, int hbI, int hbM) {
    // This fills a record already made in db. The checks run in order: type, path settings,
    // priority, known system, device text, then duplicates. The first that fails is reported.
    DbMgr* db = OwnerDb(h);
    if (db == nullptr) return -1;
    const bool local = db->islocal();
    // '0' is the type convtype names ILLNET.
    if (t == '0') return hv_err(__FILE__, __LINE__, 23, 998, QDB_ARGS, "net type must not be ILLNET");
    // What is created here must load again from the table file as it was.
    if (const std::string fault = PathSettingsFault(t, baud, hbI, hbM); !fault.empty())
        return hv_err(__FILE__, __LINE__, 23, 999, QDB_ARGS, "%s", fault.c_str());
    if (prio < 0) return hv_err(__FILE__, __LINE__, 23, 999, QDB_ARGS, "priority %d must not be negative", prio);
    if (systems::find(db, sys) == nullptr)
        return hv_err(__FILE__, __LINE__, 23, kMsgSystemUnknown, QDB_ARGS, "system \"%s\" unknown on machine \"%s\"",
                      sys ? sys : "<NULL>", db->dbName() ? db->dbName() : "");
    if (!DeviceOk(dev))
        return hv_err(__FILE__, __LINE__, 23, 999, QDB_ARGS,
                      "device \"%s\" may not hold white space or control characters", dev);
    DbIter it;
    it.iterInit(NETWORK, db);
    for (auto* n = static_cast<network*>(it.current()); n != nullptr; n = static_cast<network*>(it.next())) {
        // The record may already be in db's list, and it is not its own duplicate.
        if (n == this) continue;
        // In the local database two TTY paths may not share a device, even to different systems,
        // and case is ignored, so "TTYA" and "ttya" clash.
        if (local && t == 'y' && n->type == 'y' && dev != nullptr && n->mydevice() != nullptr &&
            ::strcasecmp(n->mydevice(), dev) == 0)
            return hv_err(__FILE__, __LINE__, 23, 1005, QDB_EXIST, "device %s already in use", dev);
        if (Same(n->sysName(), sys) && Same(n->mydevice(), dev)) {
            // The same system and device pair fails without a report in a copy and with error 1006
            // in the local database.
            if (!local) return -1;
            return hv_err(__FILE__, __LINE__, 23, 1006, QDB_EXIST, "already in use, network: [%s] [%s]", sys,
                          dev ? dev : "");
        }
    }
    if (cfgstore::SetRecordText(db, &system, sys) != 0 || cfgstore::SetRecordText(db, &device, dev) != 0)
        return hv_err(__FILE__, __LINE__, 23, 1006, QDB_INT, "the database is full: no room for the path to %s", sys);
    type = t;
    // For a type PathBaudKept accepts, baud 0 is stored as 9600 and any other baud as given. For
    // every other type, 0 is stored.
    ttybaud = PathBaudKept(t) ? (baud == 0 ? 9600 : baud) : 0;
    netstat = MXRNET_FAILED;
    timeLastSent = 0;
    priority = prio;
    hbInterval = hbI;
    hbMaxMiss = hbM;
    // A copy stops here, with no changed flag and no broadcast.
    if (!local) return 0;
    MarkChanged();
    // The update carries the baud as given: 0 stays 0 there.
    broadcastUpdate(db, 'a', sys, dev, t, baud, prio, hbI, hbM, MXRNET_FAILED);
    return 0;
}

// The text is changed in place, since each '\n' becomes a NUL. A refused, repeated or unplaceable
// line is reported and skipped, so one bad line does not stop the rest, and rc keeps the last
// error. The last int is ignored.
int network::createmany(int reset, const char* dbsys, char* text, int) {
    AUTO_QDB_LOCK(lk);
    // A dbsys naming the local system is passed to getDbMgr as null.
    DbMgr* db = lk.getDbMgr(cfgstore::IsLocalSystem(dbsys) ? nullptr : dbsys, -1, 1000, 0);
    if (db == nullptr) return -1;
    int rc = 0;
    for (char* line = text; line != nullptr && *line != '\0';) {
        char* end = std::strchr(line, '\n');
        // A last line without '\n' leaves nextLine null, which ends the loop after it.
        char* nextLine = end ? end + 1 : nullptr;
        if (end) *end = '\0';
        const std::string_view record(line);
        line = nextLine;
        if (record.empty()) continue;
        PathRecord r;
        // end != nullptr tells ReadPathRecord whether the line was ended. A last line cut short by
        // the end of the file comes with false.
        const std::string refused = ReadPathRecord(record, end != nullptr, &r);
        if (!refused.empty()) {
            rc = hv_err(__FILE__, __LINE__, 23, 1006, QDB_ARGS, "%s", refused.c_str());
            continue;
        }
        // A whole record is no damage: a path to a system the systems table
        // does not (yet) define, that table being damaged or edited, is
        // kept and said, so that no write drops it.
        std::string note = r.statisticsDamage;
        // Only with reset, as net_readall passes, is the system looked up in the systems table.
        if (reset && systems::find(db, r.system.c_str()) == nullptr)
            note = "system \"" + r.system + "\" is not defined; the path is kept" + (note.empty() ? "" : "; ") + note;
        // Of two records for the same system and device, the first loaded stays.
        if (getnet(db, r.system.c_str(), r.device.c_str()) != nullptr) {
            rc = hv_err(__FILE__, __LINE__, 23, 1006, QDB_EXIST,
                        "path record to %s over %s repeats an earlier one, which alone is loaded", r.system.c_str(),
                        r.device.c_str());
            continue;
        }
        network* n = alloc(db);
        if (n == nullptr) {
            rc = hv_err(__FILE__, __LINE__, 23, 1006, QDB_INT, "the database is full: no room for the path to %s", r.system.c_str());
            continue;
        }
        if (cfgstore::SetRecordText(db, &n->system, r.system.c_str()) != 0 ||
            cfgstore::SetRecordText(db, &n->device, r.device.c_str()) != 0) {
            // destroy also clears whichever text was already set.
            n->destroy();
            rc = hv_err(__FILE__, __LINE__, 23, 1006, QDB_INT, "the database is full: no room for the path to %s", r.system.c_str());
            continue;
        }
        n->type = r.type;
        n->ttybaud = r.ttybaud;
        // With reset, every path loads as failed whatever its record says. Otherwise a nonzero
        // status loads as alive.
        n->netstat = reset ? MXRNET_FAILED : (r.netstat != 0 ? MXRNET_ALIVE : MXRNET_FAILED);
        n->priority = r.priority;
        n->hbInterval = r.hbInterval;
        n->hbMaxMiss = r.hbMaxMiss;
        for (int i = 0; i < MXRSTAT_COUNT; ++i) n->statistics[i] = r.statistics[i];
        n->timeLastSent = 0;
        // The path stands on its whole settings; counters it cannot read start at 0.
        if (!note.empty())
            hv_err(__FILE__, __LINE__, 23, 1006, QDB_ARGS, "path record to %s over %s: %s", r.system.c_str(),
                   r.device.c_str(), note.c_str());
    }
    return rc;
}

// reset 1 is passed, so loaded paths start failed and their systems are checked.
int network::net_readall() {
    // Each line goes with its line end: a record the end of the file cut is
    // told from a whole one.
    return cfgstore::LoadTableFile(
        gps(kPathNetworksTable), [](const char* dbsys, char* text, int) { return createmany(1, dbsys, text, 0); },
        cfgstore::LineEnds::HandedOn);
}

void network::getall(std::string& out) {
    DbIter it;
    // Only the local database is listed.
    it.iterInit(NETWORK, ShmMgr::findDbMgr(nullptr, 0));
    char line[2000];
    for (auto* n = static_cast<network*>(it.current()); n != nullptr; n = static_cast<network*>(it.next())) {
        // ILLNET records are left out.
        if (n->type == '0') continue;
        // The fields are system, device, type letter, baud, status, priority, heartbeat interval
        // and heartbeat maximum miss. Then each counter follows, each led by \x01.
        std::snprintf(line, sizeof line, "%s\x01%s\x01%c\x01%d\x01%d\x01%d\x01%d\x01%d", n->sysName(),
                      cfgstore::RecordText(n->device), static_cast<char>(n->type), n->ttybaud, n->netstat, n->priority,
                      n->hbInterval, n->hbMaxMiss);
        out += line;
        for (std::uint32_t s : n->statistics) {
            std::snprintf(line, sizeof line, "\x01%lu", static_cast<unsigned long>(s));
            out += line;
        }
        out += '\n';
    }
}

// false when the local database has no such path. Otherwise out gets the type letter, the baud and
// two zero fields.
bool network::getrec(const char* sys, const char* dev, std::string& out) {
    const network* n = getnet(ShmMgr::findDbMgr(nullptr, 0), sys, dev);
    if (n == nullptr) return false;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%c\x01%d\x01%d\x01%d", static_cast<char>(n->type), n->ttybaud, 0, 0);
    out += buf;
    return true;
}

void network::set_netstat(mxrstatus_t status) {
    // Only the status changes. The update carries the record's other settings with it, and the
    // networks table is not flagged as changed.
    netstat = status;
    if (DbMgr* db = OwnerDb(h))
        broadcastUpdate(db, 'f', sysName(), mydevice(), type, ttybaud, priority, hbInterval, hbMaxMiss, status);
}

int network::incstat(mxrstat_t which) {
    DbMgr* db = OwnerDb(h);
    // Counters change only in the local database, and the changed flag makes them written with the
    // table.
    if (db == nullptr || !db->islocal())
        return hv_err(__FILE__, __LINE__, 23, 1016, QDB_ARGS, "can't remotely increment statistics");
    ++statistics[which];
    MarkChanged();
    return 0;
}

const char* network::convtype(nettype t) {
    switch (t) {
    case '0': return "ILLNET";
    case 'l': return "TLI";
    case 'y': return "TTY";
    case 's': return "SCSI";
    case 'f': return "FDP";
    default: return "UNKNET";
    }
}

// Only the listed rates have a name; any other gives "UNKBAUD".
const char* network::convbaud(int baud) {
    switch (baud) {
    case 0: return "0";
    case 50: return "50";
    case 75: return "75";
    case 110: return "110";
    case 134: return "134";
    case 150: return "150";
    case 200: return "200";
    case 300: return "300";
    case 600: return "600";
    case 1200: return "1200";
    case 1800: return "1800";
    case 2400: return "2400";
    case 4800: return "4800";
    case 7200: return "7200";
    case 9600: return "9600";
    case 14400: return "14400";
    case 19200: return "19200";
    case 38400: return "38400";
    default: return "UNKBAUD";
    }
}

// netstat is read as a truth value: nonzero is ALIVE for TLI, TTY and SCSI and ON for FDP.
const char* network::getstate() const {
    switch (type) {
    case 'l':
    case 'y':
    case 's': return netstat ? "ALIVE" : "DEAD";
    case 'f': return netstat ? "ON" : "OFF";
    default: return "UNKSTATE";
    }
}

// Each value is about 192000 divided by the baud: 300 × 640 and 9600 × 20 both give 192000.
int network::secs_per_ten_thou() const {
    switch (ttybaud) {
    case 300: return 640;
    case 600: return 320;
    case 1200: return 160;
    case 1800: return 120;
    case 2400: return 80;
    case 4800: return 40;
    // Rounded up: a time-out is never shorter than the transfer.
    case 7200: return 27;
    case 9600: return 20;
    case 14400: return 14;
    case 19200: return 10;
    case 38400: return 5;
    default:
        // Reported to the caller, never the end of the process: a stored baud
        // is no reason to stop whoever asks.
        return hv_err(__FILE__, __LINE__, 23, 978, QDB_ARGS, "illegal timeout baud %d", ttybaud);
    }
}

int network::agentType(nettype t) {
    switch (t) {
    case 'l': return CommAgentEnt::TLI;
    case 'y':
    // FDP paths use the TTY agent kind.
    case 'f': return CommAgentEnt::TTY;
    case 's': return CommAgentEnt::SCSI;
    default: return CommAgentEnt::OTHER;
    }
}

void network::print(std::FILE* out, int num, const char* text) {
    std::fprintf(out, "\n%s:: [%d,%s]\n", "network", num, text ? text : "");
    DbMgr* db = ShmMgr::findDbMgr(nullptr, 0);
    DbIter sysIt;
    sysIt.iterInit(SYSTEM, db);
    // Paths are grouped in systems-table order. A path whose system is not in that table is not
    // printed.
    for (auto* s = static_cast<systems*>(sysIt.current()); s != nullptr; s = static_cast<systems*>(sysIt.next())) {
        DbIter it;
        it.iterInit(NETWORK, db);
        for (auto* n = static_cast<network*>(it.current()); n != nullptr; n = static_cast<network*>(it.next())) {
            if (!Same(n->sysName(), s->sysName())) continue;
            std::fprintf(out, "\t%-15s(%s,%s", n->sysName(), cfgstore::RecordText(n->device), convtype(n->type));
            std::fprintf(out, ",%s,%s)\n", n->getstate(), convbaud(n->ttybaud));
        }
    }
}

void network::dbgDump(std::FILE* out, const network* n) {
    std::fprintf(out, "otherSys=%s, commDev=%s\n", n->sysName(), cfgstore::RecordText(n->device));
}

void network::set_all_sync() { All_sync = 1; }

int network::broadcastUpdate(DbMgr* db, char command, const char* sys, const char* dev, nettype t, int baud, int prio,
                             int hbI, int hbM, mxrstatus_t status) {
    if (db == nullptr) return -1;
    // A null db returns -1 and a command other than 'a', 'c' or 'f' returns -2.
    if (command != 'a' && command != 'c' && command != 'f') return -2;
    const char letters[2] = {command, '\0'};
    std::string key = std::string(sys ? sys : "") + '\x01' + (dev ? dev : "") + '\x01' + static_cast<char>(t);
    // A 'c' sends only the key, which is enough for the receiver to find and destroy the record.
    if (command == 'c') return CacheUpdateFrame::Send(db, 'B', letters, key.c_str(), nullptr);
    char body[80];
    // The body is baud, priority, heartbeat interval, heartbeat maximum miss and status, in the
    // order updateCache reads them.
    std::snprintf(body, sizeof body, "%d\x01%d\x01%d\x01%d\x01%d", baud, prio, hbI, hbM, static_cast<int>(status));
    return CacheUpdateFrame::Send(db, 'B', letters, key.c_str(), body);
}

int network::updateCache(char* record) {
    CacheUpdateFrame::Record r;
    if (int rc = CacheUpdateFrame::Parse(record, "acf", &r); rc != 0) return rc;
    // The system and device texts are cut out of the record in place.
    char* sys = r.rest;
    char* sep = std::strchr(sys, '\x01');
    if (sep == nullptr) return -7;
    *sep = '\0';
    char* dev = sep + 1;
    sep = std::strchr(dev, '\x01');
    // The type letter must be there and must be neither '0' nor a separator, else -8.
    if (sep == nullptr || sep[1] == '\0' || sep[1] == '0' || sep[1] == '\x01') return -8;
    *sep = '\0';
    const nettype t = static_cast<unsigned char>(sep[1]);
    // ttybaud, priority, hbInterval, hbMaxMiss, netstat, read by the table's
    // own rule; missing ones are 0, one that is there must read whole.
    PathRecord set;
    if (r.command != 'c') {
        std::string_view nums[5] = {"0", "0", "0", "0", "0"};
        // The numbers start only when a \x01 follows the type letter; with no numbers, all five
        // stay "0".
        char* p = sep[2] == '\x01' ? sep + 3 : nullptr;
        for (int i = 0; i < 5 && p != nullptr; ++i) {
            char* next = std::strchr(p, '\x01');
            nums[i] = std::string_view(p, next != nullptr ? static_cast<std::size_t>(next - p) : std::strlen(p));
            p = next != nullptr ? next + 1 : nullptr;
        }
        // The fields arrive as baud, priority, interval, miss, status and are handed on as baud,
        // status, priority, interval, miss. Settings the table rule refuses give -12 before the
        // lock is taken.
        if (!ReadPathSettings(t, {nums[0], nums[4], nums[1], nums[2], nums[3]}, &set).empty()) return -12;
    }
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(r.dbName, -1, 1000, 0);
    // Only copies follow records: no peer changes the local database.
    if (db == nullptr || db->islocal()) return -11;
    int rc = 0;
    if (r.command == 'a') {
        network* n = alloc(db);
        if (n == nullptr) {
            rc = -9;
        } else if (cfgstore::SetRecordText(db, &n->system, sys) != 0 ||
                   cfgstore::SetRecordText(db, &n->device, dev) != 0 || !DeviceOk(dev)) {
            n->destroy();
            rc = -9;
        } else {
            n->type = t;
            n->ttybaud = set.ttybaud;
            n->priority = set.priority;
            n->hbInterval = set.hbInterval;
            n->hbMaxMiss = set.hbMaxMiss;
            n->netstat = set.netstat != 0 ? MXRNET_ALIVE : MXRNET_FAILED;
        }
    } else {
        network* found = nullptr;
        DbIter it;
        it.iterInit(NETWORK, db);
        // Unlike getnet, this match needs the type letter as well.
        for (auto* n = static_cast<network*>(it.current()); n != nullptr && found == nullptr;
             n = static_cast<network*>(it.next()))
            if (Same(n->sysName(), sys) && Same(cfgstore::RecordText(n->device), dev) && n->type == t) found = n;
        if (found == nullptr) {
            rc = -10;
        } else if (r.command == 'c') {
            found->destroy();
        } else {
            found->netstat = set.netstat != 0 ? MXRNET_ALIVE : MXRNET_FAILED;
            found->ttybaud = set.ttybaud;
            found->priority = set.priority;
            found->hbInterval = set.hbInterval;
            found->hbMaxMiss = set.hbMaxMiss;
        }
    }
    // The stamps are applied whatever rc is, once the copy was found.
    db->applyStamp(r.before, r.after);
    return rc;
}

extern "C" int should_recover(char*) { return 1; }
extern "C" int multi_should_recover(char*, int, char**) { return 0; }
