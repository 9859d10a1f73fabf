// Whoever listens at the peer's path port is taken for the peer's agent only
// once the peer's agent names the connection over its own connection to this
// system: an impostor there (a local user of the peer who took the port while
// the peer's agent was down) gets this system's introduction and heartbeats
// and nothing else, makes no path come up, and closes nothing of the real
// peer's however often it drops the connection. A listen whose port another
// process holds names that process.
#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <set>

#include "ClassDefine.h"
#include "LocalForms.h"
#include "LogicalAddrEnt.h"
#include "MxrAdminReportOutConnCompleteReqMsg.h"
#include "SockAcceptedMsg.h"
#include "SockPathFixture.h"
#include "platform/TestTimeScale.h"

// The impostor's end: introduces itself as PEER and records the class of
// every pipe message it is sent; anything else it is sent is a fault.
class SockImpostorHead : public PipeHead {
    MXR_LOCAL_CLASS(SockImpostorHead, PipeHead);
    MXR_FIELDS();

public:
    SockImpostorHead() = default;
    explicit SockImpostorHead(int fd) : PipeHead(fd) { SetIntroducedHost(bStr("PEER")); }
    BasePtr GetaPollAdptrPtr(int fd) override { return BasePtr(new SOCKPipePollAdptr(fd, this)); }
    bool TakesPeerMessages() const override { return false; }
    void ReportPeerFault(const std::string& line) override { faults.push_back(line); }

    std::vector<std::string> kinds;
    std::vector<std::string> faults;

protected:
    void ConsumePipeMsg(const BaseMsgPtr& msg) override { kinds.emplace_back(msg->GetClassName()); }
};
MXR_COMPANION_PTR(SockImpostorHead);
MXR_LOCAL_CLASS_DEFINE_CUSTOM(SockImpostorHead);
MXR_LOCAL_FORMS(SockImpostorHead, BaseMsgRcvr);

// Stands for the administrator and the local manager: the class of every
// message the agent sends them.
class SockAdminRecorder : public BaseMsgRcvr {
    MXR_LOCAL_CLASS(SockAdminRecorder, BaseMsgRcvr);
    MXR_FIELDS();

public:
    enMsgResult MsgHdlr(const BaseMsgPtr& msg, const BasePktCtrlPtr&) override {
        got.emplace_back(msg->GetClassName());
        if (const MxrAdminReportOutConnCompleteReqMsgPtr r(msg); r.Ok() && r->GetInHBStatus() == PipeHead::ALIVE)
            ++aliveReports;
        return PROCESSED;
    }
    int Count(const std::string& cls) const { return static_cast<int>(std::count(got.begin(), got.end(), cls)); }

    std::vector<std::string> got;
    int aliveReports = 0;
};
MXR_COMPANION_PTR(SockAdminRecorder);
MXR_LOCAL_CLASS_DEFINE_CUSTOM(SockAdminRecorder);
MXR_LOCAL_FORMS(SockAdminRecorder, BaseMsgRcvr);

namespace {

using namespace socktest;

class SockProofTest : public SockPathTest {
protected:
    void SetUp() override {
        SockPathTest::SetUp();
        admin = SockAdminRecorderPtr(new SockAdminRecorder());
        adminName = LogicalAddrEntPtr(new LogicalAddrEnt(LogicalAddr::MXRADMIN, BaseAddrPtr(admin->GetAddrPtr())));
        managerRoute = BaseAddrEntPtr(new BaseAddrEnt(BaseAddr::GetCurrentHost(), 0, 0, admin.GetPtr()));
    }
    void TearDown() override {
        for (BasePtr left; (left = GetAddHostSMLst().GetLast()).GetPtr() != nullptr;) {
            SOCKCAMsgRcvrAddHostSMPtr{left}->CleanUp();
            GetAddHostSMLst().RemoveItem(left);
        }
        managerRoute = BaseAddrEntPtr();
        adminName = LogicalAddrEntPtr();
        SockPathTest::TearDown();
    }
    // This system's connect to the path's peer at alias (an address).
    void ConnectTo(const char* alias) {
        SOCKCAMsgRcvrAddHostSMPtr sm(
            new SOCKCAMsgRcvrAddHostSM(bStr(alias), world.GetSockNetConfig(), device, 1, 1, 2, 0));
        sm->KickStart();
    }

