// Paths in one socket agent world over loopback (the world and its helpers:
// SockPathFixture.h): set-up, delete, hang-up and reconnect, and what a
// stranger or a peer that misbehaves gets.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>

#include "SockNameResolver.h"
#include "SockPathFixture.h"

namespace {

using namespace socktest;

TEST_F(SockPathTest, APathComesUpAndDeleteHostClosesBothDirectionsForGood) {
    const unsigned short port = FreePort();
    const DestHostEntPtr path = Path(port);
    ASSERT_EQ(rcvr->AddHost(path), 0);
    ASSERT_TRUE(RunUntil([&] { return PathUp(); }, 5000));
    const SOCKPipeHeadPtr out = Head(SOCKPipeHead::__OUT, device);
    EXPECT_EQ(out->GetRemHostName(), "localhost") << "the peer's own name, for routes and reports";
    EXPECT_EQ(out->GetPathRemoteAlias(), "127.0.0.1") << "the path's alias, for reconnect and delete";
    EXPECT_EQ(out->GetComPriority(), 3);
    EXPECT_EQ(Head(SOCKPipeHead::__IN, device)->GetComPriority(), 0);
    EXPECT_EQ(GetAddHostSMLst().GetItemCnt(), 0);
    EXPECT_EQ(GetSetUpListenSMLst().GetItemCnt(), 0);

    // Found by the path's alias although the peer calls itself otherwise.
    EXPECT_EQ(rcvr->DeleteHost(path), 0);
    RunFor(300);
    EXPECT_EQ(Count<SOCKPipePollAdptrPtr>(), 0);
    EXPECT_EQ(Count<SOCKListenPollAdptrPtr>(), 0);
    EXPECT_EQ(Count<SOCKConnectPollAdptrPtr>(), 0);
    EXPECT_EQ(GetAddHostSMLst().GetItemCnt(), 0) << "no reconnect after a delete";
    EXPECT_EQ(GetSetUpListenSMLst().GetItemCnt(), 0);
    EXPECT_EQ(ConnectOutcome(port), ECONNREFUSED) << "the port is closed";
}

TEST_F(SockPathTest, DeleteHostCountsWhatItClosed) {
    // Never added: nothing found.
    EXPECT_EQ(rcvr->DeleteHost(Path(FreePort())), -1);
    // Only a listen (one of two): -1, and the listen is closed all the same.
    const unsigned short port = ListenFor("localhost");
    const DestHostEntPtr path = Path(port);
    EXPECT_EQ(ConnectOutcome(port), 0);
    RunFor(100);
    // That connect was taken as the path's inbound connection: a silent one.
    EXPECT_EQ(rcvr->DeleteHost(path), -1);
    RunFor(100);
    EXPECT_EQ(ConnectOutcome(port), ECONNREFUSED);
}

TEST_F(SockPathTest, AHangUpTearsDownBothDirectionsAndThePathComesBackThenDeletes) {
    const unsigned short port = FreePort();
    const DestHostEntPtr path = Path(port);
    ASSERT_EQ(rcvr->AddHost(path), 0);
    ASSERT_TRUE(RunUntil([&] { return PathUp(); }, 5000));
    const SOCKPipeHeadPtr oldIn = Head(SOCKPipeHead::__IN, device);
    const SOCKPipeHeadPtr oldOut = Head(SOCKPipeHead::__OUT, device);
    // The inbound connection breaks: its partner goes on its next turn, a
    // listen and a connect start again, the path comes back.
    SOCKPipePollAdptrPtr{oldIn->GetPollAdptrPtr()}->ProcessDisconnect();
    ASSERT_TRUE(RunUntil(
        [&] {
            return PathUp() && Head(SOCKPipeHead::__IN, device).GetPtr() != oldIn.GetPtr() &&
                   Head(SOCKPipeHead::__OUT, device).GetPtr() != oldOut.GetPtr();
        },
        5000));
    EXPECT_EQ(oldOut->GetFileDscrpt(), -1) << "the partner connection was closed";
    // A delete after the re-listen still finds everything of the path.
    EXPECT_EQ(rcvr->DeleteHost(path), 0);
    RunFor(200);
    EXPECT_EQ(Count<SOCKPipePollAdptrPtr>() + Count<SOCKListenPollAdptrPtr>() + Count<SOCKConnectPollAdptrPtr>(), 0);
    EXPECT_EQ(ConnectOutcome(port), ECONNREFUSED);
}

TEST_F(SockPathTest, ARefusedConnectBuildsNoPipeAndWaitsBeforeTheNextTry) {
    const unsigned short port = FreePort();
    SOCKCAMsgRcvrAddHostSMPtr sm(new SOCKCAMsgRcvrAddHostSM(bStr("127.0.0.1"), world.GetSockNetConfig(),
                                                           bStr(("TCPIP:" + std::to_string(port)).c_str()), 0, 1, 2, 0));
    sm->KickStart();
    // The refusal: writable and in error at once on Linux.
    ASSERT_TRUE(RunUntil(
        [&] {
            return Count<SOCKConnectPollAdptrPtr>() == 0 && GetAddHostSMLst().GetItemCnt() == 1 &&
                   SOCKCAMsgRcvrAddHostSMPtr{GetAddHostSMLst().GetLast()}->GetInitialDelay() == 1;
        },
        3000));
    EXPECT_EQ(Count<SOCKPipePollAdptrPtr>(), 0) << "no pipe on a dead socket";
    const SOCKCAMsgRcvrAddHostSMPtr next{GetAddHostSMLst().GetLast()};
    EXPECT_TRUE(next->GetTimerTagPtr().Ok()) << "the next try waits for its timer";
    EXPECT_EQ(next->GetTriedOnce(), 0);
    EXPECT_EQ(next->GetLastRetryMs(), SockNetConfig::FirstRetryMs()) << "the first wait is the short one";
    // Refused again: the wait doubles.
    ASSERT_TRUE(RunUntil(
        [&] {
            return GetAddHostSMLst().GetItemCnt() == 1 && GetAddHostSMLst().GetLast().GetPtr() != next.GetPtr() &&
                   Count<SOCKConnectPollAdptrPtr>() == 0;
        },
        static_cast<int>(SockNetConfig::FirstRetryMs()) + 5000));
    EXPECT_EQ(SOCKCAMsgRcvrAddHostSMPtr{GetAddHostSMLst().GetLast()}->GetLastRetryMs(),
              2 * SockNetConfig::FirstRetryMs());
    // Tried twice, written once: a dead peer's refusals are counted, not
    // each logged.
    const std::string failed = "connect to 127.0.0.1 over TCPIP:" + std::to_string(port) + " failed";
    EXPECT_EQ(CountOf(EventLog(), failed), 1u) << EventLog();
}

// A peer that takes the connection and closes it before it says who it is
// (it refuses this system): the connect is tried again after a wait that
// grows with each such loss, not at once, and one line tells of the losses.
TEST_F(SockPathTest, AConnectionClosedBeforeThePeerIntroducedItselfIsTriedAgainAfterAGrowingWait) {
    LoopbackListener peer;
    device = bStr(("TCPIP:" + std::to_string(peer.port)).c_str());
    SOCKCAMsgRcvrAddHostSMPtr sm(
        new SOCKCAMsgRcvrAddHostSM(bStr("127.0.0.1"), world.GetSockNetConfig(), device, 0, 1, 2, 0));
    sm->KickStart();
    const SOCKCAMsgRcvrAddHostSM* previous = nullptr;
    // Each step waits for its event; the bounds only end a run that hangs,
    // and hold on a loaded machine.
    constexpr int kStepMs = 30000;
    for (const unsigned wait : {SockNetConfig::FirstRetryMs(), 2 * SockNetConfig::FirstRetryMs()}) {
        ASSERT_TRUE(RunUntil([&] { return Head(SOCKPipeHead::__OUT, device).Ok(); }, kStepMs + static_cast<int>(wait)));
        const int fd = peer.Accept(kStepMs);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ASSERT_TRUE(RunUntil(
            [&] {
                return !Head(SOCKPipeHead::__OUT, device).Ok() && GetAddHostSMLst().GetItemCnt() == 1 &&
                       GetAddHostSMLst().GetLast().GetPtr() != previous;
            },
            kStepMs));
        const SOCKCAMsgRcvrAddHostSMPtr next{GetAddHostSMLst().GetLast()};
        previous = next.GetPtr();
        EXPECT_EQ(next->GetInitialDelay(), 1);
        EXPECT_TRUE(next->GetTimerTagPtr().Ok()) << "the next try waits for its timer";
        EXPECT_EQ(next->GetLastRetryMs(), wait);
    }
}

TEST(SockSetUpRetry, WaitsStartShortDoubleAndNeverPassTheBound) {
    struct Case {
        unsigned last, first, bound, want;
    };
    const Case cases[] = {
        {0, 1000, 30000, 1000},      // the first wait
        {1000, 1000, 30000, 2000},   // doubled
        {8000, 1000, 30000, 16000},
        {16000, 1000, 30000, 30000},  // not past the bound
        {30000, 1000, 30000, 30000},  // and stays there
        {0, 5000, 3000, 3000},        // a first wait above the bound is the bound
        {0xF0000000u, 1, 0xFFFFFFFFu, 0xFFFFFFFFu},  // no overflow
        {10, 100, 30000, 100},        // never below the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.last) + " " + std::to_string(c.first) + " " + std::to_string(c.bound));
        EXPECT_EQ(NextSetUpRetryMs(c.last, c.first, c.bound), c.want);
    }
    // Every chain reaches the bound and stays there.
    unsigned w = 0;
    for (int i = 0; i < 40; ++i) {
        w = NextSetUpRetryMs(w, SockNetConfig::FirstRetryMs(), SockNetConfig::RetryMs());
        ASSERT_LE(w, SockNetConfig::RetryMs());
    }
    EXPECT_EQ(w, SockNetConfig::RetryMs());
}

TEST_F(SockPathTest, APeerWhoseInitArrivesIsConnectedToAtOnceNotAfterTheWait) {
    const unsigned short port = FreePort();
    device = bStr(("TCPIP:" + std::to_string(port)).c_str());
    // The path's peer is this system at 127.0.0.1 (its agent calls itself
    // "localhost").
    SockPeerAdd(device, bStr("127.0.0.1"), bStr("localhost"));
    // A connect set-up that waits the longest wait before its next try.
    SOCKCAMsgRcvrAddHostSMPtr waiting(new SOCKCAMsgRcvrAddHostSM(bStr("127.0.0.1"), world.GetSockNetConfig(), device,
                                                                0, 1, 2, 1, SockNetConfig::RetryMs()));
    waiting->KickStart();
    ASSERT_TRUE(waiting->GetTimerTagPtr().Ok());
    ASSERT_EQ(waiting->GetLastRetryMs(), SockNetConfig::RetryMs());
    // A connect set-up of another path (another port) is not touched.
    const bStr otherDevice(("TCPIP:" + std::to_string(FreePort())).c_str());
    SOCKCAMsgRcvrAddHostSMPtr other(new SOCKCAMsgRcvrAddHostSM(bStr("127.0.0.1"), world.GetSockNetConfig(),
                                                              otherDevice, 0, 1, 2, 1, SockNetConfig::RetryMs()));
    other->KickStart();
    SOCKCASetUpListenSMPtr listen(new SOCKCASetUpListenSM(bStr("localhost"), world.GetSockNetConfig(), device, 0, 1, 2));
    listen->KickStart();
    ASSERT_TRUE(RunUntil([&] { return Count<SOCKListenPollAdptrPtr>() == 1; }, 3000));
    // The peer's agent connects (from 127.0.0.1, calling itself "localhost")
    // and sends its PipeInitMsg.
    const int peerFd = ConnectLoopback(port);
    ASSERT_GE(peerFd, 0);
    SockRecordingHeadPtr peer(new SockRecordingHead(peerFd));
    ASSERT_EQ(peer->Initialize(), 0);
    ASSERT_TRUE(RunUntil([&] { return Head(SOCKPipeHead::__IN, device).Ok() &&
                                      Head(SOCKPipeHead::__IN, device)->GetHbStatus() == PipeHead::ALIVE; },
                         5000));
    // Far inside the 30 s wait: the waiting set-up has tried, and its
    // connect gets through to the listen, which stays open.
    EXPECT_EQ(waiting->GetTriedOnce(), 1) << "the waiting set-up has tried";
    ASSERT_TRUE(RunUntil(
        [&] {
            const SOCKPipeHeadPtr out = Head(SOCKPipeHead::__OUT, device);
            return out.Ok() && out->GetGotInit() != 0;
        },
        5000));
    EXPECT_TRUE(other->GetTimerTagPtr().Ok()) << "another path's set-up keeps waiting";
    EXPECT_EQ(other->GetTriedOnce(), 0);
    peer->HupDetected();
    std::vector<SOCKPipeHeadPtr> heads;
    BasePollAdptrLstIter it(world.GetPollManager().GetPollAdptrLst());
    for (BasePollAdptrPtr a = it.First(); a.GetPtr() != nullptr; a = it.Next())
        if (const SOCKPipeHeadPtr h = SockHeadOf(a); h.Ok() && h->GetDevicePath() == device) heads.push_back(h);
    for (const SOCKPipeHeadPtr& h : heads) h->HupDetected();
    for (BasePtr sm; (sm = GetAddHostSMLst().GetLast()).GetPtr() != nullptr;) {
        SOCKCAMsgRcvrAddHostSMPtr{sm}->CleanUp();
        GetAddHostSMLst().RemoveItem(sm);
    }
}

TEST_F(SockPathTest, ASilentConnectionHoldsNothingAndIsDroppedInTime) {
    const unsigned short port = ListenFor("localhost", 1, 1);
    const DestHostEntPtr path = Path(port, 1, 1);
    const int silent = ConnectFrom("127.0.0.1", port);
    ASSERT_GE(silent, 0);
    ASSERT_TRUE(RunUntil([&] { return CountIn() == 1; }, 3000)) << "the connection was taken";
    EXPECT_EQ(Count<SOCKListenPollAdptrPtr>(), 1) << "the listen stays open";
    // The path's own connect gets through while the silent one still holds
    // its connection.
    SOCKCAMsgRcvrAddHostSMPtr connect(
        new SOCKCAMsgRcvrAddHostSM(bStr("127.0.0.1"), world.GetSockNetConfig(), device, 0, 1, 1, 0));
    connect->KickStart();
    ASSERT_TRUE(RunUntil([&] { return PathUp(); }, 5000));
    // Interval 1 s x 1 miss: the silent one goes after about a second; the
    // path stays up.
    bool closed = false;
    ASSERT_TRUE(RunUntil([&] { return CountIn() == 1 && (closed = ClosedByPeer(silent, 1)); }, 5000));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(PathUp());
    ::close(silent);
    EXPECT_EQ(rcvr->DeleteHost(path), 0);
}

// Only a root process at a peer's address may stand for the peer: its
// source port is below 1024. Everything else is reset at once with one
// report, whatever it would have said, and the established path never
// notices.
TEST_F(SockPathTest, AConnectionIsAdmittedOnlyFromAPrivilegedPortAtAPeersAddress) {
    const unsigned short port = FreePort();
    const DestHostEntPtr path = Path(port);
    ASSERT_EQ(rcvr->AddHost(path), 0);
    ASSERT_TRUE(RunUntil([&] { return PathUp(); }, 5000));
    const SOCKPipeHeadPtr established = Head(SOCKPipeHead::__IN, device);
    struct Case {
        const char* what;
        const char* from;
        bool privileged;
        bool admitted;
        const char* reason;  // in the report of a refusal
    };
    const Case cases[] = {
        {"the peer's address, an unprivileged port", "127.0.0.1", false, false, "source port is not privileged"},
        {"the peer's address, a privileged port", "127.0.0.1", true, true, ""},
        {"a stranger's address", "127.0.0.2", true, false, "no path of this device has a system"},
    };
    for (const Case& c : cases) {
        const std::string before = EventLog();
        const int fd = ConnectFrom(c.from, port, c.privileged);
        ASSERT_GE(fd, 0) << c.what;
        sockaddr_in me{};
        socklen_t len = sizeof me;
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&me), &len), 0);
        const std::string source = std::string(c.from) + ":" + std::to_string(ntohs(me.sin_port));
        if (c.admitted) {
            // Held until it says who it is (it may be the peer's agent again).
            ASSERT_TRUE(RunUntil([&] { return CountIn() == 2; }, 3000)) << c.what;
            EXPECT_FALSE(ClosedByPeer(fd, 100)) << c.what;
        } else {
            // It even introduces itself as the peer: never read.
            SendAll(fd, PipeBytesOf(Init("localhost", 4242)));
            bool closed = false;
            ASSERT_TRUE(RunUntil([&] { return closed = ClosedByPeer(fd, 1); }, 3000)) << c.what;
            const std::string added = EventLog().substr(before.size());
            EXPECT_EQ(CountOf(added, "from " + source + " refused"), 1u) << c.what << "\n" << added;
            EXPECT_EQ(CountOf(added, c.reason), 1u) << c.what << "\n" << added;
        }
        ::close(fd);
        RunFor(200);
        EXPECT_EQ(Head(SOCKPipeHead::__IN, device).GetPtr(), established.GetPtr()) << c.what;
        EXPECT_TRUE(PathUp()) << c.what;
        EXPECT_EQ(Count<SOCKListenPollAdptrPtr>(), 1) << c.what;
    }
    EXPECT_EQ(rcvr->DeleteHost(path), 0);
}

