/*
 * Helpers shared by the table code: records and strings in shared memory, name lists, and the
 * loading and writing of table files. LoadTableLines splits a file's text into lines, strips
 * byte-order marks and carriage returns, and skips lines with control bytes or that the loader
 * refuses. It reports the first 20 lines one by one and, when records were skipped, keeps a copy
 * of the file named by its FNV-1a hash. When that copy cannot be written, MarkUnkept sets the
 * table's unkept flag, and WriteTableFile, through KeepUnloadedBeforeWrite, must keep the file
 * before it may replace it. SavedError sets the library's error state aside for the life of the
 * object and brings it back at the end.
 */
#include "TableRecord.h"

#include "AutoQdbLock.h"
#include "ConfigFileOpen.h"
#include "ShmMgr.h"
#include "qdbfile.h"
#include "qdberr.h"
#include "qdbpaths.h"

#include <cstdio>
#include <string_view>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "platform/EventLog.h"

namespace cfgstore {

DbMgr* OwnerDb(const qdbshm::ElemHeader& h) {
    // owner is an offset into the shared pages; it is accepted only when positive and when the
    // element there is tagged DBMGR.
    if (h.owner <= 0) return nullptr;
    auto* db = QdbPages().at<DbMgr>(h.owner);
    return db != nullptr && db->h.tag == DBMGR ? db : nullptr;
}

void* NewRecord(DbMgr* db, std::int32_t size, std::int32_t type) {
    if (db == nullptr) return nullptr;
    char* p = static_cast<char*>(db->mem().getFreeElem(size, type, nullptr));
    // Only the bytes after the header are zeroed, so getFreeElem's header stays and every field of
    // the new record starts at zero.
    if (p != nullptr) std::memset(p + sizeof(qdbshm::ElemHeader), 0, static_cast<std::size_t>(size) - sizeof(qdbshm::ElemHeader));
    return p;
}

int FreeRecord(void* elem) {
    auto* h = static_cast<qdbshm::ElemHeader*>(elem);
    MemMgr mem(QdbPages(), nullptr, 0);
    // The memory is found through the owner in the header; an owner that cannot be found returns
    // -1 and frees nothing.
    if (!OwnerMem(h->owner, &mem)) return -1;
    return mem.putFreeElem(elem) < 0 ? -1 : 0;
}

int SetRecordText(DbMgr* db, ShmOff* slot, const char* text, bool keepEmpty) {
    // The old string is freed first, so a failed create leaves the slot empty. Null text, or empty
    // text without keepEmpty, also leaves it empty and returns 0.
    ClearRecordText(slot);
    if (text == nullptr || (*text == '\0' && !keepEmpty)) return 0;
    return ShmStr::create(db->mem(), text, slot) ? 0 : -1;
}

void ClearRecordText(ShmOff* slot) {
    if (auto* s = const_cast<ShmStr*>(ShmStrAt(*slot))) ShmStr::destroy(s);
    *slot = kNullOff;
}

const char* RecordText(ShmOff off) {
    const ShmStr* s = ShmStrAt(off);
    // An empty slot reads as "", never as null.
    return s ? s->str() : "";
}

DbMgr* SystemDb(AutoQdbLock& lk, const char* system, int msgnum) {
    // A null, empty or own system name selects the local database (nullptr); a database that
    // cannot be had is reported under the caller's msgnum.
    DbMgr* db = lk.getDbMgr(IsLocalSystem(system) ? nullptr : system, -1, 1000, 1);
    if (db == nullptr)
        hv_err(__FILE__, __LINE__, 23, msgnum, QDB_NOEXIST, "System not found: \"%s\"", system ? system : "");
    return db;
}

// The pointers stay valid only while strings lives on unchanged.
std::vector<const char*> Texts(const std::vector<std::string>& strings) {
    std::vector<const char*> out;
    out.reserve(strings.size());
    for (const std::string& s : strings) out.push_back(s.c_str());
    return out;
}

char** NameList(const std::vector<const char*>& names) {
    // An empty list is nullptr, not a list holding only the terminator; otherwise each name is
    // copied by qdbsavcpy and the list ends with nullptr.
    if (names.empty()) return nullptr;
    auto** list = static_cast<char**>(qdbnalloc((names.size() + 1) * sizeof(char*)));
    for (std::size_t i = 0; i < names.size(); ++i) list[i] = qdbsavcpy(names[i]);
    list[names.size()] = nullptr;
    return list;
}

namespace {

// Each message goes both to standard error and to the event log.
void ReportTable(portlib::platform::EventType type, const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    portlib::platform::ReportEventLog("Holdervane", type, 23, 0, text);
}

void ReportRecord(const char* file, std::size_t line, const std::string& why, bool skipped) {
    ReportTable(portlib::platform::EventType::Warning,
                std::string("qdb: table file ") + file + " line " + std::to_string(line) + ": " + why +
                    (skipped ? "; the record is skipped" : ""));
}

// The first byte of a line no record may hold, or -1.
int ControlByteIn(const char* line, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        // Tab and the 0x01 and 0x02 separators are allowed; any other byte below 0x20, and 0x7F,
        // is returned, so "a\x03b" gives 3.
        if (c < 0x20 && c != 0x01 && c != 0x02 && c != '\t') return c;
        if (c == 0x7F) return c;
    }
    return -1;
}

// Whether the file at path holds exactly the n bytes of text.
bool HoldsExactly(const std::string& path, const char* text, std::size_t n) {
    struct stat st {};
    // lstat is used, so a link, a non-regular file or a file of another size never counts as a
    // match.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) != n)
        return false;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    std::string bytes(n, '\0');
    // fgetc must hit EOF, so a file that grew after stat does not match.
    const bool same = std::fread(bytes.data(), 1, n, in) == n && std::fgetc(in) == EOF &&
                      std::memcmp(bytes.data(), text, n) == 0;
    std::fclose(in);
    return same;
}

// The table whose changed byte covers file (a table path below the root),
// or -1.
int TableIndexOf(std::string_view file) {
    const auto endsWith = [&](std::string_view tail) {
        return file.size() >= tail.size() && file.substr(file.size() - tail.size()) == tail;
    };
    // The four fixed tables match their exact paths; any file ending in "/instances" maps to the
    // instances byte.
    if (file == gps(kPathSystemsTable)) return qdbshm::kChangedSystems;
    if (file == gps(kPathNetworksTable)) return qdbshm::kChangedNetworks;
    if (file == gps(kPathEquivalenciesTable)) return qdbshm::kChangedEquivalencies;
    if (file == gps(kPathFlagsTable)) return qdbshm::kChangedFlags;
    if (endsWith("/instances")) return qdbshm::kChangedInstances;
    return -1;
}

// Notes that a table file holds records the database left out and whose
// copy could not be kept: its next write keeps the copy first.
void MarkUnkept(const char* file) {
    const int index = TableIndexOf(file);
    // Without the shared group, or for a file outside the known tables, nothing is noted.
    if (pQdb_shgp != nullptr && index >= 0) pQdb_shgp->unkept[index] = 1;
}

}  // namespace

