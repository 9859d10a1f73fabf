// The floor under a confirmed letter's round trip between two systems: the
// same six processes and the same hops as the mailbox round trip (client,
// manager A, agent A, agent B, manager B, a helper on B that sends every
// letter back), each a bare relay that waits in epoll and moves one
// fixed-size message per wake-up, with none of the framework's work. The
// managers keep the protocol's shape: a letter is confirmed back to its
// sender's manager, which answers the sender; a receive waits in the
// manager until a letter comes. Local hops are SOCK_SEQPACKET pairs, as the
// managers' pipes are; the agents' hop is one TCP connection made by the
// caller (over the veth pair between two namespaces).
#pragma once

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace barerelay {

// About a one-packet letter's pipe packet.
constexpr std::size_t kMsgBytes = 160;
enum Kind : char { kSend = 'S', kSent = 's', kReceive = 'V', kGot = 'R', kLetter = 'L', kConfirm = 'K' };

// One whole message, read or written; a stream is read until it is complete.
inline bool Move(int fd, char* m, bool read) {
    for (std::size_t done = 0; done < kMsgBytes;) {
        const ssize_t k = read ? ::recv(fd, m + done, kMsgBytes - done, 0)
                               : ::send(fd, m + done, kMsgBytes - done, MSG_NOSIGNAL);
        if (k <= 0) return false;
        done += static_cast<std::size_t>(k);
    }
    return true;
}

inline bool Put(int fd, char kind) {
    char m[kMsgBytes] = {kind};
    return Move(fd, m, false);
}

// Waits for either descriptor of ep and reads one message from the one
// ready; *from is 0 for a, 1 for the other. False when a peer went away.
inline bool NextOf(int ep, int a, char* m, int* from) {
    epoll_event ev{};
    for (;;) {
        const int n = ::epoll_wait(ep, &ev, 1, -1);
        if (n == 1) break;
        if (n < 0 && errno != EINTR) return false;
    }
    *from = ev.data.fd == a ? 0 : 1;
    return Move(ev.data.fd, m, true);
}

inline int EpollOf(int a, int b) {
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    for (int fd : {a, b}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev);
    }
    return ep;
}

// An agent: whatever comes from one side leaves on the other.
[[noreturn]] inline void Agent(int pipe, int tcp) {
    const int ep = EpollOf(pipe, tcp);
    char m[kMsgBytes];
    for (int from = 0; NextOf(ep, pipe, m, &from) && Move(from == 0 ? tcp : pipe, m, false);) {
    }
    ::_exit(0);
}

// A manager: a send goes out as a letter and is answered when its
// confirmation comes back; a letter that arrives is confirmed and answers a
// waiting receive, or waits for one.
[[noreturn]] inline void Manager(int client, int agent) {
    const int ep = EpollOf(client, agent);
    char m[kMsgBytes];
    bool receiving = false;
    int held = 0;
    for (int from = 0; NextOf(ep, client, m, &from);) {
        bool ok = true;
        if (from == 0 && m[0] == kSend) {
            ok = Put(agent, kLetter);
        } else if (from == 0 && m[0] == kReceive) {
            if (held > 0) {
                --held;
                ok = Put(client, kGot);
            } else {
                receiving = true;
            }
        } else if (from == 1 && m[0] == kLetter) {
            if (receiving) {
                receiving = false;
                ok = Put(client, kGot);
            } else {
                ++held;
            }
            ok = ok && Put(agent, kConfirm);
        } else if (from == 1 && m[0] == kConfirm) {
            ok = Put(client, kSent);
        }
        if (!ok) break;
    }
    ::_exit(0);
}

// Waits for a message of kind on fd.
inline bool Await(int fd, char kind) {
    char m[kMsgBytes];
    return Move(fd, m, true) && m[0] == kind;
}

// The helper on B: receives every letter and sends one back.
[[noreturn]] inline void Helper(int manager) {
    while (Put(manager, kReceive) && Await(manager, kGot) && Put(manager, kSend) && Await(manager, kSent)) {
    }
    ::_exit(0);
}

// The client's round trip: a letter sent (and confirmed), then the one that
// comes back received.
inline bool RoundTrip(int manager) {
    return Put(manager, kSend) && Await(manager, kSent) && Put(manager, kReceive) && Await(manager, kGot);
}

// Starts the five relays around the connected TCP pair (tcpA on A's side,
// tcpB on B's); the pids go to pids. Returns the client's end of manager
// A's pipe, or -1.
inline int Start(int tcpA, int tcpB, std::vector<pid_t>& pids) {
    int cm[2], ma[2], bm[2], mh[2];
    for (int* p : {cm, ma, bm, mh})
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, p) != 0) return -1;
    auto run = [&](auto body) {
        const pid_t pid = ::fork();
        if (pid == 0) body();
        if (pid > 0) pids.push_back(pid);
    };
    run([&] { Manager(cm[1], ma[0]); });
    run([&] { Agent(ma[1], tcpA); });
    run([&] { Agent(bm[0], tcpB); });
    run([&] { Manager(mh[0], bm[1]); });
    run([&] { Helper(mh[1]); });
    for (int fd : {cm[1], ma[0], ma[1], bm[0], bm[1], mh[0], mh[1], tcpA, tcpB}) ::close(fd);
    return cm[0];
}

}  // namespace barerelay
