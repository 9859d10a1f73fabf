// Strangers against a live path, with the agent's helper thread at work:
// a flood of refused connections from many loopback addresses fills the log
// by a bounded rule and is served while the path's heartbeats keep coming;
// and a resolver that takes seconds to answer never holds the loop.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "SockNameResolver.h"
#include "SockPathFixture.h"

namespace {

using namespace socktest;

constexpr int kAddresses = 16;
constexpr int kConnects = 1000;

// 127.0.0.(2 + i % 16), the source of the i-th stranger's connect.
std::string StrangerAddress(int i) { return "127.0.0." + std::to_string(2 + i % kAddresses); }

// Connects as a stranger count times, each connection closed at once; a
// connect the agent does not take within 2 s is given up. The connects made.
int Knock(unsigned short port, int count, const std::atomic<bool>& stop) {
    int made = 0;
    for (int i = 0; i < count && !stop; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, StrangerAddress(i).c_str(), &local.sin_addr);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(port);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
            ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
            ++made;
        ::close(fd);
    }
    return made;
}

class SockStrangers : public SockPathTest {
protected:
    void TearDown() override {
        SockNameResolver::SetLookup(nullptr);
        SockPathTest::TearDown();
    }
};

TEST_F(SockStrangers, AThousandRefusedConnectsFillTheLogByARuleAndThePathServesOn) {
    DestHostEntPtr path;
    const bStr watched = LiveWatchedPath(&path);
    ASSERT_GT(watched.StrLen(), 0);
    const unsigned short port = world.GetSockNetConfig()->PortOf(watched);
    const SOCKPipeHeadPtr in = Head(SOCKPipeHead::__IN, watched);
    const std::size_t logBefore = EventLog().size();
    SockRefusalReports& refusals = world.GetRefusals();

    std::atomic<bool> stop{false};
    std::atomic<int> made{0};
    testing::internal::CaptureStderr();
    std::thread stranger([&] { made = Knock(port, kConnects, stop); });
    // Every connect is refused while the loop goes on serving: the watched
    // path's inbound head, which declares its peer DEAD after 2 s without a
    // heartbeat, never stops counting it ALIVE.
    int turnsNotAlive = 0;
    const bool served = RunUntil(
        [&] {
            if (in->GetHbStatus() != PipeHead::ALIVE) ++turnsNotAlive;
            return refusals.Total() >= static_cast<std::uint64_t>(kConnects);
        },
        60000);
    if (!served) stop = true;
    stranger.join();
    const std::string stderrText = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(served) << refusals.Total() << " of " << made.load() << " connects refused";
    EXPECT_EQ(refusals.Total(), static_cast<std::uint64_t>(kConnects)) << "each connect refused once";
    EXPECT_EQ(turnsNotAlive, 0) << "the path's heartbeats kept coming";
    EXPECT_TRUE(PathUp());

    const std::string log = EventLog().substr(logBefore);
    std::set<int> named;
    for (int i = 0; i < kAddresses; ++i) {
        SCOPED_TRACE(StrangerAddress(i));
        // Each stranger is named, and its refusals counted.
        if (log.find("from " + StrangerAddress(i) + ":") != std::string::npos) named.insert(i);
        in_addr a{};
        ::inet_pton(AF_INET, StrangerAddress(i).c_str(), &a);
        EXPECT_EQ(refusals.CountOf(a.s_addr), static_cast<std::uint64_t>(kConnects / kAddresses + (i < kConnects % kAddresses)));
    }
    EXPECT_EQ(named.size(), static_cast<std::size_t>(kAddresses)) << log;
    // One line per stranger, then the repeats: the first four, then the
    // count each time it doubles (8 ... 512).
    const std::size_t lines = CountOf(log, "SOCKListenPollAdptr: connection on");
    EXPECT_EQ(lines, static_cast<std::size_t>(kAddresses + 4 + 7)) << log;
    EXPECT_NE(log.find("512 repeated refusals so far"), std::string::npos) << log;
    EXPECT_EQ(CountOf(stderrText, "SOCKListenPollAdptr: connection on"), lines) << "the error stream has the same lines";
    EXPECT_EQ(rcvr->DeleteHost(path), 0);
}

// A resolver that answers only after 5 s: the alias of a second path is
// asked for when the path is added and its listen waits for the answer (so
// that its peer is never taken for a stranger), without holding the loop;
// the answer brings that path's listen and connect at once, and a stranger
// at another address is refused by what is known.
std::atomic<int> g_slowLookups{0};
std::uint32_t SlowResolver(const char* name) {
    ++g_slowLookups;
    std::this_thread::sleep_for(std::chrono::seconds(5));
    return std::string(name) == "slowpeer" ? htonl(INADDR_LOOPBACK) : 0;
}

TEST_F(SockStrangers, ASlowResolverDelaysNoHeartbeat) {
    DestHostEntPtr path;
    const bStr watched = LiveWatchedPath(&path);
    ASSERT_GT(watched.StrLen(), 0);
    const SOCKPipeHeadPtr in = Head(SOCKPipeHead::__IN, watched);
    SockNameResolver::SetLookup(&SlowResolver);
    g_slowLookups = 0;

    // Path B names its peer by an alias only the slow resolver knows.
    const unsigned short portB = FreePort();
    const bStr deviceB(("TCPIP:" + std::to_string(portB)).c_str());
    const DestHostEntPtr pathB(new DestHostEnt(bStr("slowpeer"), 3, bStr(), deviceB, bStr("localhost"), 1, 2, 0));
    ASSERT_EQ(rcvr->AddHost(pathB), 0);
    SockNameResolver& resolver = world.GetNameResolver();
    ASSERT_TRUE(RunUntil([&] { return g_slowLookups.load() == 1; }, 3000)) << "asked for when the path was added";
    int turnsNotAlive = 0;
    // The answer comes after 5 s; the loop serves on meanwhile, and path B's
    // listen and connect are made once it is in, not before.
    ASSERT_TRUE(RunUntil(
        [&] {
            if (in->GetHbStatus() != PipeHead::ALIVE) ++turnsNotAlive;
            EXPECT_TRUE(resolver.GetAnswered() > 0 || Count<SOCKListenPollAdptrPtr>() == 1) << "listening before the answer";
            const SOCKPipeHeadPtr out = Head(SOCKPipeHead::__OUT, deviceB);
            return out.Ok() && out->GetGotInit() != 0;
        },
        20000));
    ASSERT_EQ(Count<SOCKListenPollAdptrPtr>(), 2);
    // A stranger on path B's port: refused at once by what is known.
    const std::uint64_t refusedBefore = world.GetRefusals().Total();
    const int stranger = ConnectFrom("127.0.0.9", portB);
    ASSERT_GE(stranger, 0);
    bool closed = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (in->GetHbStatus() != PipeHead::ALIVE) ++turnsNotAlive;
            return closed = ClosedByPeer(stranger, 1);
        },
        3000));
    ::close(stranger);
    EXPECT_EQ(world.GetRefusals().Total(), refusedBefore + 1);
    EXPECT_EQ(turnsNotAlive, 0) << "the watched path's heartbeats kept coming";
    EXPECT_GE(resolver.GetAnswered(), 1u);
    EXPECT_LE(g_slowLookups.load(), 2) << "one look-up at a time, asked again at most once";
    EXPECT_EQ(rcvr->DeleteHost(pathB), 0);
    EXPECT_EQ(rcvr->DeleteHost(path), 0);
}

}  // namespace