TEST_F(SockPathTest, APipeInitMsgMustNameTheSystemOfThePathAtThatAddress) {
    struct Case {
        const char* name;
        bool taken;
    };
    for (const Case c : {Case{"SYSX", false}, Case{"localhost", false}, Case{"", false}, Case{"PEER", true},
                         Case{"peer", true}}) {
        SCOPED_TRACE(c.name);
        const unsigned short port = ListenFor("PEER");
        const int fd = ConnectFrom("127.0.0.1", port);
        ASSERT_GE(fd, 0);
        SendAll(fd, PipeBytesOf(Init(c.name, 4242)));
        if (c.taken) {
            ASSERT_TRUE(RunUntil(
                [&] {
                    const SOCKPipeHeadPtr in = Head(SOCKPipeHead::__IN, device);
                    return in.Ok() && in->GetHbStatus() == PipeHead::ALIVE;
                },
                3000));
            EXPECT_EQ(Head(SOCKPipeHead::__IN, device)->GetRemHostName(), c.name);
        } else {
            bool closed = false;
            ASSERT_TRUE(RunUntil([&] { return closed = ClosedByPeer(fd, 1); }, 3000));
            EXPECT_NE(EventLog().find(std::string("introduced itself as ") + c.name + ","), std::string::npos);
            EXPECT_EQ(CountIn(), 0);
        }
        EXPECT_EQ(Count<SOCKListenPollAdptrPtr>(), 1) << "the listen is not disturbed";
        ::close(fd);
        EXPECT_EQ(rcvr->DeleteHost(DestHostEntPtr(
                      new DestHostEnt(bStr("127.0.0.1"), 0, bStr(), device, bStr("PEER"), 1, 2, 0))),
                  -1) << "a listen only";
        RunFor(50);
    }
}