std::string KeepTableCopy(const char* file, const char* text, std::size_t n, std::string* why) {
    // Equal content gives the same hash and so the same name, which lets a second load of the same
    // damaged file find the copy it made before.
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < n; ++i) hash = (hash ^ static_cast<unsigned char>(text[i])) * 16777619u;
    // A copy of other bytes under the same name (a clash of the hash) is
    // never replaced: the next free number after the name is taken.
    for (int clash = 0; clash < 100; ++clash) {
        char suffix[40];
        if (clash == 0)
            std::snprintf(suffix, sizeof suffix, ".damaged.%08x", hash);
        else
            std::snprintf(suffix, sizeof suffix, ".damaged.%08x.%d", hash, clash);
        // The names tried are FILE.damaged.HHHHHHHH, then FILE.damaged.HHHHHHHH.1 up to .99.
        const std::string rel = std::string(file) + suffix;
        const std::string full = std::string(RootDir()) + "/" + rel;
        // Kept already (the same file loaded again): nothing is written.
        if (HoldsExactly(full, text, n)) return rel;
        struct stat st {};
        // Any entry under the name that does not hold these bytes, link or file, moves on to the
        // next number.
        if (::lstat(full.c_str(), &st) == 0) continue;
        const std::size_t slash = rel.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : rel.substr(0, slash);
        const std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
        // The write's error text is copied into why before keep is destroyed and puts back the
        // error state of the caller.
        SavedError keep;
        if (qdbwritefile(dir.c_str(), name.c_str(), static_cast<int>(n), text) != 0) {
            *why = Qdb_errbuf != nullptr ? Qdb_errbuf : "the copy cannot be written";
            return "";
        }
        return rel;
    }
    *why = "100 copies of other bytes hold its name";
    return "";
}

