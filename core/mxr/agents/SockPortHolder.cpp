#include "SockPortHolder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {
constexpr int kMaxSocketLines = 65536;   // per table
constexpr int kMaxProcesses = 65536;
constexpr int kMaxDescriptors = 200000;  // over all processes
constexpr std::size_t kMaxLine = 1024;

struct BoundSocket {
    unsigned long inode = 0;
    unsigned uid = 0;
    bool listening = false;
};

// The first socket of the table bound to port: a listening one if there is.
bool FindInTable(const std::string& path, unsigned short port, BoundSocket* found) {
    std::ifstream in(path);
    char buf[kMaxLine + 1];
    bool any = found->inode != 0;
    in.getline(buf, sizeof buf);  // the heading
    for (int n = 0; n < kMaxSocketLines && in.getline(buf, sizeof buf); ++n) {
        std::istringstream fields(buf);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned uid = 0;
        unsigned long timeout = 0, inode = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        const auto colon = local.rfind(':');
        if (colon == std::string::npos || inode == 0) continue;
        if (std::strtoul(local.c_str() + colon + 1, nullptr, 16) != port) continue;
        const bool listening = state == "0A";
        if (any && (found->listening || !listening)) continue;
        *found = BoundSocket{inode, uid, listening};
        any = true;
    }
    return any;
}

// A process's name is its owner's choice: shown with printable bytes only.
std::string ProcessName(const std::string& path) {
    std::ifstream in(path);
    char buf[64] = {};
    in.getline(buf, sizeof buf);
    std::string name(buf);
    for (char& c : name)
        if (c < 0x20 || c > 0x7e) c = '?';
    return name;
}
}  // namespace

SockPortHolder FindSockPortHolder(unsigned short port, const std::string& procRoot) {
    SockPortHolder holder;
    BoundSocket sock;
    FindInTable(procRoot + "/net/tcp", port, &sock);
    FindInTable(procRoot + "/net/tcp6", port, &sock);
    if (sock.inode == 0) return holder;
    holder.socketFound = true;
    holder.uid = sock.uid;
    const std::string wanted = "socket:[" + std::to_string(sock.inode) + "]";
    DIR* procs = ::opendir(procRoot.c_str());
    if (procs == nullptr) return holder;
    int processes = 0;
    int descriptors = 0;
    for (dirent* e; holder.pid < 0 && processes < kMaxProcesses && descriptors < kMaxDescriptors &&
                    (e = ::readdir(procs)) != nullptr;) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        ++processes;
        const std::string dir = procRoot + "/" + e->d_name;
        // Only the socket's owner's processes can have made it; a socket
        // handed to a process of another user is not looked for.
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0 || st.st_uid != sock.uid) continue;
        DIR* fds = ::opendir((dir + "/fd").c_str());
        if (fds == nullptr) continue;
        for (dirent* f; descriptors < kMaxDescriptors && (f = ::readdir(fds)) != nullptr;) {
            if (f->d_name[0] == '.') continue;
            ++descriptors;
            char link[64];
            const ssize_t n = ::readlinkat(::dirfd(fds), f->d_name, link, sizeof link - 1);
            if (n <= 0) continue;
            link[n] = '\0';
            if (wanted == link) {
                holder.pid = pid;
                holder.command = ProcessName(dir + "/comm");
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(procs);
    return holder;
}

std::string SockUserName(unsigned uid, const char* path) {
    constexpr int kMaxEntries = 65536;
    std::ifstream in(path);
    char buf[kMaxLine + 1];
    for (int n = 0; n < kMaxEntries && in.getline(buf, sizeof buf); ++n) {
        // name:password:uid:...
        std::string line(buf);
        const auto first = line.find(':');
        if (first == std::string::npos || first == 0) continue;
        const auto second = line.find(':', first + 1);
        if (second == std::string::npos) continue;
        char* end = nullptr;
        const unsigned long value = std::strtoul(line.c_str() + second + 1, &end, 10);
        if (end == line.c_str() + second + 1 || *end != ':') continue;
        if (value == uid) return line.substr(0, first);
    }
    return {};
}

std::string DescribeSockPortHolder(const SockPortHolder& holder) {
    if (!holder.socketFound) return "a process that could not be found";
    const std::string name = SockUserName(holder.uid);
    std::string text = "user " + (name.empty() ? std::string("?") : name) + " (uid " + std::to_string(holder.uid) + ")";
    if (holder.pid > 0)
        text += ", pid " + std::to_string(holder.pid) + " (" + holder.command + ")";
    else
        text += ", pid unknown";
    return text;
}
