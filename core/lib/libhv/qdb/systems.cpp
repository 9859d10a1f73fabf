/*
 * Keeps one shared-memory record per system a database knows, holding its name, state letter and
 * description. Records are added from the table file (createmany), one by one (create) or from a
 * peer's frames (updateCache). In the local database, create also makes the other system's cached
 * database, remove drops its paths, marks and that copy, and set_state sends an 'f' frame to
 * peers. Each change to the local table sets the shared systems-changed flag.
 */
#include "systems.h"

#include "AutoQdbLock.h"
#include "ConfigFileOpen.h"
#include "CacheUpdateFrame.h"
#include "DbIter.h"
#include "DbMgr.h"
#include "ShmMgr.h"
#include "TableRecord.h"
#include "flg.h"
#include "network.h"
#include "qdberr.h"
#include "qdbfile.h"
#include "qdbpaths.h"

#include <atomic>
#include <cstring>
#include <vector>

using cfgstore::OwnerDb;

namespace {

// The default lister reports that no equivalency exists: a null list with QDB_NOEXIST set, which
// remove then clears.
char** NoEquivalencies(const char*, const char*) {
    Qdb_errno = QDB_NOEXIST;
    return nullptr;
}

// Atomic so that the lister can be swapped while remove reads it.
std::atomic<cfgstore::EquivalencyLister> g_equivalencies{NoEquivalencies};

// A record belongs to a copy when the caller says so, when there is no database, or when the
// database is a cached one. In a copy a duplicate name fails quietly and no cached database is
// made.
bool CopyOf(DbMgr* db, int copy) { return copy != 0 || db == nullptr || !db->islocal(); }

void MarkChanged() { pQdb_shgp->changed[qdbshm::kChangedSystems] = 1; }

// A name that may go into the table file, records and event command lines.
bool NameOk(const char* n) {
    // Rejects null, empty, any byte up to space (so space, tab and control bytes) and DEL: "NODE
    // 2" and "NODE\t2" both fail.
    if (n == nullptr || *n == '\0') return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(n); *p; ++p)
        if (*p <= ' ' || *p == 0x7F) return false;
    // An editor's byte-order mark would make a second name that looks the same.
    return std::strstr(n, cfgstore::kByteOrderMark.data()) == nullptr;
}

}  // namespace

void cfgstore::SetSystemTableSeams(EquivalencyLister equivalencies) {
    // A null lister puts the default back.
    g_equivalencies.store(equivalencies ? equivalencies : NoEquivalencies);
}

systems* systems::alloc(DbMgr* db) {
    auto* s = static_cast<systems*>(cfgstore::NewRecord(db, sizeof(systems), SYSTEM));
    // A new record has no text and state 'U' until create or the caller sets them.
    if (s != nullptr) {
        s->name = kNullOff;
        s->description = kNullOff;
        s->state = 'U';
    }
    return s;
}

void systems::destroy() {
    // When the page check refuses the record, nothing is freed.
    if (!QdbPages().checkFree(this, SYSTEM, "systems", 103, 112)) return;
    cfgstore::ClearRecordText(&name);
    cfgstore::ClearRecordText(&description);
    cfgstore::FreeRecord(this);
}

const char* systems::sysName() const { return cfgstore::RecordText(name); }
const char* systems::get_state_descr() const { return cfgstore::RecordText(description); }

const char* systems::convtype(sys_state s) {
    switch (s) {
    case '0': return "ILLSYS";
    case 'A': return "ALIVE";
    case 'D': return "DEAD";
    case 'U': return "UNKNOWN";
    default: return "UNKSTATE";
    }
}

systems* systems::find(DbMgr* db, const char* n) {
    if (db == nullptr || n == nullptr) return nullptr;
    DbIter it;
    it.iterInit(SYSTEM, db);
    // Linear scan with an exact, case-sensitive compare; the first match wins.
    for (auto* s = static_cast<systems*>(it.current()); s != nullptr; s = static_cast<systems*>(it.next()))
        if (std::strcmp(s->sysName(), n) == 0) return s;
    return nullptr;
}

int systems::create(const char* n, int copy) {
    DbMgr* db = OwnerDb(h);
    if (db == nullptr) return -1;
    const bool inCopy = CopyOf(db, copy);
    if (!NameOk(n))
        return hv_err(__FILE__, __LINE__, 23, 426, QDB_ARGS,
                      "system name \"%s\" may not be empty or hold white space, control characters or a byte-order "
                      "mark",
                      n ? n : "");
    // Duplicates are checked before any text is stored, so a refused name leaves the record empty
    // for the caller to destroy.
    if (find(db, n) != nullptr) {
        if (inCopy) return -1;
        return hv_err(__FILE__, __LINE__, 23, 423, QDB_EXIST, "already in use, systems: [%s]", n);
    }
    if (cfgstore::SetRecordText(db, &name, n) != 0)
        return hv_err(__FILE__, __LINE__, 23, 426, QDB_INT, "the database is full: no room for system %s", n);
    if (inCopy) return 0;
    // Only another system, with no cached database yet, gets one. If it can't be made, the name is
    // taken back off the record, so the caller is left with an empty record to destroy.
    if (!cfgstore::IsLocalSystem(n) && ShmMgr::findDbMgr(n, 0) == nullptr &&
        DbMgr::create(n, qdbshm::kLocalDbPages) == nullptr) {
        cfgstore::ClearRecordText(&name);
        return hv_err(__FILE__, __LINE__, 23, 423, QDB_INT, "no room for the cached database of system %s", n);
    }
    MarkChanged();
    return 0;
}