TEST_F(SockPathTest, APeerAnnouncesOnlyItsOwnRoutesAndNeverAboveTheConnection) {
    const unsigned short port = ListenFor("PEER");
    const int fd = ConnectFrom("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    const auto reg = [](const char* host, long pid, int prio) {
        return PipeBytesOf(BaseMsgPtr(new PipeRegMsg(bStr(host), pid, pid, prio)));
    };
    // Before it has introduced itself nothing is taken.
    SendAll(fd, reg("PEER", 7, 0) + PipeBytesOf(Init("PEER", 4242)) + reg("localhost", 0, 99) + reg("SYSX", 0, 1) +
                    reg("PEER", 0, 99) + reg("PEER", 77, 1) +
                    PipeBytesOf(BaseMsgPtr(new PipeDeRegMsg(bStr("localhost"), 0, 0, 0))) +
                    PipeBytesOf(Init("SYSX", 1)));
    SOCKPipeHeadPtr in;
    ASSERT_TRUE(RunUntil(
        [&] {
            in = Head(SOCKPipeHead::__IN, device);
            return in.Ok() && in->GetAddrEntLst().GetItemCnt() >= 4;
        },
        3000));
    RunFor(200);
    EXPECT_EQ(in->GetRemHostName(), "PEER");
    std::vector<std::string> routes;
    BaseAddrEntLstIter it(in->GetAddrEntLst());
    for (BaseAddrEntPtr row = it.First(); row.GetPtr() != nullptr; row = it.Next()) {
        routes.push_back(std::string(static_cast<const char*>(row->GetHost())) + "/" + std::to_string(row->GetPid()) +
                         "/" + std::to_string(row->GetComPriority()));
    }
    std::sort(routes.begin(), routes.end());
    // The init's own address, the peer system as a whole (twice: the head's
    // own and the announced one), and its process 77; all at priority 0.
    EXPECT_EQ(routes, (std::vector<std::string>{"PEER/0/0", "PEER/0/0", "PEER/4242/0", "PEER/77/0"}));
    const std::string log = EventLog();
    EXPECT_NE(log.find("PipeRegMsg for host localhost"), std::string::npos) << log;
    EXPECT_NE(log.find("PipeRegMsg for host SYSX"), std::string::npos) << log;
    EXPECT_NE(log.find("PipeDeRegMsg for host localhost"), std::string::npos) << log;
    EXPECT_NE(log.find("PipeRegMsg for host PEER on " + std::string(static_cast<const char*>(device)) +
                       " refused - the peer is not introduced yet"),
              std::string::npos)
        << log;
    ::close(fd);
}

