// An smbd of the test's own: its configuration, private, lock, state, cache
// and pid directories below one directory, listening on the loopback of a
// network namespace the test made, with an include the test names. Every
// wait is bounded; the destructor stops smbd and the RPC helper it starts
// (each a process group of its own) and waits for them to end.
#pragma once

#include "NetnsLab.h"
#include "ToolRun.h"

#include <chrono>
#include <fcntl.h>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sambalab {

// The program where Debian installs it; empty when it is not there.
inline std::string Find(const std::string& name) {
    for (const char* dir : {"/usr/sbin/", "/usr/bin/"}) {
        const std::string path = dir + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}

// What is missing for a test that runs smbd; empty when nothing is.
inline std::string Missing() {
    for (const char* program : {"smbd", "smbclient", "smbcontrol"})
        if (Find(program).empty()) return std::string(program) + " is not installed (scripts/install-deps.sh)";
    return {};
}

// The [global] section of a configuration below dir, taking the include;
// the directories it names are made.
inline std::string GlobalSection(const std::string& dir, const std::string& include) {
    for (const char* sub : {"private", "lock", "state", "cache", "pid", "ncalrpc"})
        ::mkdir((dir + "/" + sub).c_str(), 0700);
    std::string text = "[global]\n\tnetbios name = HVLAB\n\tworkgroup = HVLABWG\n\tserver role = standalone server\n"
                       "\tinterfaces = 127.0.0.1/8\n\tbind interfaces only = yes\n\tdisable netbios = yes\n"
                       "\tload printers = no\n\tprintcap name = /dev/null\n\tdisable spoolss = yes\n";
    const char* areas[][2] = {{"private dir", "private"},   {"lock directory", "lock"},
                              {"state directory", "state"}, {"cache directory", "cache"},
                              {"pid directory", "pid"},     {"ncalrpc dir", "ncalrpc"}};
    for (const auto& [key, sub] : areas) text += std::string("\t") + key + " = " + dir + "/" + sub + "\n";
    text += "\tlog file = " + dir + "/log.%m\n\tinclude = " + include + "\n";
    return text;
}

class Smbd {
public:
    // dir must exist; the configuration is dir/smb.conf.
    Smbd(const netnslab::Namespace& ns, const std::string& dir, const std::string& include) : ns_(ns), dir_(dir) {
        std::ofstream(Config()) << GlobalSection(dir, include);
        if (ns.Shell("ip link set lo up") != 0) return;
        const std::vector<std::string> argv =
            ns.Inside({Find("smbd"), "--foreground", "--configfile=" + Config(), "--debuglevel=1"});
        pid_ = ::fork();
        if (pid_ == 0) {
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Smbd() { Stop(); }
    Smbd(const Smbd&) = delete;
    Smbd& operator=(const Smbd&) = delete;

    std::string Config() const { return dir_ + "/smb.conf"; }

    // "Disk|NAME|comment" lines of an anonymous listing, once `wanted`
    // returns true for the listing or the deadline passed (the last one).
    template <class Wanted>
    std::string ListUntil(Wanted wanted, int deadlineMs = 20000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
        std::string disks;
        for (;;) {
            const auto r = hvtoolstest::RunArgv(
                ns_.Inside({Find("smbclient"), "--no-pass", "--grepable", "--configfile=" + Config(), "-L",
                            "//127.0.0.1"}),
                10000);
            disks.clear();
            std::istringstream lines(r.out);
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("Disk|", 0) == 0) disks += line + "\n";
            if ((r.exitCode == 0 && wanted(disks)) || std::chrono::steady_clock::now() > deadline) return disks;
            // smbd is still starting or reloading: ask again shortly.
            ::usleep(100000);
        }
    }

    void Stop() {
        if (pid_ <= 0) return;
        // smbd leads its own process group; the RPC helper it started leads
        // another and writes its pid beside smbd's.
        std::vector<pid_t> groups{pid_};
        std::ifstream helper(dir_ + "/pid/samba-dcerpcd.pid");
        if (pid_t p = 0; helper >> p && p > 1) groups.push_back(p);
        for (pid_t g : groups) ::kill(-g, SIGTERM);
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool reaped = false;
        for (;;) {
            if (!reaped) reaped = ::waitpid(pid_, nullptr, WNOHANG) == pid_;
            bool alive = !reaped;
            for (pid_t g : groups) alive = alive || ::kill(-g, 0) == 0;
            if (!alive) break;
            if (std::chrono::steady_clock::now() > deadline) {
                for (pid_t g : groups) ::kill(-g, SIGKILL);
                ::kill(pid_, SIGKILL);
                if (!reaped) ::waitpid(pid_, nullptr, 0);
                break;
            }
            ::usleep(20000);
        }
        pid_ = -1;
    }

private:
    const netnslab::Namespace& ns_;
    std::string dir_;
    pid_t pid_ = -1;
};

}  // namespace sambalab
