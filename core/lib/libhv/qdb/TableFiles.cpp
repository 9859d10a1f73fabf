/*
 * Reads and writes the table files below the configuration root, with the asynchronous signals
 * held for each operation. qdbwritefile makes the directory, writes through a symbolic link to its
 * target, keeps an existing file's permission bits and replaces the file in one atomic step,
 * mapping the step that failed to its own message. ReadTableFile reads a whole file into the
 * caller's buffer: a missing file reads as empty, while a dangling link, a file that is not
 * regular or one larger than the buffer is refused. ReadDirEntries lists a directory's names
 * joined by 0x01. The two C entry points at the end pass kQdbReadMax as the buffer size.
 */
#include "ConfigFileOpen.h"
#include "CrashPoint.h"
#include "qdberr.h"
#include "qdbfile.h"
#include "qdbpaths.h"

#include "UnixDir.h"
#include "UnixPath.h"
#include "platform/AtomicFileWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using portlib::platform::AtomicStep;

// A null relative path yields the root followed by a single slash.
std::string UnderRoot(const char* relative) {
    std::string path = cfgstore::RootDir();
    path += '/';
    path += relative ? relative : "";
    return path;
}

// Holds the asynchronous signals for one file operation.
struct SignalHold {
    sigset_t old;
    bool held;
    // held is true only when qdbholdsig returned 0, so the destructor restores the old mask only
    // in that case.
    SignalHold() : held(qdbholdsig(&old) == 0) {}
    ~SignalHold() {
        if (held) qdbrlssig(&old);
    }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;
};

// Reports a failed system call with its error number.
int SysFailure(int err, int msgnum, const char* what, const std::string& path) {
    // The caller's error number is put back into errno just before the report, because it may be a
    // returned code (such as WriteFileAtomically's) rather than the current errno.
    errno = err;
    return hv_err(24, msgnum, "%s(%s) failed", what, path.c_str());
}

// The number of the line the n-th byte of text is in (from 1).
std::size_t LineAt(const char* text, std::size_t n) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < n; ++i)
        if (text[i] == '\n') ++line;
    return line;
}

int ReportOverflow(const std::string& path, std::size_t line, std::size_t size) {
    return hv_err(23, 315, QDB_TABLESIZE, "read buffer overflow (MAX=%d) in table file %s at line %zu\n",
                  static_cast<int>(size), path.c_str(), line);
}

// The file a symbolic link at path names, followed link by link (at most
// 40, as the kernel does); path itself when it is no link.
std::string LinkTarget(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        char target[4096];
        // A result of zero or less means the path is no link, or cannot be read as one, and that
        // ends the walk.
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0) return path;
        const std::string next(target, static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        // A relative target is resolved against the link's directory, so "/cfg/t/sys" pointing to
        // "sys2" continues at "/cfg/t/sys2".
        path = next[0] == '/' || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
    }
    return path;
}

// A failed read of a table file: the file and the system's reason.
int ReadFailure(int err, int msgnum, const char* what, const std::string& path) {
    return hv_err(23, msgnum, QDB_TABLEREAD, "%s(%s) failed: %s", what, path.c_str(), std::strerror(err));
}

}  // namespace

extern "C" int qdbwritefile(const char* dir, const char* name, int length, const char* data) {
    // Null data is accepted only with length 0, which writes an empty file.
    if (name == nullptr || length < 0 || (data == nullptr && length > 0))
        return hv_err(23, 1297, QDB_ARGS, "qdbwritefile: bad arguments (length %d)", length);
    SignalHold hold;
    const std::string dirPath = UnderRoot(dir);
    if (portlib::mkdirp(dirPath.c_str(), 0700) != 0) return SysFailure(errno, 1295, "mkdirp", dirPath);
    // A table that is a symbolic link is written through to its target.
    const std::string path = LinkTarget(dirPath + "/" + name);
    struct stat st {};
    // A replaced file keeps its permission bits; a new file gets 0600.
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600;
    AtomicStep step = AtomicStep::None;
    cfgstore::CrashPoint("table-file-write");
    int rc = portlib::platform::WriteFileAtomically(path, std::string_view(data ? data : "", length), mode,
                                                    portlib::platform::AtomicMode::Replace, &step);
    // step names the step that failed, and None means the file was written. Rename and SyncDir
    // share message 1298 with close.
    switch (step) {
    case AtomicStep::None: return 0;
    case AtomicStep::Open: return SysFailure(rc, 1296, "open", path);
    case AtomicStep::Write: return SysFailure(rc, 1297, "write", path);
    case AtomicStep::Close: return SysFailure(rc, 1298, "close", path);
    case AtomicStep::Rename:
    case AtomicStep::SyncDir: return SysFailure(rc, 1298, "rename", path);
    }
    // Reached only for a step value that none of the cases above names.
    return -1;
}

