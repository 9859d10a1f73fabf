// The table-file line of an instance, loading lines into a database, the
// start-up load of every type's instances file and writing those files.
#include "AutoQdbLock.h"
#include "DbIter.h"
#include "DbMgr.h"
#include "QdbStartup.h"
#include "ShmMgr.h"
#include "SubsysNames.h"
#include "TableRecord.h"
#include "TypeInstanceFiles.h"
#include "elist.h"
#include "hvresource.h"
#include "qdberr.h"
#include "qdbfile.h"
#include "qdbmes.h"
#include "qdbpaths.h"
#include "resource_type.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace {

// A decimal field of a line; 0 when it is not a number in range.
std::int32_t Decimal(const char* text) {
    // Parses the whole field as base 10. For example, "42" gives 42, while "4x", "" and
    // "3000000000" each give 0.
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return 0;
    return static_cast<std::int32_t>(v);
}

// Load tracing is on while the marker file exists under the root's tmp directory.
bool TraceLines() {
    struct stat st {};
    const std::string marker = std::string(cfgstore::RootDir()) + "/tmp/CREATEMANY";
    return ::stat(marker.c_str(), &st) == 0;
}

// The instances of db in the walk order of the files: every listed
// instance followed depth first by those below it, each once.
void WalkOrder(DbMgr* db, std::vector<hvresource*>* out) {
    // The seen set writes an instance that is reached twice (below two parents, or both listed and
    // below) only once, and it ends any cycle.
    std::unordered_set<hvresource*> seen;
    struct Rec {
        static void Go(hvresource* r, std::unordered_set<hvresource*>& seen, std::vector<hvresource*>* out) {
            if (!seen.insert(r).second) return;
            out->push_back(r);
            for (hvresource* b : r->below()) Go(b, seen, out);
        }
    };
    for (hvresource* r : hvresource::listed(db)) Rec::Go(r, seen, out);
}

}  // namespace

// Fields are joined by \x01 in the order createmany reads them. App and typ come first only when
// withAppTyp is set. Init, state and reservation type are single bytes. The tags below the
// instance follow the events, and the line ends with '\n'.
void hvresource::getrec(std::string& out, bool withAppTyp) const {
    if (withAppTyp) {
        out += app();
        out += '\x01';
        out += typ();
        out += '\x01';
    }
    out += tag();
    out += '\x01';
    out += id();
    out += '\x01';
    out += static_cast<char>(inittype);
    out += '\x01';
    out += info();
    out += '\x01';
    out += static_cast<char>(resstate);
    out += '\x01';
    out += get_statedescr();
    out += '\x01';
    out += static_cast<char>(resrvtype);
    out += '\x01';
    out += std::to_string(resrvpid);
    out += '\x01';
    out += std::to_string(resrvpgid);
    out += '\x01';
    elist::getevents(&eventsOff, out);
    for (hvresource* b : below()) {
        out += '\x01';
        out += b->tag();
    }
    out += '\n';
}

// Lines are split in place, since each '\n' becomes '\0', so the text must be writable.
int hvresource::createmany(char* dbname, const char* a, const char* t, resource_type*, char* lines, int remote) {
    AUTO_QDB_LOCK(lk);
    // A name that is not the local system selects that system's database.
    DbMgr* db = lk.getDbMgr(cfgstore::IsLocalSystem(dbname) ? nullptr : dbname, -1, 1000, 0);
    if (db == nullptr) return -1;
    // With neither a nor t given, every line carries app and typ as its first two fields.
    // Otherwise a and t fill f[0] and f[1], and the scan starts at f[2].
    const bool withAppTyp = a == nullptr && t == nullptr;
    const bool trace = TraceLines();
    int rc = 0;
    for (char* line = lines; line != nullptr && *line != '\0';) {
        char* end = std::strchr(line, '\n');
        char* next = end ? end + 1 : nullptr;
        if (end) *end = '\0';
        char* f[12];
        char* p = line;
        const int first = withAppTyp ? 0 : 2;
        f[0] = const_cast<char*>(a ? a : "");
        f[1] = const_cast<char*>(t ? t : "");
        for (int i = first; i < 12; ++i) p = qdbstrscan(p, &f[i], nullptr);
        line = next;
        const char *app = f[0], *typ = f[1];
        char* tg = f[2];
        // A line with an empty tag, such as a blank line, is skipped.
        if (*tg == '\0') continue;
        if (trace)
            hv_err(7, 0, "%s;createmany: tag=%s ident=%s ev=%s resrvtype=%s\n", pQdb_uname ? pQdb_uname : "", tg, f[3],
                   f[11], f[8]);
        hvresource* r = new (*db) hvresource();
        if (r == nullptr) return hv_err(__FILE__, __LINE__, 23, 929, QDB_INT, "no room for resource \"%s\"", tg);
        // The init type is the first byte of field 4.
        if (r->create(dbname, app, typ, static_cast<unsigned char>(*f[4]), tg, f[3], f[5], remote) != 0) {
            cfgstore::SavedError keep;
            delete r;
            // A failed line does not stop the load; the rest are still read and -1 is returned at
            // the end.
            rc = -1;
            continue;
        }
        if (elist::addevents(db, &r->eventsOff, f[11]) != 0) rc = -1;
        // Only a remote load takes state, description, reservation type and pids from the line; a
        // local load keeps what create set.
        if (remote) {
            // An empty state field becomes OSU, and an empty reservation type becomes
            // QDBRESRV_NONE.
            r->resstate = *f[6] ? static_cast<unsigned char>(*f[6]) : OSU;
            // The description is stored only when testctrl accepts it; otherwise its error is
            // cleared and the line still loads.
            if (testctrl(nullptr, 0, f[7]) == 0)
                cfgstore::SetRecordText(db, &r->descrOff, f[7]);
            else
                qdberrclr();
            r->resrvtype = *f[8] ? static_cast<unsigned char>(*f[8]) : QDBRESRV_NONE;
            // A malformed pid field becomes 0 through Decimal.
            r->resrvpid = Decimal(f[9]);
            r->resrvpgid = Decimal(f[10]);
        }
    }
    return rc;
}