// An introduced peer that floods packets that are no message and routes it
// may not announce: each kind is reported once and then by its count as it
// doubles, never a line per packet, and the connection serves on.
TEST_F(SockPathTest, AnIntroducedPeerThatFloodsFillsTheLogByDoublingsAndServesOn) {
    const unsigned short port = ListenFor("PEER");
    const int fd = ConnectFrom("127.0.0.1", port);
    ASSERT_GE(fd, 0);
    SendAll(fd, PipeBytesOf(Init("PEER", 4242)));
    SOCKPipeHeadPtr in;
    ASSERT_TRUE(RunUntil(
        [&] {
            in = Head(SOCKPipeHead::__IN, device);
            return in.Ok() && in->GetGotInit() != 0;
        },
        3000));
    constexpr int kEach = 1000;
    std::string flood;
    const std::string badRoute = PipeBytesOf(BaseMsgPtr(new PipeRegMsg(bStr("localhost"), 0, 0, 1)));
    for (int i = 0; i < kEach; ++i)
        flood += StreamPacket(std::string(512, '\0'), static_cast<unsigned short>(i + 2)) + badRoute;
    // A route it may announce, behind the flood.
    flood += PipeBytesOf(BaseMsgPtr(new PipeRegMsg(bStr("PEER"), 77, 77, 0)));
    const std::string logBefore = EventLog();
    testing::internal::CaptureStderr();
    std::thread writer([&] { SendAll(fd, flood); });
    const bool counted = RunUntil([&] { return in->GetPeerFaultCnt() >= 2u * kEach; }, 20000);
    const bool announced = RunUntil([&] { return in->GetAddrEntLst().GetItemCnt() >= 3; }, 5000);
    writer.join();
    const std::string reports = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(counted) << in->GetPeerFaultCnt() << " faults counted";
    EXPECT_TRUE(announced) << "the good route behind the flood was taken";
    const std::string events = EventLog().substr(logBefore.size());
    // 1000 faults of each kind: the first four, then the counts 8, 16, ..., 512.
    EXPECT_EQ(CountOf(reports, "message generation failed"), 11u) << reports.substr(0, 3000);
    EXPECT_EQ(CountOf(events, "PipeRegMsg for host localhost"), 11u) << events.substr(0, 3000);
    // (The route reports go to the error stream too.)
    EXPECT_EQ(CountOf(reports, "512 faults of this peer so far"), 2u) << reports.substr(0, 3000);
    EXPECT_NE(in->GetFileDscrpt(), -1) << "the introduced peer is not hung up";
    EXPECT_EQ(in->GetHbStatus(), PipeHead::ALIVE);
    ::close(fd);
}

