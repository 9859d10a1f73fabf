/*
 * Manages flag records in the shared database, each holding one name. Flags are created singly,
 * many at once from a text, from the flags file at load, or from cache updates for another
 * system's copy. create searches the table for a duplicate, then createNew stores the name and, in
 * the local original, marks the flags table changed. flg_readall swaps the debug-flag test for one
 * that reads the names stored so far, held in a process-wide set under a mutex, and restores the
 * old test afterwards. Lookups and listings walk the FLG records with DbIter.
 */
#include "flg.h"

#include "AutoQdbLock.h"
#include "CacheUpdateFrame.h"
#include "DbIter.h"
#include "DbMgr.h"
#include "DebugFlags.h"
#include "ShmMgr.h"
#include "TableRecord.h"
#include "qdberr.h"
#include "qdbfile.h"
#include "qdbpaths.h"

#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

using cfgstore::OwnerDb;

namespace {

// The flags a load stored so far. Each stored flag changes the table, and
// a debug trace's test of the table reads every flag again after a change:
// while the load runs, traces are tested against these names instead, so
// that a long file loads in linear time. A trace of another thread reads
// them while the load adds to them, and one that took the test during the
// load may run it after: they live as long as the process, under a mutex.
struct LoadedFlags {
    std::mutex mutex;
    bool loading = false;
    std::unordered_set<std::string> exact;
    std::vector<std::string> patterns;  // names that begin or end with '*'
};

LoadedFlags& Loaded() {
    static auto* loaded = new LoadedFlags();
    return *loaded;
}

// Outside a load, every name gives 0. A stored name equal to name matches in any mode, while
// stored names beginning or ending with '*' match only when mode is nonzero.
int LoadingDebugTest(const char* name, int mode) {
    LoadedFlags& loaded = Loaded();
    const std::lock_guard<std::mutex> hold(loaded.mutex);
    if (!loaded.loading || name == nullptr) return 0;
    if (loaded.exact.count(name) != 0) return 1;
    for (const std::string& p : loaded.patterns)
        if (mode != 0 && cfgstore::FlagMatches(p, name, true)) return 1;
    return 0;
}

// The load's start and end: no name of an earlier load counts.
void SetLoading(bool on) {
    LoadedFlags& loaded = Loaded();
    const std::lock_guard<std::mutex> hold(loaded.mutex);
    loaded.loading = on;
    loaded.exact.clear();
    loaded.patterns.clear();
}

bool LoadedAlready(const std::string& key) {
    LoadedFlags& loaded = Loaded();
    const std::lock_guard<std::mutex> hold(loaded.mutex);
    return loaded.exact.count(key) != 0;
}

void NoteLoaded(const std::string& key) {
    LoadedFlags& loaded = Loaded();
    const std::lock_guard<std::mutex> hold(loaded.mutex);
    // key is never empty here, because the loader returns before this call on an empty name; that
    // keeps front() and back() valid.
    if (key.front() == '*' || key.back() == '*') loaded.patterns.push_back(key);
    loaded.exact.insert(key);
}

}  // namespace

// name starts as kNullOff, so a record that is never named has no text offset.
flg* flg::alloc(DbMgr* db) {
    auto* f = static_cast<flg*>(cfgstore::NewRecord(db, sizeof(flg), FLG));
    if (f != nullptr) f->name = kNullOff;
    return f;
}

void flg::destroy() {
    // A record that fails the FLG check is neither cleared nor freed.
    if (!QdbPages().checkFree(this, FLG, "flg", 103, 112)) return;
    cfgstore::ClearRecordText(&name);
    cfgstore::FreeRecord(this);
}

const char* flg::flgName() const { return cfgstore::RecordText(name); }

int flg::create(const char* n, int copy) {
    DbMgr* db = OwnerDb(h);
    // With a null db or name the search is skipped, and createNew then rejects the call.
    if (db != nullptr && n != nullptr && find(db, n) != nullptr) {
        if (copy == 0 && db->islocal()) return hv_err(__FILE__, __LINE__, 23, 293, QDB_EXIST, "name %s already in use", n);
        return -1;
    }
    return createNew(n, copy);
}

int flg::createNew(const char* n, int copy) {
    hv_debug(__FILE__, __LINE__, "LD.flg.create", "flg::create: flgname=%s\n", n ? n : "NULL");
    // A 0x01 or newline byte is refused because the table stores one name per line.
    if (n == nullptr || *n == '\0' || std::strpbrk(n, "\x01\n") != nullptr)
        return hv_err(__FILE__, __LINE__, 23, 292, QDB_ARGS, "new name not specified properly");
    DbMgr* db = OwnerDb(h);
    if (db == nullptr) return -1;
    const bool local = copy == 0 && db->islocal();
    if (cfgstore::SetRecordText(db, &name, n) != 0)
        return hv_err(__FILE__, __LINE__, 23, 292, QDB_INT, "the database is full: no room for the name of flag %s", n);
    // Only the local original is marked for writing back; copies are not.
    if (local) pQdb_shgp->changed[qdbshm::kChangedFlags] = 1;
    return 0;
}

// Linear scan over all FLG records of db, and the first equal name wins; n must not be null.
flg* flg::find(DbMgr* db, const char* n) {
    DbIter it;
    it.iterInit(FLG, db);
    for (auto* f = static_cast<flg*>(it.current()); f != nullptr; f = static_cast<flg*>(it.next()))
        if (std::strcmp(f->flgName(), n) == 0) return f;
    return nullptr;
}

