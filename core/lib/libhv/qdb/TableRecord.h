// Small pieces every table of the database shares: the owning database of a
// record, a record's strings, whether a system name is the local one, and
// keeping the caller's error record across a clean-up.
#pragma once

#include "DbIter.h"
#include "DbMgr.h"
#include "QdbShmLayout.h"
#include "ShmStr.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class AutoQdbLock;

namespace cfgstore {

// The database whose chain holds an element, or null.
DbMgr* OwnerDb(const qdbshm::ElemHeader& h);

// A new element of `size` bytes and type `type` in db's chain, zeroed after
// its header; null when there is no room.
void* NewRecord(DbMgr* db, std::int32_t size, std::int32_t type);
// Frees an element taken by NewRecord through its owner. 0 or -1.
int FreeRecord(void* elem);

// Replaces the string at *slot with a copy of text in db (null or "" and
// keepEmpty false: none). 0, or -1 when the string cannot be stored (the old
// one is gone then).
int SetRecordText(DbMgr* db, ShmOff* slot, const char* text, bool keepEmpty = false);
// Frees the string at *slot and sets it to none.
void ClearRecordText(ShmOff* slot);
// The text at off, "" when none.
const char* RecordText(ShmOff off);

// A null-ended array of qdbnalloc copies of the names (freed with
// qdbfreeit), or null when there are none.
char** NameList(const std::vector<const char*>& names);
// The texts of strings, for NameList (valid while the strings live).
std::vector<const char*> Texts(const std::vector<std::string>& strings);
// The same for the names of every record of type `type` in db (Rec has the
// ShmOff `name`).
template <class Rec>
char** RecordNames(DbMgr* db, std::int32_t type) {
    std::vector<const char*> names;
    DbIter it;
    it.iterInit(type, db);
    for (auto* r = static_cast<Rec*>(it.current()); r != nullptr; r = static_cast<Rec*>(it.next()))
        names.push_back(RecordText(r->name));
    return NameList(names);
}

// What LoadTableLines does with the last line when it has no line end (an
// editor saved it so, or the file was cut inside it). Refused: every line is
// handed on without its line end, and that last one is taken when load
// takes it, with a report. HandedOn: each line is handed on with the line
// end it had, so that load judges a cut record itself.
enum class LineEnds { Refused, HandedOn };

// Reads the table file at path (below the root) and loads it into the
// local database with createmany (copy flag 0), one record at a time (see
// LoadTableLines). 0 once read, whatever records were refused; -1 when the
// file cannot be read.
int LoadTableFile(const char* path, int (*createmany)(const char* dbsys, char* text, int copy),
                  LineEnds ends = LineEnds::Refused);

// Hands the n bytes of a table file's text to load one line (record) at a
// time, as a string of its own; a line may end in CR LF as well as LF. A line that
// holds a control byte other than the field separators (\x01, \x02) and
// tab, and a line that load refuses (a non-zero result with an error set),
// is reported with file and line number to the event log and skipped: one
// damaged record never costs the others. An error load sets while it takes
// the record (0) is reported with file and line too. When a record was
// skipped, the text as it was is kept beside the file (see formats.md) so
// that the next write of the table loses nothing, and the event log names
// the copy.
void LoadTableLines(const char* file, const char* text, std::size_t n, const std::function<int(char* line)>& load,
                    LineEnds ends = LineEnds::Refused);

// Keeps the n bytes of a table file's text beside it, as
// "<file>.damaged.<8 hex digits of its bytes>", before anything replaces
// it. A copy of the same bytes kept before is left as it is (nothing is
// written), and a copy of other bytes is never replaced. The copy's path
// below the root, or "" with *why set when it cannot be written.
std::string KeepTableCopy(const char* file, const char* text, std::size_t n, std::string* why);

// Keeps the table file (a path below the root) as it is now with
// KeepTableCopy, for a write that is about to replace a file whose records
// are not all in the database. 0 when kept (or empty); -1 with the error
// set, naming the file, when it cannot be kept: the write must not go on.
int KeepFileBeforeWrite(const std::string& file);

// Before a write of "<dir>/<name>", the file of table changedIndex: when the
// segment's load left records of it out and could not keep its copy then,
// the copy is kept now (KeepFileBeforeWrite). 0 when the write may go on.
int KeepUnloadedBeforeWrite(int changedIndex, const char* dir, const char* name);

// Writes one table's file "<config>/<file>" from getall's text when its
// changed byte is set, under the lock; the byte is cleared once written.
// More than 500,000 bytes is the critical error tooLargeMsg. 0, or the
// error of qdbwritefile (the byte stays set).
int WriteTableFile(int changedIndex, const char* file, void (*getall)(std::string&), int tooLargeMsg);

// The database of system (null or this system: the local one), loaded when
// it is another system's stale copy, with lk held; null with "System not
// found" (number msgnum, severity 23, code 7) reported.
DbMgr* SystemDb(AutoQdbLock& lk, const char* system, int msgnum);

// text without the blanks (spaces and tabs) before and after it.
std::string_view WithoutBlanks(std::string_view text);

// True when name is null, empty or this system's node name.
bool IsLocalSystem(const char* name);

// Keeps the calling thread's error number and text while a clean-up that
// may report runs, and puts them back (dropping what the clean-up left).
class SavedError {
public:
    SavedError();
    ~SavedError();
    SavedError(const SavedError&) = delete;
    SavedError& operator=(const SavedError&) = delete;

private:
    int errno_;
    char* text_;
};

}  // namespace cfgstore