TEST_F(SockPathTest, ANewerConnectionOfThePeerReplacesTheOlderOnceItIntroducesItself) {
    const unsigned short port = ListenFor("PEER");
    const int first = ConnectFrom("127.0.0.1", port);
    ASSERT_GE(first, 0);
    SendAll(first, PipeBytesOf(Init("PEER", 1001)));
    ASSERT_TRUE(RunUntil([&] { return Head(SOCKPipeHead::__IN, device).Ok(); }, 3000));
    const SOCKPipeHeadPtr older = Head(SOCKPipeHead::__IN, device);
    const int second = ConnectFrom("127.0.0.1", port);
    ASSERT_GE(second, 0) << "the listen stays open";
    ASSERT_TRUE(RunUntil([&] { return CountIn() == 2; }, 3000));
    RunFor(100);
    EXPECT_NE(older->GetFileDscrpt(), -1) << "nothing replaced before the newer one says who it is";
    SendAll(second, PipeBytesOf(Init("PEER", 1002)));
    bool closed = false;
    ASSERT_TRUE(RunUntil([&] { return closed = ClosedByPeer(first, 1); }, 3000));
    ASSERT_EQ(CountIn(), 1);
    EXPECT_EQ(Head(SOCKPipeHead::__IN, device)->GetRemPid(), 1002);
    EXPECT_EQ(Head(SOCKPipeHead::__IN, device)->GetHbStatus(), PipeHead::ALIVE);
    EXPECT_EQ(Count<SOCKListenPollAdptrPtr>(), 1);
    ::close(first);
    ::close(second);
}