namespace cfgstore {

int ReadTableFile(const char* relative, char* buf, std::size_t size) {
    if (buf == nullptr || size == 0) return hv_err(23, 1299, QDB_ARGS, "qdbreadfile: no buffer");
    SignalHold hold;
    const std::string path = UnderRoot(relative);
    int fd = -1;
    int err = 0;
    std::string kind;
    switch (OpenConfigFile(path, &fd, &err, &kind)) {
    case ConfigOpen::Opened: break;
    // A missing table file reads as an empty table, returning 0 with an empty string.
    case ConfigOpen::Missing: buf[0] = '\0'; return 0;
    case ConfigOpen::Dangling:
        // Loaded as empty, its next write would replace the link.
        return hv_err(23, 1299, QDB_TABLEREAD, "table file %s is a symbolic link to nothing", path.c_str());
    case ConfigOpen::NotRegular:
        return hv_err(23, 1299, QDB_TABLEKIND, "table file %s is %s, not a regular file", path.c_str(), kind.c_str());
    case ConfigOpen::Failed: return ReadFailure(err, 1299, "open", path);
    }
    std::size_t total = 0;
    // One byte is kept back for the terminating NUL.
    const std::size_t room = size - 1;
    for (;;) {
        char probe;
        // Once the buffer is full, one more byte tells an over-large file.
        char* into = total < room ? buf + total : &probe;
        std::size_t want = total < room ? room - total : 1;
        ssize_t n = ::read(fd, into, want);
        // A read cut short by a signal is simply tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            return ReadFailure(err, 1300, "read", path);
        }
        if (n == 0) break;
        if (into == &probe) {
            ::close(fd);
            buf[room] = '\0';
            return ReportOverflow(path, LineAt(buf, room), size);
        }
        total += static_cast<std::size_t>(n);
    }
    // A failed close is reported even though every byte was read.
    if (::close(fd) != 0) return ReadFailure(errno, 1301, "close", path);
    buf[total] = '\0';
    return static_cast<int>(total);
}

int ReadDirEntries(const char* dir, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return hv_err(23, 1302, QDB_ARGS, "qdbreaddirent: no buffer");
    const std::string path = UnderRoot(dir);
    out[0] = '\0';
    errno = 0;
    portlib::DIR* d = portlib::opendir(path.c_str());
    if (d == nullptr) {
        // A missing directory lists as empty.
        if (errno == ENOENT) return 0;
        return SysFailure(errno, 1302, "opendir", path);
    }
    std::size_t used = 0;
    while (portlib::dirent* e = portlib::readdir(d)) {
        // Every name beginning with a dot is left out, including "." and "..".
        if (e->d_name[0] == '.') continue;
        std::size_t len = std::strlen(e->d_name);
        // The +1 is the separator, and >= keeps one byte for the NUL. With size 10, "abc" uses 4
        // bytes and "defg" brings the total to 9. A further name of any length then overflows, and
        // the list comes back empty.
        if (used + len + 1 >= size) {
            portlib::closedir(d);
            out[0] = '\0';
            return hv_err(23, 315, "read buffer overflow (MAX=%d) listing %s\n", static_cast<int>(size), path.c_str());
        }
        std::memcpy(out + used, e->d_name, len);
        used += len;
        out[used++] = '\x01';
    }
    portlib::closedir(d);
    // The trailing separator becomes the terminator, so "a\x01b\x01" ends as "a\x01b".
    out[used ? used - 1 : 0] = '\0';
    return 0;
}

}  // namespace cfgstore

extern "C" int qdbreadfile(const char* path, char* buf) { return cfgstore::ReadTableFile(path, buf, kQdbReadMax); }

extern "C" int qdbreaddirent(const char* dir, char* out) {
    return cfgstore::ReadDirEntries(dir, out, kQdbReadMax);
}
