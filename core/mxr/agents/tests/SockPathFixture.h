// The socket agent in one world over loopback, for the path tests: a path
// whose remote alias is this system itself connects to its own listener, so
// both of its heads (inbound and outbound) live in the one world. This
// system is "localhost"; paths connect to "127.0.0.1", so the name the peer
// gives itself differs from the path's alias, as it may between two
// systems. Strangers are raw TCP clients speaking the agents' packet format.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BaseAddr.h"
#include "SOCKCAMsgRcvr.h"
#include "SOCKCAMsgRcvrAddHostSM.h"
#include "SOCKCASetUpListenSM.h"
#include "SOCKCAWorld.h"
#include "SOCKConnectPollAdptr.h"
#include "SOCKListenPollAdptr.h"
#include "SOCKPipeHead.h"
#include "SOCKPipePollAdptr.h"
#include "SetUpRetryDelay.h"
#include "PipeDeRegMsg.h"
#include "PipeHeartBeatMsg.h"
#include "PipeInitMsg.h"
#include "PipeRegMsg.h"
#include "SockPeerTable.h"
#include "SockPrivilegedPort.h"
#include "SockTestSupport.h"
#include "platform/tests/TempSystemDir.h"

namespace socktest {

inline unsigned short FreePort() {
    LoopbackListener l;
    return l.port;  // closed again when l goes
}

// A socket connected to 127.0.0.1:port (blocking) from a privileged port,
// as the peer's agent connects, or -1 with errno set.
inline int ConnectLoopback(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unsigned short source = 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    if (BindPrivilegedPort(fd, htonl(INADDR_LOOPBACK), &source) == 0 &&
        ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
        return fd;
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
}

// 0 when a connect to 127.0.0.1:port is accepted (by the kernel), else errno.
inline int ConnectOutcome(unsigned short port) {
    const int fd = ConnectLoopback(port);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

// A TCP client of 127.0.0.1:port leaving from the address from (127.x.y.z),
// blocking; -1 when the connect failed. From a privileged port (a root
// process there) unless privileged is false (any user's process).
inline int ConnectFrom(const char* from, unsigned short port, bool privileged = true) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(port);
    unsigned short source = 0;
    const int bound = privileged ? BindPrivilegedPort(fd, local.sin_addr.s_addr, &source)
                                 : ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    if (bound != 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline void SendAll(int fd, const std::string& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Whether the agent closed fd's connection: what it sent read and dropped,
// then the end of the stream (or a reset) within ms.
inline bool ClosedByPeer(int fd, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[2048];
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) != 1) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n <= 0 && !(n < 0 && errno == EAGAIN)) return true;
    }
    return false;
}

inline size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

inline BaseMsgPtr Init(const char* host, long pid) { return BaseMsgPtr(new PipeInitMsg(bStr(host), pid, pid, 512)); }

class SockPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("MXRHOSTNAME", "localhost", 1);
        BaseAddr::SetCurrentHost(bStr("localhost"));
        BaseWorld::SetDispatchReadyFlg(1);
        world.SetDfltPollTimer(20);
        world.StartReceiver();
        rcvr = world.GetSockCAMsgRcvrPtr();
    }
    void TearDown() override { BaseWorld::SetDispatchReadyFlg(0); }

    // Runs the loop until pred holds or ms pass; pred's last answer.
    bool RunUntil(const std::function<bool()>& pred, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            world.Run();
        }
        return true;
    }
    void RunFor(int ms, const std::function<void()>& each = {}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            world.Run();
            if (each) each();
        }
    }
    template <class APtr>
    int Count() {
        int n = 0;
        BasePollAdptrLstIter it(world.GetPollManager().GetPollAdptrLst());
        for (BasePollAdptrPtr a = it.First(); a.GetPtr() != nullptr; a = it.Next())
            if (APtr{BasePtr(a.GetPtr())}.Ok()) ++n;
        return n;
    }
    SOCKPipeHeadPtr Head(SOCKPipeHead::enDir dir, const bStr& device) {
        BasePollAdptrLstIter it(world.GetPollManager().GetPollAdptrLst());
        for (BasePollAdptrPtr a = it.First(); a.GetPtr() != nullptr; a = it.Next()) {
            const SOCKPipePollAdptrPtr sp{BasePtr(a.GetPtr())};
            if (!sp.Ok()) continue;
            const SOCKPipeHeadPtr h{BasePtr(sp->GetPipeHeadPtr().GetPtr())};
            if (h.Ok() && h->GetInOrOut() == dir && h->GetDevicePath() == device) return h;
        }
        return SOCKPipeHeadPtr();
    }
    DestHostEntPtr Path(unsigned short port, int hbInterval = 1, int hbMaxMiss = 2) {
        device = bStr(("TCPIP:" + std::to_string(port)).c_str());
        return DestHostEntPtr(new DestHostEnt(bStr("127.0.0.1"), 3, bStr(), device, bStr("localhost"), hbInterval,
                                              hbMaxMiss, 0));
    }
    // A listen on a free port for a path to the system peer at 127.0.0.1,
    // without the path's connect.
    unsigned short ListenFor(const char* peer, int hbInterval = 1, int hbMaxMiss = 2) {
        const unsigned short port = FreePort();
        device = bStr(("TCPIP:" + std::to_string(port)).c_str());
        SockPeerAdd(device, bStr("127.0.0.1"), bStr(peer));
        SOCKCASetUpListenSMPtr listen(
            new SOCKCASetUpListenSM(bStr("localhost"), world.GetSockNetConfig(), device, 0, hbInterval, hbMaxMiss));
        listen->KickStart();
        EXPECT_TRUE(RunUntil([&] { return Count<SOCKListenPollAdptrPtr>() == 1; }, 3000));
        return port;
    }
    int CountIn() {
        int n = 0;
        BasePollAdptrLstIter it(world.GetPollManager().GetPollAdptrLst());
        for (BasePollAdptrPtr a = it.First(); a.GetPtr() != nullptr; a = it.Next()) {
            const SOCKPipeHeadPtr h = SockHeadOf(a);
            if (h.Ok() && h->GetInOrOut() == SOCKPipeHead::__IN) ++n;
        }
        return n;
    }
    std::string EventLog() const {
        std::ifstream f(sys.Path() + "/log/eventlog");
        std::stringstream text;
        text << f.rdbuf();
        return text.str();
    }
    // Both heads of the path up: the outbound one has the peer's PipeInitMsg,
    // the inbound one counts the peer ALIVE.
    bool PathUp() {
        const SOCKPipeHeadPtr in = Head(SOCKPipeHead::__IN, device);
        const SOCKPipeHeadPtr out = Head(SOCKPipeHead::__OUT, device);
        return in.Ok() && out.Ok() && out->GetGotInit() != 0 && in->GetHbStatus() == PipeHead::ALIVE;
    }

    // A live path with interval 1 s and 2 misses: any stall of the loop near
    // 2 s would make its inbound head declare the peer DEAD. Its device,
    // empty when it did not come up.
    bStr LiveWatchedPath(DestHostEntPtr* path) {
        *path = Path(FreePort(), 1, 2);
        if (rcvr->AddHost(*path) != 0 || !RunUntil([&] { return PathUp(); }, 5000)) return bStr();
        return device;
    }
    // Runs the loop for ms: the turns in which in did not count its peer ALIVE.
    int TurnsNotAlive(const SOCKPipeHeadPtr& in, int ms) {
        int turns = 0;
        RunFor(ms, [&] {
            if (in->GetHbStatus() != PipeHead::ALIVE) ++turns;
        });
        return turns;
    }

    hvtest::TempSystemDir sys;
    SOCKCAWorld world{bStr(), bStr("TCPIP"), 6, 5};
    SOCKCAMsgRcvrPtr rcvr;
    bStr device;
};

}  // namespace socktest