TEST_F(SockPathTest, ASquatterAtThePeersAddressCannotHoldThePath) {
    const unsigned short port = FreePort();
    const DestHostEntPtr path = Path(port);
    ASSERT_EQ(rcvr->AddHost(path), 0);
    ASSERT_TRUE(RunUntil([&] { return PathUp(); }, 5000));
    // It introduces itself as the peer's system and replaces the inbound
    // connection; the peer's outbound connection breaks with it, the peer
    // connects again and its newer connection replaces the squatter.
    const int squatter = ConnectFrom("127.0.0.1", port);
    ASSERT_GE(squatter, 0);
    SendAll(squatter, PipeBytesOf(Init("localhost", 4242)));
    bool closed = false;
    ASSERT_TRUE(RunUntil([&] { return closed = ClosedByPeer(squatter, 1); }, 5000));
    ASSERT_TRUE(RunUntil(
        [&] { return PathUp() && Head(SOCKPipeHead::__IN, device)->GetRemPid() == static_cast<long>(::getpid()); },
        5000));
    EXPECT_EQ(CountIn(), 1);
    EXPECT_EQ(Count<SOCKListenPollAdptrPtr>(), 1);
    EXPECT_EQ(GetSetUpListenSMLst().GetItemCnt(), 0) << "the open listen is not set up again";
    ::close(squatter);
    EXPECT_EQ(rcvr->DeleteHost(path), 0);
}