int KeepFileBeforeWrite(const std::string& file) {
    // The whole file, however long (the equivalencies grow with the table).
    struct stat st {};
    std::size_t size = kQdbReadMax;
    // A file at least kQdbReadMax bytes long gets a buffer of its size plus one, so the read fits
    // it with its NUL.
    if (::stat((std::string(RootDir()) + "/" + file).c_str(), &st) == 0 && st.st_size >= static_cast<off_t>(size))
        size = static_cast<std::size_t>(st.st_size) + 1;
    std::vector<char> buf(size);
    const int n = ReadTableFile(file.c_str(), buf.data(), buf.size());
    std::string why;
    // A missing or empty file has nothing to keep.
    if (n == 0) return 0;
    if (n > 0 && !KeepTableCopy(file.c_str(), buf.data(), static_cast<std::size_t>(n), &why).empty()) {
        ReportTable(portlib::platform::EventType::Warning,
                    "qdb: table file " + file + ": the file as the load found it is kept, before its first write");
        return 0;
    }
    // A read failure gives its own reason; otherwise why is the one KeepTableCopy set.
    if (n < 0) why = Qdb_errbuf != nullptr ? Qdb_errbuf : "it cannot be read";
    qdberrclr();
    return hv_err(__FILE__, __LINE__, 23, 1297, QDB_UNIX,
                  "table file %s is not written: it holds records the database could not load, and the file as it "
                  "was cannot be kept first: %s",
                  file.c_str(), why.c_str());
}

int KeepUnloadedBeforeWrite(int changedIndex, const char* dir, const char* name) {
    // The flag is cleared only after the copy is kept, so while copying fails, every write of that
    // table returns -1 and leaves the file as it is.
    if (pQdb_shgp == nullptr || !pQdb_shgp->unkept[changedIndex]) return 0;
    if (KeepFileBeforeWrite(std::string(dir) + "/" + name) != 0) return -1;
    pQdb_shgp->unkept[changedIndex] = 0;
    return 0;
}

void LoadTableLines(const char* file, const char* text, std::size_t n, const std::function<int(char* line)>& load,
                    LineEnds ends) {
    // whole keeps the bytes before any byte-order mark is taken off, so the kept copy is the file
    // exactly as read.
    const char* const whole = text;
    const std::size_t wholeSize = n;
    // The lines of one load reported one by one; the rest are only counted,
    // so that a file of damaged lines cannot flood the event log.
    constexpr std::size_t kLinesReported = 20;
    std::size_t reported = 0;
    std::size_t unreported = 0;
    const auto report = [&](std::size_t lineNo, const std::string& why, bool skipped) {
        // Past 20 reported lines, a line is only counted.
        if (reported == kLinesReported) {
            ++unreported;
            return;
        }
        ++reported;
        ReportRecord(file, lineNo, why, skipped);
    };
    // An editor's UTF-8 byte-order mark is no part of the first record.
    if (StartsWithByteOrderMark(std::string_view(text, n))) {
        report(1, "a UTF-8 byte-order mark before the record is taken off", false);
        // The UTF-8 byte-order mark is 3 bytes long.
        text += 3;
        n -= 3;
    }
    std::string skipped;
    std::size_t skippedCount = 0;
    const auto skip = [&](std::size_t lineNo, const std::string& why) {
        report(lineNo, why, true);
        if (++skippedCount <= kLinesReported) skipped += (skipped.empty() ? "" : ", ") + std::to_string(lineNo);
    };
    std::size_t lineNo = 0;
    for (std::size_t at = 0; at < n;) {
        const char* nl = static_cast<const char*>(std::memchr(text + at, '\n', n - at));
        const std::size_t end = nl != nullptr ? static_cast<std::size_t>(nl - text) : n;
        ++lineNo;
        std::string line(text + at, end - at);
        // at moves past the newline; a last line without one ends the loop with at past n.
        at = end + 1;
        // A CRLF line end loses its carriage return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Two saved files joined: the second one's byte-order mark is no
        // part of its first record either; anywhere else it would be part
        // of a name.
        if (StartsWithByteOrderMark(line)) {
            report(lineNo, "a UTF-8 byte-order mark before the record is taken off", false);
            line.erase(0, kByteOrderMark.size());
        }
        // Blank lines are passed over silently, but they still count toward line numbers.
        if (line.empty()) continue;
        if (line.find(kByteOrderMark) != std::string::npos) {
            skip(lineNo, "a UTF-8 byte-order mark inside the record");
            continue;
        }
        if (const int c = ControlByteIn(line.data(), line.size()); c >= 0) {
            char why[64];
            std::snprintf(why, sizeof why, "control byte 0x%02X in the record", c);
            skip(lineNo, why);
            continue;
        }
        // With HandedOn, a line gets its newline back only if it had one in the file.
        if (nl != nullptr && ends == LineEnds::HandedOn) line += '\n';
        qdberrclr();
        // load gets a writable copy of the line and may change it.
        const int rc = load(line.data());
        const int err = Qdb_errno;
        // The error state is read and then cleared, so one line's error is never charged to the
        // next.
        const std::string why = Qdb_errbuf != nullptr && *Qdb_errbuf ? Qdb_errbuf : "not stored (no reason given)";
        qdberrclr();
        // A record is loaded only when load took it: a failure without an
        // error number is a failure still.
        if (rc != 0) {
            skip(lineNo, why);
        } else {
            // A record taken while the loader still set an error is reported as a warning but
            // stays loaded.
            if (err != 0) report(lineNo, why, false);
            // An editor may save the last line without its line end; it may
            // as well have been cut. Taken when it reads whole, and said.
            if (nl == nullptr && ends == LineEnds::Refused)
                report(lineNo, "the last line has no line end; it is taken as it stands", false);
        }
    }
    const std::string more = unreported == 0 ? std::string()
                                             : " (" + std::to_string(unreported) + " more of its lines not reported one by one)";
    if (skipped.empty()) {
        if (!more.empty()) ReportTable(portlib::platform::EventType::Warning, std::string("qdb: table file ") + file + more);
        return;
    }
    // With 25 skipped lines, the list reads the first 20 numbers followed by "and 5 more, 25 in
    // all".
    if (skippedCount > kLinesReported)
        skipped += " and " + std::to_string(skippedCount - kLinesReported) + " more, " + std::to_string(skippedCount) +
                   " in all";
    std::string why;
    const std::string kept = KeepTableCopy(file, whole, wholeSize, &why);
    // Without a copy, the table is marked so that its next write tries to keep the file first.
    if (kept.empty()) MarkUnkept(file);
    if (!kept.empty())
        ReportTable(portlib::platform::EventType::Warning, std::string("qdb: table file ") + file +
                                                                ": records skipped at line " + skipped + more +
                                                                "; the file as it was is kept as " + kept);
    else
        ReportTable(portlib::platform::EventType::Error, std::string("qdb: table file ") + file +
                                                             ": records skipped at line " + skipped + more +
                                                             "; the file as it was cannot be kept yet (tried again "
                                                             "before its first write): " + why);
}