// Holds the database lock for the whole text. Each field from qdbstrscan becomes a flag, and empty
// fields are skipped. A failed create frees its record and the loop goes on, ending with -1,
// whereas a full database stops at once.
int flg::createmany(const char* dbsys, char* text, int copy) {
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(dbsys, -1, 1000, 0);
    if (db == nullptr) return -1;
    int rc = 0;
    char* field = nullptr;
    for (char* p = text; p != nullptr;) {
        p = qdbstrscan(p, &field, nullptr);
        if (*field == '\0') continue;
        flg* f = alloc(db);
        if (f == nullptr)
            return hv_err(__FILE__, __LINE__, 23, 292, QDB_INT, "the database is full: no room for flag %s", field);
        if (f->create(field, copy) != 0) {
            cfgstore::SavedError keep;
            f->destroy();
            rc = -1;
        }
    }
    return rc;
}

// Returns -1 only when the file cannot be read. Failures on single lines are reported through
// hv_err and leave the result at 0.
int flg::flg_readall() {
    std::vector<char> buf(kQdbReadMax);
    const int n = qdbreadfile(gps(kPathFlagsTable), buf.data());
    if (n < 0) return -1;
    // The names stored so far: a repeated one is told without a search of
    // the table.
    SetLoading(true);
    const cfgstore::DebugFlagTestFn test = cfgstore::GetDebugFlagTest();
    // Installed before the first line, so every trace during the load tests against the set; the
    // previous test is kept for restoring.
    cfgstore::SetDebugFlagTest(&LoadingDebugTest);
    cfgstore::LoadTableLines(gps(kPathFlagsTable), buf.data(), static_cast<std::size_t>(n), [](char* line) {
        const std::string_view name = cfgstore::WithoutBlanks(line);
        // A line "  abc " stores "abc" and reports that the blanks were dropped.
        if (name.size() != std::strlen(line))
            hv_err(__FILE__, __LINE__, 23, 292, QDB_ARGS, "flag \"%s\" is taken without the blanks around it", line);
        const std::string key(name);
        if (key.empty()) return 0;
        // A name repeated in the file is caught from the set without a table search, which is why
        // createNew is called below instead of create.
        if (LoadedAlready(key))
            return hv_err(__FILE__, __LINE__, 23, 293, QDB_EXIST, "name %s already in use", key.c_str());
        // The lock is taken per line, so other threads can run between lines.
        AUTO_QDB_LOCK(lk);
        DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
        if (db == nullptr) return -1;
        flg* f = alloc(db);
        if (f == nullptr)
            return hv_err(__FILE__, __LINE__, 23, 292, QDB_INT, "the database is full: no room for flag %s", key.c_str());
        if (f->createNew(key.c_str(), 0) != 0) {
            cfgstore::SavedError keep;
            f->destroy();
            return -1;
        }
        NoteLoaded(key);
        return 0;
    });
    // If the saved test was already LoadingDebugTest, null is restored, so the load test is not
    // left installed after the load.
    cfgstore::SetDebugFlagTest(test == &LoadingDebugTest ? nullptr : test);
    // Ends the load and empties the set, so LoadingDebugTest answers 0 again.
    SetLoading(false);
    return 0;
}

// Reads the local database (findDbMgr with null) and appends each name followed by a newline.
void flg::getall(std::string& out) {
    DbIter it;
    it.iterInit(FLG, ShmMgr::findDbMgr(nullptr, 0));
    for (auto* f = static_cast<flg*>(it.current()); f != nullptr; f = static_cast<flg*>(it.next())) {
        out += f->flgName();
        out += '\n';
    }
}

void flg::dbgDump(std::FILE* out, const flg* f) {
    const char* n = f->flgName();
    std::fprintf(out, "flgNm(0x%x)=%s  ", static_cast<unsigned>(f->name), n);
    bool ctrl = false;
    // Hex bytes are printed only when the name holds a byte below 0x20, so control characters
    // become visible.
    for (const char* p = n; *p; ++p) ctrl = ctrl || static_cast<unsigned char>(*p) < 0x20;
    if (ctrl)
        for (const char* p = n; *p; ++p) std::fprintf(out, "%.2x ", static_cast<unsigned char>(*p));
    std::fprintf(out, "\n");
}

int flg::broadcastUpdate(char command, const char* n, DbMgr* db) {
    return CacheUpdateFrame::SendKeyed(db, 'H', command, n);
}

int flg::updateCache(char* record) {
    CacheUpdateFrame::Record r;
    // Parse accepts only the 'a' and 'c' commands; any nonzero result it gives is returned
    // unchanged.
    if (int rc = CacheUpdateFrame::Parse(record, "ac", &r); rc != 0) return rc;
    if (*r.rest == '\0') return -7;
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(r.dbName, -1, 1000, 0);
    // Only copies follow records: no peer changes the local database.
    if (db == nullptr || db->islocal()) return -10;
    int rc = 0;
    // 'a' adds a flag, and the other accepted command, 'c', removes one by name.
    if (r.command == 'a') {
        flg* f = alloc(db);
        // copy 1 makes a duplicate give -1 without a report.
        if (f == nullptr || f->create(r.rest, 1) != 0) {
            cfgstore::SavedError keep;
            if (f != nullptr) f->destroy();
            rc = -8;
        }
    } else if (flg* f = find(db, r.rest)) {
        f->destroy();
    } else {
        rc = -9;
    }
    db->applyStamp(r.before, r.after);
    return rc;
}