// Whoever listens at the path's port and answers as the peer: a message it
// sends back over this system's outbound connection reaches a receiver here
// only when it listens at a privileged port (only root there may); at any
// other port a local user of the peer may hold it while the peer's agent is
// down. The connection itself stays up either way.
TEST_F(SockPathTest, AMessageOverAnOutboundConnectionIsTakenOnlyFromAPrivilegedListener) {
    struct Case {
        bool privilegedListener;
        bool delivered;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.privilegedListener ? "privileged listener" : "unprivileged listener");
        // The receiver: a pipe head that writes what it is handed to far.
        TcpPair pair;
        SockRecordingHeadPtr mailbox(new SockRecordingHead(pair.TakeNear()));
        ASSERT_EQ(mailbox->Initialize(), 0);
        const int lfd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        unsigned short port = 0;
        if (c.privilegedListener) {
            ASSERT_EQ(BindPrivilegedPort(lfd, htonl(INADDR_LOOPBACK), &port), 0);
        } else {
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof sa;
            ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
            ASSERT_EQ(::getsockname(lfd, reinterpret_cast<sockaddr*>(&sa), &len), 0);
            port = ntohs(sa.sin_port);
            ASSERT_GE(port, kFirstUnprivilegedPort);
        }
        ASSERT_EQ(::listen(lfd, 4), 0);
        device = bStr(("TCPIP:" + std::to_string(port)).c_str());
        SockPeerAdd(device, bStr("127.0.0.1"), bStr("PEER"));
        SOCKCAMsgRcvrAddHostSMPtr sm(
            new SOCKCAMsgRcvrAddHostSM(bStr("127.0.0.1"), world.GetSockNetConfig(), device, 1, 1, 2, 0));
        sm->KickStart();
        ASSERT_TRUE(RunUntil([&] { return Head(SOCKPipeHead::__OUT, device).Ok(); }, 5000));
        const int fd = ::accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string marker = "for-the-mailbox-only";
        SendAll(fd, PipeBytesOf(Init("PEER", 4242)) +
                        PipeBytesOf(BaseMsgPtr(new SockBulkMsg(BaseAddrPtr(mailbox->GetAddrPtr()),
                                                               bStr(marker.c_str())))));
        std::string written;
        const auto arrived = [&] {
            char buf[4096];
            for (ssize_t n; (n = ::recv(pair.far, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
                written.append(buf, static_cast<std::size_t>(n));
            return written.find(marker) != std::string::npos;
        };
        const SOCKPipeHeadPtr out = Head(SOCKPipeHead::__OUT, device);
        ASSERT_TRUE(RunUntil([&] { return out->GetGotInit() != 0; }, 3000));
        if (c.delivered) {
            EXPECT_TRUE(RunUntil(arrived, 3000));
        } else {
            RunFor(500);
            EXPECT_FALSE(arrived()) << "the listener's message reached a receiver of this system";
            EXPECT_NE(EventLog().find("the peer listens at a port that is not privileged"), std::string::npos)
                << EventLog();
        }
        EXPECT_NE(out->GetFileDscrpt(), -1) << "the connection serves on";
        ::close(fd);
        ::close(lfd);
        out->HupDetected();
        mailbox->HupDetected();
        for (BasePtr left; (left = GetAddHostSMLst().GetLast()).GetPtr() != nullptr;) {
            SOCKCAMsgRcvrAddHostSMPtr{left}->CleanUp();
            GetAddHostSMLst().RemoveItem(left);
        }
        RunFor(50);
    }
}

TEST_F(SockPathTest, APeerThatNeverReadsDoesNotStallTheOtherPathsHeartbeats) {
    DestHostEntPtr pathA;
    const bStr deviceA = LiveWatchedPath(&pathA);
    ASSERT_GT(deviceA.StrLen(), 0);
    // Path B: connects to a listener that accepts nothing and reads nothing.
    LoopbackListener deaf;
    const bStr deviceB(("TCPIP:" + std::to_string(deaf.port)).c_str());
    SOCKCAMsgRcvrAddHostSMPtr sm(
        new SOCKCAMsgRcvrAddHostSM(bStr("127.0.0.1"), world.GetSockNetConfig(), deviceB, 0, 1, 2, 0));
    sm->KickStart();
    ASSERT_TRUE(RunUntil([&] { return Head(SOCKPipeHead::__OUT, deviceB).Ok(); }, 3000));
    const SOCKPipeHeadPtr stalled = Head(SOCKPipeHead::__OUT, deviceB);
    // Megabytes for the deaf peer.
    const std::string chunk(256 * 1024, 'm');
    for (int i = 0; i < 32; ++i) stalled->DfltMsgHdlr(BaseMsgPtr(new SockBulkMsg(BaseAddrPtr(), bStr(chunk.c_str()))), BasePktCtrlPtr());
    ASSERT_GT(stalled->GetTogoBytes(), std::size_t{4} << 20);
    EXPECT_EQ(TurnsNotAlive(Head(SOCKPipeHead::__IN, deviceA), 4000), 0) << "path A's heartbeats kept coming";
    EXPECT_GT(stalled->GetTogoBytes(), 0u) << "the deaf peer still has bytes waiting";
    EXPECT_TRUE(Head(SOCKPipeHead::__OUT, deviceB).Ok()) << "a slow peer is not hung up";
    const SOCKPipePollAdptrPtr b{stalled->GetPollAdptrPtr()};
    EXPECT_GT(b->GetUnsentBytes() + static_cast<int>(stalled->GetTogoPktLst().GetItemCnt()), 0);
    EXPECT_EQ(rcvr->DeleteHost(pathA), 0);
}

TEST_F(SockPathTest, APeerThatConnectsAndFloodsDoesNotStarveTheOtherPathsHeartbeats) {
    DestHostEntPtr pathA;
    const bStr deviceA = LiveWatchedPath(&pathA);
    ASSERT_GT(deviceA.StrLen(), 0);
    // Another path's listen, and a peer that connects to it and writes
    // packets as fast as it can, never a PipeInitMsg: from an address with
    // no path of that device (refused as it connects), and from the address
    // of the device's path (its packets are read before it is hung up).
    for (const bool atPathAddress : {false, true}) {
        SCOPED_TRACE(atPathAddress ? "at the path's address" : "at an address without a path");
        const unsigned short portB = FreePort();
        const bStr deviceB(("TCPIP:" + std::to_string(portB)).c_str());
        if (atPathAddress) SockPeerAdd(deviceB, bStr("127.0.0.1"), bStr("PEER"));
        SOCKCASetUpListenSMPtr listen(
            new SOCKCASetUpListenSM(bStr("localhost"), world.GetSockNetConfig(), deviceB, 0, 1, 2));
        listen->KickStart();
        const int listens = Count<SOCKListenPollAdptrPtr>();
        ASSERT_TRUE(RunUntil([&] { return Count<SOCKListenPollAdptrPtr>() == listens + 1; }, 3000));
        std::string burst;
        for (int i = 0; i < 100; ++i) burst += StreamPacket(std::string(512, '\0'), static_cast<unsigned short>(i + 1));
        std::atomic<bool> stop{false};
        std::atomic<long> written{0};
        std::atomic<int> connections{0};
        // It connects again as soon as it is hung up, while the listen is back.
        std::thread flood([&] {
            while (!stop) {
                const int fd = ConnectLoopback(portB);
                if (fd < 0) {
                    ::usleep(1000);
                    continue;
                }
                ++connections;
                // Never blocked for long: a connection nobody serves any more
                // (the loop stopped) must not keep the flooder.
                const timeval limit{0, 100000};
                ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
                for (ssize_t n; !stop && (n = ::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL)) > 0;) written += n;
                ::close(fd);
            }
        });
        const std::uint64_t refusedBefore = world.GetRefusals().Total();
        testing::internal::CaptureStderr();
        const int deadTurns = TurnsNotAlive(Head(SOCKPipeHead::__IN, deviceA), 3000);
        stop = true;
        flood.join();
        const std::string reports = testing::internal::GetCapturedStderr();
        // This flooder's lines. Not counted: the listen's own registration
        // with the path administrator (there is none in this fixture),
        // reported by the dispatch step, and the refusal of a connection the
        // earlier flooder left in its own listen's backlog.
        const std::string thisListen = std::string("on ") + static_cast<const char*>(deviceB) + " ";
        long lines = 0;
        std::istringstream reportLines(reports);
        for (std::string line; std::getline(reportLines, line);) {
            if (line.rfind("BaseWorld::Run() - ", 0) == 0) continue;
            if (line.find("on TCPIP:") != std::string::npos && line.find(thisListen) == std::string::npos) continue;
            ++lines;
        }
        EXPECT_GT(written.load(), 0L) << "the flood went on";
        EXPECT_EQ(deadTurns, 0) << "path A's heartbeats kept coming";
        // The flooder is reported, a connection at a time, never a packet at
        // a time (it wrote thousands); by the rule of refused connections
        // from its address, so its lines may all be held back here after
        // the first round's.
        EXPECT_GT(world.GetRefusals().Total(), refusedBefore);
        EXPECT_LE(lines, 2L * connections.load()) << reports.substr(0, 2000);
        EXPECT_TRUE(PathUp());
    }
    EXPECT_EQ(rcvr->DeleteHost(pathA), 0);
}

// At a real descriptor limit (every descriptor of the process in use), the
// accept's pause and its end both reach the event log.
TEST_F(SockPathTest, AnAcceptPauseAtTheDescriptorLimitReachesTheEventLog) {
    const unsigned short port = ListenFor("localhost");
    const int peer = ConnectFrom("127.0.0.1", port);
    ASSERT_GE(peer, 0);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    int highest = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::atoi(e.path().filename().c_str()));
    rlimit low = before;
    low.rlim_cur = static_cast<rlim_t>(highest) + 16;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> fillers;
    for (int fd; (fd = ::dup(peer)) >= 0;) fillers.push_back(fd);
    SockAcceptPause& pause = world.GetAcceptPause();
    const bool paused = RunUntil([&] { return pause.GetPauses() > 0; }, 20000);
    for (int fd : fillers) ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    ASSERT_TRUE(paused) << "accept() met the limit";
    EXPECT_TRUE(RunUntil([&] { return CountIn() == 1; }, 20000)) << "accepted once descriptors are free";
    EXPECT_EQ(CountOf(EventLog(), "accept(): Too many open files"), 1u) << EventLog();
    EXPECT_EQ(CountOf(EventLog(), "accept() takes connections again"), 1u) << EventLog();
    ::close(peer);
}