int systems::remove(std::vector<cfgstore::PathKey>* paths) {
    const std::string name = sysName();
    const char* n = name.c_str();
    DbMgr* db = OwnerDb(h);
    if (*n == '\0' || db == nullptr) return -1;
    if (cfgstore::IsLocalSystem(n))
        return hv_err(__FILE__, __LINE__, 23, 424, QDB_ARGS, "can't remove entry for local system \"%s\"", n);
    // A non-null list means equivalencies exist: it is freed and the removal refused.
    if (char** eqv = g_equivalencies.load()(pQdb_uname, n)) {
        qdbfreeit(eqv);
        return hv_err(__FILE__, __LINE__, 23, 425, QDB_INT, "Can't remove system '%s' with equivalencies active", n);
    }
    // Clears only the "none found" code left by the lister, so a removal that goes ahead reports
    // no error.
    if (Qdb_errno == QDB_NOEXIST) qdberrclr();
    // Its paths and its marks leave the tables in the same hold of the lock
    // (sys_remove), before the manager is told to let the paths go: the
    // path events that follow are of no system, never a death.
    *paths = cfgstore::DropPathsOf(db, n);
    cfgstore::DropMarksOf(db, n);
    ShmMgr::delDbMgr(n);
    MarkChanged();
    return 0;
}

int systems::set_state(sys_state s, const char* descr) {
    if (s == '0') return hv_err(__FILE__, __LINE__, 23, 425, QDB_ARGS, "can't set system state to ILLSYS");
    DbMgr* db = OwnerDb(h);
    if (db == nullptr || !db->islocal())
        return hv_err(__FILE__, __LINE__, 23, 425, QDB_ARGS,
                      "can't set system state for cached database; use 'sys_setstate()");
    // A description with control characters is refused before the state is touched.
    if (testctrl(__FILE__, __LINE__, descr)) return -1;
    const char* n = sysName();
    const bool local = cfgstore::IsLocalSystem(n);
    if (local && s == 'D') return hv_err(__FILE__, __LINE__, 23, 425, QDB_ARGS, "Can't set local system to DEAD state");
    // The state is stored before the description. The frame goes out only when both are stored.
    state = s;
    if (cfgstore::SetRecordText(db, &description, descr) != 0)
        return hv_err(__FILE__, __LINE__, 23, 425, QDB_INT, "no room for the description of system %s", n);
    broadcastUpdate('f', n, db, s, descr ? descr : "");
    MarkChanged();
    if (s == 'D' && !local) {
        // Its copy is stale from now on: loaded again (emptied first) when
        // used. Its records stay until then as the last states seen of the
        // dead system, which the machine restore reads to take back the
        // primaries that had failed over to it.
        if (DbMgr* copy = ShmMgr::findDbMgr(n, 0); copy != nullptr && !copy->islocal()) copy->tStamp = QdbDbTime{0, 0};
    }
    return 0;
}

systems* systems::findsys(const char* n, const char* dbsys) {
    AUTO_QDB_LOCK(lk);
    // A local dbsys is passed on as null, meaning the local database.
    DbMgr* db = lk.getDbMgr(cfgstore::IsLocalSystem(dbsys) ? nullptr : dbsys, -1, 1000, 1);
    systems* s = find(db, n);
    if (s == nullptr)
        hv_err(__FILE__, __LINE__, 23, kMsgSystemUnknown, QDB_ARGS, "system \"%s\" unknown on machine \"%s\"",
               n ? n : "<NULL>", cfgstore::IsLocalSystem(dbsys) ? (pQdb_uname ? pQdb_uname : "") : dbsys);
    return s;
}

int systems::createmany(const char* dbsys, char* text, int copy) {
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(cfgstore::IsLocalSystem(dbsys) ? nullptr : dbsys, -1, 1000, 0);
    if (db == nullptr) return -1;
    const bool inCopy = CopyOf(db, copy);
    int rc = 0;
    // Lines are cut in place at each '\n', so text is changed. Each line is scanned as name, state
    // and description. A line with an empty name is skipped.
    for (char* line = text; line != nullptr && *line != '\0';) {
        char* end = std::strchr(line, '\n');
        char* nextLine = end ? end + 1 : nullptr;
        if (end) *end = '\0';
        char *n = nullptr, *st = nullptr, *descr = nullptr;
        char* p = qdbstrscan(line, &n, nullptr);
        p = qdbstrscan(p, &st, nullptr);
        qdbstrscan(p, &descr, nullptr);
        line = nextLine;
        if (*n == '\0') continue;
        systems* s = alloc(db);
        if (s == nullptr) return hv_err(__FILE__, __LINE__, 23, 423, QDB_INT, "no room for system %s", n);
        // A failed create drops that record, marks the result -1 and goes on with the next line.
        if (s->create(n, copy) != 0) {
            cfgstore::SavedError keep;
            s->destroy();
            rc = -1;
            continue;
        }
        // Only a copy takes the state and description from the file. In the local database the
        // local system starts 'A' and every other one 'D': a line "NODE2 A up" gives NODE2 the
        // state 'D'.
        if (inCopy) {
            s->state = *st ? *st : 'U';
            if (*descr) cfgstore::SetRecordText(db, &s->description, descr);
        } else {
            s->state = cfgstore::IsLocalSystem(n) ? 'A' : 'D';
        }
    }
    return rc;
}

