/*
 * Opens a configuration path read-only with O_NONBLOCK, so a FIFO or device at that path cannot
 * stall the reader, and then classifies what was opened through fstat. Only a regular file keeps
 * its descriptor. An ENOENT failure is split by lstat into a dangling symbolic link or nothing at
 * all.
 */
#include "ConfigFileOpen.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cfgstore {

namespace {

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "no regular file";
}

}  // namespace

ConfigOpen OpenConfigFile(const std::string& path, int* fd, int* err, std::string* why) {
    *fd = -1;
    *err = 0;
    // A FIFO or a device in the file's place is opened without waiting and
    // refused by its kind.
    const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (opened < 0) {
        *err = errno;
        struct stat link {};
        // Any error other than ENOENT is Failed with errno in *err; a link to a missing target
        // also fails with ENOENT, and lstat tells the two apart.
        if (*err != ENOENT) return ConfigOpen::Failed;
        return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) ? ConfigOpen::Dangling
                                                                          : ConfigOpen::Missing;
    }
    struct stat st {};
    if (::fstat(opened, &st) != 0) {
        *err = errno;
        ::close(opened);
        return ConfigOpen::Failed;
    }
    // Every result other than Opened closes the descriptor, so the caller closes only on Opened.
    if (!S_ISREG(st.st_mode)) {
        ::close(opened);
        *why = KindOf(st.st_mode);
        return ConfigOpen::NotRegular;
    }
    *fd = opened;
    return ConfigOpen::Opened;
}

}  // namespace cfgstore