int hvresource::ins_readall() {
    return cfgstore::ForEachInstancesFile(true, [](const char* app, const char* typ, char* text) {
        // The start-up load passes each type's app and typ, so the file's lines hold no app or typ
        // fields.
        return createmany(nullptr, app, typ, nullptr, text, 0);
    });
}

// Writes the instances file of every changed type of the local database.
extern "C" int res_sync(const char* dest) {
    qdbpinit();
    // A remote destination is sent request 'b' with an empty body.
    if (!cfgstore::IsLocalSystem(dest)) return qdbsendremote(nullptr, dest, 'E', 'b', "%s", "");
    AUTO_QDB_LOCK(lk);
    DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
    // With no instance changed since the last write, nothing is written and 0 is returned.
    if (db == nullptr || !pQdb_shgp->changed[qdbshm::kChangedInstances]) return 0;
    std::vector<hvresource*> order;
    WalkOrder(db, &order);
    // The text of a type's instances file as the database holds it.
    const auto textOf = [&](const resource_type* t) {
        std::string text;
        for (hvresource* r : order)
            if (std::strcmp(r->app(), t->app()) == 0 && std::strcmp(r->typ(), t->typ()) == 0) r->getrec(text);
        return text;
    };
    const auto dirOf = [](const resource_type* t) {
        char dir[1200];
        std::snprintf(dir, sizeof dir, gps(kPathResourceTypeDir), t->app(), t->typ());
        return std::string(dir);
    };
    // The load left records of some instances file out and could not keep
    // its copy: before the first write, each file that holds other than
    // what the database would write is kept as it is.
    if (pQdb_shgp->unkept[qdbshm::kChangedInstances]) {
        std::vector<char> buf(kQdbReadMax);
        DbIter all;
        all.iterInit(RESTYPE, db);
        for (auto* t = static_cast<resource_type*>(all.current()); t != nullptr; t = static_cast<resource_type*>(all.next())) {
            // Types without a directory are skipped, both here and in the write below.
            if (cfgstore::TypeDir(t->app(), t->typ()).empty()) continue;
            const std::string file = dirOf(t) + "/instances";
            // A failed read gives a negative n, so that file is kept before it is written.
            const int n = cfgstore::ReadTableFile(file.c_str(), buf.data(), buf.size());
            qdberrclr();
            if (n >= 0 && std::string_view(buf.data(), static_cast<std::size_t>(n)) == textOf(t)) continue;
            if (cfgstore::KeepFileBeforeWrite(file) != 0) return -1;
        }
        // Cleared only once every differing file has been kept. An earlier return leaves it set,
        // so the next call checks again.
        pQdb_shgp->unkept[qdbshm::kChangedInstances] = 0;
    }
    int rc = 0;
    DbIter it;
    it.iterInit(RESTYPE, db);
    for (auto* t = static_cast<resource_type*>(it.current()); t != nullptr; t = static_cast<resource_type*>(it.next())) {
        // Only types whose instances changed are rewritten.
        if (!t->inschanged || cfgstore::TypeDir(t->app(), t->typ()).empty()) continue;
        const std::string text = textOf(t);
        if (qdbwritefile(dirOf(t).c_str(), "instances", static_cast<int>(text.size()), text.c_str()) != 0) {
            rc = -1;
            continue;
        }
        // The per-type mark is cleared only after its file is written, so a failed type is retried
        // on the next call.
        t->inschanged = 0;
    }
    // The global flag is cleared only when every write succeeded.
    if (rc == 0) pQdb_shgp->changed[qdbshm::kChangedInstances] = 0;
    return rc;
}