// Accepts paused for want of a descriptor: the listening socket stays open
// and out of the poll, the connection waits in its queue, and a freed
// descriptor brings the accept; without one, the pause's wait ends it.
TEST_F(SockPathTest, APauseForWantOfDescriptorsKeepsTheListenAndEndsWhenOneFreesOrItsWaitIsOver) {
    const unsigned short port = ListenFor("localhost");
    SOCKListenPollAdptrPtr listen;
    BasePollAdptrLstIter it(world.GetPollManager().GetPollAdptrLst());
    for (BasePollAdptrPtr a = it.First(); a.GetPtr() != nullptr && !listen.Ok(); a = it.Next())
        listen = SOCKListenPollAdptrPtr{BasePtr(a.GetPtr())};
    ASSERT_TRUE(listen.Ok());
    const int listenFd = listen->GetFd();
    SockAcceptPause& pause = world.GetAcceptPause();
    pause.Pause(EMFILE, BaseAddrPtr());
    hv::pollfd entry{};
    listen->PopulatePollInfo(&entry);
    EXPECT_EQ(entry.events, 0) << "out of the poll while paused";
    const int peer = ConnectFrom("127.0.0.1", port);
    ASSERT_GE(peer, 0) << "the kernel still queues the connection";
    int turns = 0;
    RunUntil([&] { return ++turns >= 20 || CountIn() > 0; }, 3000);
    EXPECT_EQ(CountIn(), 0) << "nothing accepted in " << turns << " turns of the pause";
    pause.DescriptorFreed();
    EXPECT_FALSE(pause.IsPaused());
    EXPECT_TRUE(RunUntil([&] { return CountIn() == 1; }, 3000)) << "accepted once a descriptor freed";
    EXPECT_EQ(listen->GetFd(), listenFd) << "the same listening socket";
    EXPECT_EQ(Count<SOCKListenPollAdptrPtr>(), 1);
    // The administrator finds the pause and its end in the event log.
    EXPECT_EQ(CountOf(EventLog(), "accept(): Too many open files"), 1u) << EventLog();
    EXPECT_EQ(CountOf(EventLog(), "accept() takes connections again"), 1u) << EventLog();
    // Without a descriptor freed, the pause's wait (sent to the agent's
    // receiver) ends it.
    pause.Pause(ENFILE, BaseAddrPtr(rcvr->GetAddrPtr()));
    EXPECT_TRUE(pause.IsPaused());
    EXPECT_TRUE(RunUntil([&] { return !pause.IsPaused(); }, 3000)) << "the wait ended the pause";
    EXPECT_EQ(pause.GetPauses(), 2u);
    ::close(peer);
}

// A resolver thread that cannot start: reported once, the agent serves on,
// and a later look-up starts it.
TEST_F(SockPathTest, AResolverThreadThatCannotStartIsReportedAndStartedLater) {
    SockNameResolver& resolver = world.GetNameResolver();
    SockNameResolver::SetThreadStartFails(true);
    const std::string before = EventLog();
    std::uint32_t addr = 0;
    EXPECT_FALSE(resolver.Known("peer-not-asked-yet", &addr));
    EXPECT_FALSE(resolver.Known("peer-not-asked-yet", &addr));
    const std::string log = EventLog().substr(before.size());
    EXPECT_EQ(CountOf(log, "the name resolver thread cannot start"), 1u) << log;
    SockNameResolver::SetThreadStartFails(false);
    // A look-up after the wait between starts brings the thread and the answer.
    EXPECT_TRUE(RunUntil([&] { return resolver.Known("localhost", &addr); }, 5000));
    EXPECT_NE(addr, 0u);
    EXPECT_NE(EventLog().find("the name resolver thread has started"), std::string::npos);
}

}  // namespace
