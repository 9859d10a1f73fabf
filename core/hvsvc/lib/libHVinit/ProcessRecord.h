// The service's record of the processes it started, kept in its run
// directory across its own restarts: a process is the service's by this
// record (its pid and start time), whatever program image or user it runs
// under by now. Beside them, the processes already reported as impostors, so
// that each is reported once, not at every start of the service.
//
// The file is input like any other: its size and its count of entries are
// bounded, a line that does not read as one entry is left out, and an entry
// counts only while its pid still has the start time recorded in this boot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>

namespace hvinit {

// When a process started: clock ticks since the boot (/proc/PID/stat).
// False when the process is gone (or a zombie).
bool ReadStartTicks(int pid, std::uint64_t* ticks);

class ProcessRecord {
public:
    static constexpr std::size_t kMostStarted = 512;
    static constexpr std::size_t kMostReported = 256;
    static constexpr std::size_t kMostBytes = 96 * 1024;

    // "$HV_SYSTEM_DIR/run/hvinit/processes".
    static std::string DefaultPath();
    // Whose the service is, as the tools see it: the owner of the record's
    // directory; the caller's effective user while there is none.
    static uid_t ServiceUid(const std::string& path = DefaultPath());

    explicit ProcessRecord(std::string path = DefaultPath()) : path_(std::move(path)) {}
    // The record, loaded; one that cannot be read is empty: it proves
    // nothing, and the rest of the rule still holds.
    static ProcessRecord Loaded(const std::string& path = DefaultPath());

    // Reads the file. A missing file is an empty record; a file that is not
    // a regular file (a link: ELOOP), is writable by others, is owned by
    // neither root nor the service's user, or is larger than the bound is not
    // read (EPERM, EFBIG) and the next write replaces it. 0 or an errno value.
    int Load();
    // Whether the last Load could not read a file that may hold entries (no
    // descriptor, no memory, an error of the read): until a Load reads it,
    // nothing is written over it, which would drop what it holds.
    bool Unread() const { return unread_ != 0; }

    // The program (as the command names it) pid was started to run, when
    // the record holds pid and it is still that process; nullptr otherwise.
    const std::string* StartedProgram(int pid) const;
    // Records a process just started here, written at once (written beside,
    // renamed over). 0 or an errno value.
    int AddStarted(int pid, const std::string& program);
    // Whether pid is to be reported as an impostor now: neither this run nor
    // an earlier one reported it, and there is room to remember it (the ones
    // that have ended make room). Remembered on disk when true.
    bool FirstReport(int pid);

private:
    struct Entry {
        std::uint64_t ticks = 0;
        std::string program;  // started entries only
    };
    static bool StillRuns(int pid, const Entry& e);
    static bool ProvenGone(int pid, const Entry& e);
    static void Prune(std::map<int, Entry>* entries);
    int Save();

    std::string path_;
    std::map<int, Entry> started_;
    std::map<int, Entry> reported_;
    int unread_ = 0;  // the errno of a Load that left the file unread
};

}  // namespace hvinit