    // The path's peer at its other address, 127.0.0.2, where an impostor
    // listens on the path's port p: the impostor's listening socket, or -1.
    int ListenAtPeersOtherAddress(unsigned short p) {
        SockPeerAdd(device, bStr("127.0.0.2"), bStr("PEER"));
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(p);
        ::inet_pton(AF_INET, "127.0.0.2", &at.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 4) != 0) {
            ADD_FAILURE() << "the impostor's listen: " << std::strerror(errno);
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // The peer's agent connected to this system's listen at p from a
    // privileged port, introduced, and its connection ALIVE here: its
    // socket, or -1.
    int IntroducedPeer(unsigned short p) {
        const int fd = ConnectLoopback(p);
        if (fd < 0) return -1;
        SendAll(fd, PipeBytesOf(Init("PEER", 4242)));
        if (RunUntil([&] {
                const SOCKPipeHeadPtr in = Head(SOCKPipeHead::__IN, device);
                return in.Ok() && in->GetHbStatus() == PipeHead::ALIVE;
            }, 3000))
            return fd;
        ADD_FAILURE() << "the peer's agent's connection is not ALIVE";
        ::close(fd);
        return -1;
    }

    SockAdminRecorderPtr admin;
    LogicalAddrEntPtr adminName;
    BaseAddrEntPtr managerRoute;
};

// The real peer's agent on an unprivileged port (a path to this system
// itself): its word proves the connection, and the path comes up in full.
TEST_F(SockProofTest, ThePeersAgentNamesTheConnectionAndThePathComesUpOnAnUnprivilegedPort) {
    DestHostEntPtr path;
    ASSERT_NE(LiveWatchedPath(&path).StrLen(), 0u);
    ASSERT_GE(device.StrLen(), 7u);
    const SOCKPipeHeadPtr out = Head(SOCKPipeHead::__OUT, device);
    // (Its reports and registration lead back over the path itself here: a
    // path to this very system routes this system's host through it.)
    ASSERT_TRUE(RunUntil([&] { return out->IsProven(); }, 3000));
    EXPECT_TRUE(out->TakesPeerMessages());
    EXPECT_GT(out->GetAddrEntLst().GetItemCnt(), 0);
    rcvr->DeleteHost(path);
}

// The impostor takes this system's connection and answers as the peer. It
// reads this system's introduction and heartbeats only, though this system
// has messages for the peer; no route leads to it, the manager and the
// administrator hear nothing of the connection, and nothing it sends is taken.
TEST_F(SockProofTest, AnImpostorAtThePeersPortGetsOnlyTheIntroductionAndHeartbeats) {
    LoopbackListener port;  // an unprivileged port, as any local user may take
    device = bStr(("TCPIP:" + std::to_string(port.port)).c_str());
    SockPeerAdd(device, bStr("127.0.0.1"), bStr("PEER"));
    ConnectTo("127.0.0.1");
    ASSERT_TRUE(RunUntil([&] { return Head(SOCKPipeHead::__OUT, device).Ok(); }, 5000));
    const int fd = port.Accept();
    ASSERT_GE(fd, 0);
    SockImpostorHeadPtr impostor(new SockImpostorHead(fd));
    ASSERT_EQ(impostor->Initialize(), 0);
    const SOCKPipeHeadPtr out = Head(SOCKPipeHead::__OUT, device);
    ASSERT_TRUE(RunUntil([&] { return out->GetGotInit() != 0; }, 3000));
    // Traffic for the peer's system and for the agent it claims to be.
    const auto sendToPeer = [&] {
        for (const long pid : {0L, static_cast<long>(BaseAddr::GetCurrentPid())})
            BaseMsgPtr(new SockBulkMsg(BaseAddrPtr(new BaseAddr(bStr("PEER"), pid, pid == 0 ? 0 : BaseAddr::GetCurrentTid())),
                                       bStr("for the peer only")))
                .Send();
    };
    int turns = 0;
    RunFor(2500, [&] {
        if (++turns % 50 == 0) sendToPeer();
    });
    const std::set<std::string> allowed{"PipeInitMsg", "PipeHeartBeatMsg"};
    ASSERT_FALSE(impostor->kinds.empty());
    EXPECT_EQ(impostor->kinds.front(), "PipeInitMsg");
    for (const std::string& k : impostor->kinds) EXPECT_TRUE(allowed.count(k) == 1) << k;
    EXPECT_GE(std::count(impostor->kinds.begin(), impostor->kinds.end(), "PipeHeartBeatMsg"), 1);
    EXPECT_TRUE(impostor->faults.empty()) << impostor->faults.front();
    EXPECT_FALSE(out->IsProven());
    EXPECT_FALSE(out->TakesPeerMessages());
    EXPECT_EQ(out->GetAddrEntLst().GetItemCnt(), 0) << "a route leads to the impostor";
    EXPECT_EQ(admin->Count("PipeRegMsg"), 0);
    EXPECT_EQ(admin->Count("MxrAdminReportOutConnCompleteReqMsg"), 0);
    EXPECT_EQ(admin->aliveReports, 0);
    EXPECT_NE(out->GetFileDscrpt(), -1) << "the connection serves on, for heartbeats";
    impostor->HupDetected();
    out->HupDetected();
    RunFor(50);
}

// The real peer's agent is connected to this system (from a privileged port,
// with its heartbeats); this system's connect meets an impostor at the peer's
// port that answers as the peer and hangs up, again and again. The peer's
// connection is never closed, and each reconnect waits longer than the last.
TEST_F(SockProofTest, AnImpostorThatDropsItsConnectionsNeverClosesThePeersAndMeetsAGrowingWait) {
    const unsigned short p = ListenFor("PEER");
    // The impostor listens at the peer's other address, on the path's port.
    const int squat = ListenAtPeersOtherAddress(p);
    ASSERT_GE(squat, 0);
    const int peer = IntroducedPeer(p);
    ASSERT_GE(peer, 0);
    const SOCKPipeHeadPtr in = Head(SOCKPipeHead::__IN, device);
    const std::string heartbeat = PipeBytesOf(BaseMsgPtr(new PipeHeartBeatMsg()));
    auto beat = std::chrono::steady_clock::now();
    const auto keepBeating = [&] {
        if (std::chrono::steady_clock::now() - beat < std::chrono::milliseconds(300)) return;
        beat = std::chrono::steady_clock::now();
        SendAll(peer, heartbeat);
    };
    ConnectTo("127.0.0.2");
    unsigned lastWait = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(RunUntil([&] {
            keepBeating();
            pollfd pf{squat, POLLIN, 0};
            return ::poll(&pf, 1, 0) == 1;
        }, 5000 + static_cast<int>(2 * lastWait)));
        const int fd = ::accept4(squat, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(fd, 0);
        SendAll(fd, PipeBytesOf(Init("PEER", 4242)));
        ASSERT_TRUE(RunUntil([&] {
            keepBeating();
            const SOCKPipeHeadPtr out = Head(SOCKPipeHead::__OUT, device);
            return out.Ok() && out->GetGotInit() != 0;
        }, 3000));
        ::close(fd);
        ASSERT_TRUE(RunUntil([&] {
            keepBeating();
            return !Head(SOCKPipeHead::__OUT, device).Ok() && GetAddHostSMLst().GetItemCnt() == 1;
        }, 3000));
        const SOCKCAMsgRcvrAddHostSMPtr next{GetAddHostSMLst().GetLast()};
        EXPECT_EQ(next->GetInitialDelay(), 1) << "a reconnect without a wait";
        EXPECT_GT(next->GetLastRetryMs(), lastWait);
        lastWait = next->GetLastRetryMs();
        EXPECT_EQ(Head(SOCKPipeHead::__IN, device).GetPtr(), in.GetPtr()) << "the peer's connection was replaced";
        EXPECT_NE(in->GetFileDscrpt(), -1) << "the peer's connection was closed";
        EXPECT_EQ(in->GetHbStatus(), PipeHead::ALIVE);
    }
    EXPECT_FALSE(ClosedByPeer(peer, 100));
    EXPECT_EQ(admin->Count("PipeRegMsg"), 0);
    ::close(peer);
    ::close(squat);
    RunFor(100);
}

// The peer's agent names a connection by both its ends. This system's
// connection to an impostor at the peer's other address leaves from the same
// port for the same port as one the peer's agent accepted at its first
// address (the connection of another path): the word for that one proves
// nothing of this one; the word for this very connection does.
TEST_F(SockProofTest, ThePeersWordForAConnectionAtAnotherAddressProvesNothing) {
    const unsigned short p = ListenFor("PEER");
    const int squat = ListenAtPeersOtherAddress(p);
    ASSERT_GE(squat, 0);
    const int peer = IntroducedPeer(p);
    ASSERT_GE(peer, 0);
    ConnectTo("127.0.0.2");
    ASSERT_TRUE(RunUntil([&] {
        pollfd pf{squat, POLLIN, 0};
        return ::poll(&pf, 1, 0) == 1;
    }, 5000));
    const int fd = ::accept4(squat, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(fd, 0);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ASSERT_EQ(::getpeername(fd, reinterpret_cast<sockaddr*>(&from), &len), 0);
    SendAll(fd, PipeBytesOf(Init("PEER", 4242)));
    ASSERT_TRUE(RunUntil([&] {
        const SOCKPipeHeadPtr out = Head(SOCKPipeHead::__OUT, device);
        return out.Ok() && out->GetGotInit() != 0;
    }, 3000));
    const SOCKPipeHeadPtr out = Head(SOCKPipeHead::__OUT, device);
    const auto word = [&](const char* toAddr) {
        in_addr to{};
        ::inet_pton(AF_INET, toAddr, &to);
        return PipeBytesOf(BaseMsgPtr(new SockAcceptedMsg(ntohs(from.sin_port), p, from.sin_addr.s_addr, to.s_addr)));
    };
    SendAll(peer, word("127.0.0.3"));
    // Taken once the agent has read everything its peer's connection holds.
    const int inFd = Head(SOCKPipeHead::__IN, device)->GetFileDscrpt();
    ASSERT_TRUE(RunUntil([&] {
        int unread = -1;
        return ::ioctl(inFd, FIONREAD, &unread) == 0 && unread == 0;
    }, 3000));
    RunFor(50);
    EXPECT_FALSE(out->IsProven());
    EXPECT_FALSE(out->TakesPeerMessages());
    SendAll(peer, word("127.0.0.2"));
    EXPECT_TRUE(RunUntil([&] { return out->IsProven(); }, 3000));
    out->HupDetected();
    ::close(fd);
    ::close(peer);
    ::close(squat);
    RunFor(100);
}

// Another process listens at the path's port: the event log names its user
// and pid and says the path is down for it; once the port is free the listen
// comes up within a retry, and the log says so.
TEST_F(SockProofTest, AListenWhosePortIsHeldNamesTheHolderAndComesUpWhenItLetsGo) {
    ::setenv(portlib::platform::kTestTimeScaleVar, "0.02", 1);
    auto holder = std::make_unique<LoopbackListener>();
    const unsigned short p = holder->port;
    device = bStr(("TCPIP:" + std::to_string(p)).c_str());
    SockPeerAdd(device, bStr("127.0.0.1"), bStr("PEER"));
    SOCKCASetUpListenSMPtr listen(
        new SOCKCASetUpListenSM(bStr("localhost"), world.GetSockNetConfig(), device, 0, 1, 2));
    listen->KickStart();
    const std::string held = "cannot listen at 127.0.0.1:" + std::to_string(p) + ": the port is held by user root (uid 0), pid " +
                             std::to_string(::getpid());
    ASSERT_TRUE(RunUntil([&] { return EventLog().find(held) != std::string::npos; }, 5000)) << EventLog();
    EXPECT_NE(EventLog().find("the path over " + std::string(static_cast<const char*>(device)) + " is down"),
              std::string::npos);
    if (portlib::platform::TestTimeScale() >= 1.0) GTEST_SKIP() << "the retry is not scaled in this process";
    // Tried again and again: still one line.
    RunFor(static_cast<int>(3 * SockNetConfig::RetryMs()));
    EXPECT_EQ(CountOf(EventLog(), "cannot listen at"), 1u) << EventLog();
    holder.reset();
    EXPECT_TRUE(RunUntil([&] { return Count<SOCKListenPollAdptrPtr>() == 1; },
                         static_cast<int>(2 * SockNetConfig::RetryMs()) + 3000));
    EXPECT_NE(EventLog().find("listening at 127.0.0.1:" + std::to_string(p) + " for " +
                              static_cast<const char*>(device) + " again"),
              std::string::npos)
        << EventLog();
}

}  // namespace
