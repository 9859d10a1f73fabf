// Who holds a TCP port of this system, for the report of a listen that
// cannot bind it: the socket bound to the port (/proc/net/tcp and tcp6; a
// listening one first) and a process that holds that socket (its open
// descriptors under /proc), each read within bounds. Run as root, the agent
// sees every process; a holder that cannot be found is reported as unknown.
#pragma once

#include <string>

struct SockPortHolder {
    bool socketFound = false;  // a socket bound to the port
    unsigned uid = 0;          // its owner
    long pid = -1;             // a process holding it, -1 when none was found
    std::string command;       // that process's name
};

// procRoot: "/proc", or a tree of the same form (tests).
SockPortHolder FindSockPortHolder(unsigned short port, const std::string& procRoot = "/proc");
// The user name of uid from the passwd file at path (bounded read), or empty.
std::string SockUserName(unsigned uid, const char* path = "/etc/passwd");
// "user NAME (uid N), pid P (COMMAND)", or as much of it as is known.
std::string DescribeSockPortHolder(const SockPortHolder& holder);