int LoadTableFile(const char* path, int (*createmany)(const char* dbsys, char* text, int copy), LineEnds ends) {
    // A file larger than kQdbReadMax fails the read, so nothing of it is loaded and -1 is
    // returned.
    std::vector<char> buf(kQdbReadMax);
    const int n = qdbreadfile(path, buf.data());
    if (n < 0) return -1;
    LoadTableLines(path, buf.data(), static_cast<std::size_t>(n),
                   [createmany](char* line) { return createmany(nullptr, line, 0); }, ends);
    return 0;
}

int WriteTableFile(int changedIndex, const char* file, void (*getall)(std::string&), int tooLargeMsg) {
    constexpr std::size_t kTableText = 500000;
    AUTO_QDB_LOCK(lk);
    // When the lock cannot be taken, nothing is written and -1 is returned.
    if (lk.lock(-1) != 0) return -1;
    // A table whose changed byte is clear is not written.
    if (!pQdb_shgp->changed[changedIndex]) return 0;
    std::string text;
    getall(text);
    // Text over 500000 bytes is only reported; the write still goes ahead.
    if (text.size() > kTableText) hv_err(__FILE__, __LINE__, 21, tooLargeMsg, "internal buffer too small");
    if (KeepUnloadedBeforeWrite(changedIndex, gps(kPathConfigDir), file) != 0) return -1;
    if (int rc = qdbwritefile(gps(kPathConfigDir), file, static_cast<int>(text.size()), text.c_str()); rc != 0)
        return rc;
    // The changed byte is cleared only after a successful write, so a failed write is tried again
    // on the next call.
    pQdb_shgp->changed[changedIndex] = 0;
    return 0;
}

std::string_view WithoutBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // "  ab c\t" gives "ab c"; text made only of blanks and tabs gives an empty view.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsLocalSystem(const char* name) {
    // A null or empty name counts as the local system, as does a name equal to pQdb_uname.
    return name == nullptr || *name == '\0' || (pQdb_uname != nullptr && std::strcmp(name, pQdb_uname) == 0);
}

// The error text pointer is taken over and the globals cleared, so calls made within the object's
// life start with no error.
SavedError::SavedError() : errno_(Qdb_errno), text_(Qdb_errbuf) {
    Qdb_errbuf = nullptr;
    Qdb_errno = 0;
}

SavedError::~SavedError() {
    // Whatever error arose during the object's life is cleared before the saved one is put back.
    qdberrclr();
    Qdb_errno = errno_;
    Qdb_errbuf = text_;
}

}  // namespace cfgstore