// Loads config's systems table through createmany.
int systems::sys_readall() { return cfgstore::LoadTableFile(gps(kPathSystemsTable), &createmany); }

void systems::getall(std::string& out) {
    DbIter it;
    it.iterInit(SYSTEM, ShmMgr::findDbMgr(nullptr, 0));
    // One line per system of the local database. For NODE1, 'A' and "up" it writes
    // "NODE1\x01A\x01up\n".
    for (auto* s = static_cast<systems*>(it.current()); s != nullptr; s = static_cast<systems*>(it.next())) {
        out += s->sysName();
        out += '\x01';
        out += static_cast<char>(s->state);
        out += '\x01';
        out += s->get_state_descr();
        out += '\n';
    }
}

bool systems::getrec(const char* n, std::string& out) {
    const systems* s = find(ShmMgr::findDbMgr(nullptr, 0), n);
    if (s == nullptr) return false;
    // Appends to out, which is never cleared: 'A' with "up" adds "Aup".
    out += static_cast<char>(s->state);
    out += s->get_state_descr();
    return true;
}

void systems::print(std::FILE* out, int n, const char* text) {
    std::fprintf(out, "\n%s:: [%d,%s]\n", "systems", n, text ? text : "");
    DbIter it;
    it.iterInit(SYSTEM, ShmMgr::findDbMgr(nullptr, 0));
    for (auto* s = static_cast<systems*>(it.current()); s != nullptr; s = static_cast<systems*>(it.next())) dbgDump(out, s);
}

void systems::dbgDump(std::FILE* out, const systems* s) {
    std::fprintf(out, "  %-15s(%s:%s)\n", s->sysName(), convtype(s->state), s->get_state_descr());
}

int systems::broadcastUpdate(char command, const char* n, DbMgr* db, sys_state s, const char* descr) {
    if (db == nullptr) return -1;
    // 'a' adds a record, 'c' destroys one and 'f' sets a state; any other letter gives -2. Only
    // 'f' has a body, the state letter followed by the description: 'D' with "lost" gives "Dlost".
    if (command != 'a' && command != 'c' && command != 'f') return -2;
    const char letters[2] = {command, '\0'};
    std::string body;
    if (command == 'f') {
        body += static_cast<char>(s);
        body += descr ? descr : "";
    }
    return CacheUpdateFrame::Send(db, 'A', letters, n, command == 'f' ? body.c_str() : nullptr);
}

int systems::updateCache(char* record) {
    CacheUpdateFrame::Record r;
    if (int rc = CacheUpdateFrame::Parse(record, "acf", &r); rc != 0) return rc;
    char* body = nullptr;
    if (r.command == 'f') {
        // For 'f' the rest reads "name\x01<state><description>". It is split at the first 0x01,
        // and with no 0x01 it is -7. "NODE2\x01Dlost" gives NODE2 the state 'D' and the
        // description "lost".
        char* sep = std::strchr(r.rest, '\x01');
        if (sep == nullptr) return -7;
        *sep = '\0';
        body = sep + 1;
    }
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(r.dbName, -1, 1000, 0);
    // Only copies follow records: no peer changes the local database.
    if (db == nullptr || db->islocal()) return -12;
    int rc = 0;
    if (r.command == 'a') {
        // A failed create's error is cleared only when none was pending before the frame.
        const int before = Qdb_errno;
        systems* s = alloc(db);
        if (s == nullptr) {
            rc = -9;
        } else if (s->create(r.rest, 1) != 0) {
            s->destroy();
            if (before == 0) qdberrclr();
            rc = -8;
        }
    } else if (systems* s = find(db, r.rest); s == nullptr) {
        rc = r.command == 'c' ? -10 : -11;
    } else if (r.command == 'c') {
        s->destroy();
    } else {
        // An empty body sets 'U' and an empty description.
        s->state = *body ? static_cast<unsigned char>(*body) : 'U';
        // A description with control characters is not stored and its error is cleared, but the
        // state letter is still set.
        if (testctrl(nullptr, 0, *body ? body + 1 : body) == 0)
            cfgstore::SetRecordText(db, &s->description, *body ? body + 1 : body);
        else
            qdberrclr();
    }
    // The frame's stamps are applied once the copy is reached, even when the record change itself
    // failed (-8 to -11).
    db->applyStamp(r.before, r.after);
    return rc;
}
