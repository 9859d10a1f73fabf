// Two systems in network namespaces, as a careless administrator and a
// hostile neighbour leave them: a system whose own name maps to 127.0.1.1 in
// its hosts file (as Debian writes it) ahead of its cluster address, or to
// 127.0.1.1 alone until the file is mended; and thousands of connections
// from the peer's own address that never introduce themselves, against an
// agent with few descriptors. Needs root (namespaces); skipped elsewhere.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MxrTestSupport.h"
#include "NetnsPairSupport.h"
#include "ProcessTestSupport.h"

using namespace mxrtest;

namespace {

constexpr int kHbInterval = 1;  // seconds
constexpr int kHbMaxMiss = 3;
constexpr const char* kPort = "7500";
constexpr const char* kTimeScale = "0.1";  // set-up retries of 30 s take 3 s

std::string ReadAll(const std::string& path) {
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
}

struct SockHosts : NetnsPairTest {
    SockHosts() : NetnsPairTest(PairSetup{"hvh", "SOCKA", "SOCKB", "10.234.0.", false, {{"HV_TEST_TIME_SCALE", kTimeScale}}}) {}
    void TearDown() override {
        NetnsPairTest::TearDown();
        for (const NetnsSystem* s : {static_cast<const NetnsSystem*>(&a), static_cast<const NetnsSystem*>(&b)}) {
            std::remove(HostsOf(*s).c_str());
            ::rmdir(("/etc/netns/" + s->ns).c_str());
        }
    }
    static std::string HostsOf(const NetnsSystem& s) { return "/etc/netns/" + s.ns + "/hosts"; }
    // Writes s's hosts file in place: "ip netns exec" binds this very file
    // over /etc/hosts, so a running agent sees each new content.
    void Hosts(const NetnsSystem& s, const std::string& text) {
        ::mkdir("/etc/netns", 0755);
        ::mkdir(("/etc/netns/" + s.ns).c_str(), 0755);
        std::ofstream(HostsOf(s).c_str(), std::ios::trunc) << "127.0.0.1 localhost\n" << text;
    }
    std::string Both() const { return a.addr + " " + a.host + "\n" + b.addr + " " + b.host + "\n"; }
    // A socket agent of s, at most nofile descriptors when given.
    ChildProcess& Agent(const NetnsSystem& s, int nofile = 0) {
        std::vector<std::string> agent = {HV_SOCKAGENT_BIN, "-t", "-i", std::to_string(kHbInterval), "-k",
                                          std::to_string(kHbMaxMiss)};
        if (nofile > 0)
            agent.insert(agent.begin(),
                         {"/bin/sh", "-c", "ulimit -n " + std::to_string(nofile) + " && exec \"$0\" \"$@\""});
        return Run(s, agent);
    }
    // Managers, watchers and agents of both systems, and the path between
    // them created on both sides.
    void StartPair(int nofileA = 0) {
        ChildProcess& mgrA = Run(a, {ManagerBin()});
        ChildProcess& mgrB = Run(b, {ManagerBin()});
        ASSERT_TRUE(WaitLines(mgrA, "listening", 1, 10000)) << mgrA.Err();
        ASSERT_TRUE(WaitLines(mgrB, "listening", 1, 10000)) << mgrB.Err();
        watchA = &Run(a, {PoBin(), "watch"}, false);
        watchB = &Run(b, {PoBin(), "watch"}, false);
        ASSERT_TRUE(WaitLines(*watchA, "watching", 1, 10000)) << watchA->Err();
        ASSERT_TRUE(WaitLines(*watchB, "watching", 1, 10000)) << watchB->Err();
        agentA = &Agent(a, nofileA);
        agentB = &Agent(b);
        ASSERT_TRUE(WaitLines(*agentA, "Got MxrAdminRegisterCommAgentRspMsg", 1, 10000)) << agentA->Err();
        ASSERT_TRUE(WaitLines(*agentB, "Got MxrAdminRegisterCommAgentRspMsg", 1, 10000)) << agentB->Err();
        const std::string hb = std::to_string(kHbInterval), miss = std::to_string(kHbMaxMiss);
        ASSERT_EQ(Po(a, {"create-path", "-i", hb, "-m", miss, b.host, a.host, b.host, dev}), 0);
        ASSERT_EQ(Po(b, {"create-path", "-i", hb, "-m", miss, a.host, b.host, a.host, dev}), 0);
    }
    std::string Up(const NetnsSystem& self, const NetnsSystem& peer, const char* state = "ALIVE") const {
        return "PATH " + self.host + " " + dev + " TLI " + peer.host + " " + peer.host + " " + state;
    }
    std::string EventLog(const NetnsSystem& s) const { return ReadAll(s.dir + "/log/eventlog"); }

    const std::string dev = std::string("TCPIP:") + kPort;
    ChildProcess* watchA = nullptr;
    ChildProcess* watchB = nullptr;
    ChildProcess* agentA = nullptr;
    ChildProcess* agentB = nullptr;
};

TEST_F(SockHosts, ANameOnLoopbackFirstAndItsClusterAddressSecondComesUp) {
    Hosts(a, "127.0.1.1 " + a.host + ".cluster.example " + a.host + "\n" + Both());
    Hosts(b, "127.0.1.1 " + b.host + ".cluster.example " + b.host + "\n" + Both());
    StartPair();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(WaitLines(*watchA, Up(a, b), 1, 20000)) << watchA->Out() << agentA->Out() << agentA->Err();
    EXPECT_TRUE(WaitLines(*watchB, Up(b, a), 1, 20000)) << watchB->Out() << agentB->Out() << agentB->Err();
    EXPECT_NE(agentA->Out().find("Listening on " + std::string(kPort) + " address " + a.addr), std::string::npos)
        << agentA->Out();
    EXPECT_EQ(EventLog(a).find("resolves only to"), std::string::npos) << EventLog(a);
}

TEST_F(SockHosts, ANameOnlyOnLoopbackIsReportedOnceAndTheMendedFileBringsThePathUp) {
    Hosts(a, "127.0.1.1 " + a.host + ".cluster.example " + a.host + "\n" + b.addr + " " + b.host + "\n");
    Hosts(b, Both());
    StartPair();
    if (HasFatalFailure()) return;
    const std::string report = a.host + " resolves only to 127.0.1.1: /etc/hosts";
    ASSERT_TRUE(WaitUntil([&] { return EventLog(a).find(report) != std::string::npos; }, 10000))
        << EventLog(a) << agentA->Err();
    // Neither a listen nor a connect on loopback: A's side is tried again
    // (several retries of at most 3 s here) without a second report.
    const size_t tries = CountOf(agentA->Out(), "Next try in ");
    EXPECT_TRUE(WaitUntil([&] { return CountOf(agentA->Out(), "Next try in ") >= tries + 2; }, 10000)) << agentA->Out();
    EXPECT_EQ(CountOf(EventLog(a), "resolves only to"), 1u) << EventLog(a);
    EXPECT_EQ(agentA->Out().find("Listening on"), std::string::npos) << agentA->Out();
    EXPECT_EQ(CountOf(watchA->Out(), Up(a, b)), 0u) << watchA->Out();
    // The file mended, without a restart: the path comes up.
    Hosts(a, Both());
    EXPECT_TRUE(WaitLines(*watchA, Up(a, b), 1, 20000)) << watchA->Out() << agentA->Out() << agentA->Err();
    EXPECT_TRUE(WaitLines(*watchB, Up(b, a), 1, 20000)) << watchB->Out() << agentB->Err();
    EXPECT_NE(agentA->Out().find("Listening on " + std::string(kPort) + " address " + a.addr), std::string::npos);
}

// Connects count times from inside namespace ns to addr:port, each
// connection kept open and silent (a connect the agent's queue cannot take
// within timeoutMs is given up). The sockets made; fds receives them.
int SilentConnects(const std::string& ns, const std::string& addr, int port, int count, int timeoutMs,
                   std::vector<int>* fds) {
    int made = 0;
    std::thread t([&] {
        // The network namespace is the calling thread's own.
        const int nsFd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (nsFd < 0 || ::setns(nsFd, CLONE_NEWNET) != 0) return;
        ::close(nsFd);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, addr.c_str(), &sa.sin_addr);
        const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) break;
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
                ++made;
                fds->push_back(fd);
            } else {
                ::close(fd);
            }
        }
    });
    t.join();
    return made;
}

class SockSilentFlood : public SockHosts {};

// 3,000 connects from the peer's own address that never introduce
// themselves, against an agent at systemd's default of 1,024 descriptors:
// the caps hold the silent ones well below it.
TEST_F(SockSilentFlood, TheRealPathStaysAliveTheListenStaysOpenAndTheLogStaysShort) {
    constexpr int kConnects = 3000;
    constexpr int kNofile = 1024;
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    if (own.rlim_cur < static_cast<rlim_t>(kConnects) + 256) {
        rlimit more{static_cast<rlim_t>(kConnects) + 256, std::max<rlim_t>(own.rlim_max, kConnects + 256)};
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &more), 0);
    }
    Hosts(a, Both());
    Hosts(b, Both());
    StartPair(kNofile);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitLines(*watchA, Up(a, b), 1, 20000)) << watchA->Out() << agentA->Out() << agentA->Err();
    ASSERT_TRUE(WaitLines(*watchB, Up(b, a), 1, 20000)) << watchB->Out() << agentB->Err();
    const size_t listens = CountOf(agentA->Out(), "Listening on");
    const size_t errLines = CountOf(agentA->Err(), "\n");

    std::vector<int> fds;
    const int made = SilentConnects(b.ns, a.addr, std::stoi(kPort), kConnects, 2000, &fds);
    EXPECT_GT(made, 0);
    // The flood's connections are all still open on its side: the agent
    // holds at most the silent cap of them.
    size_t held = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(agentA->Pid()) + "/fd")) {
        static_cast<void>(entry);
        ++held;
    }
    EXPECT_LE(held, 64u + 40u) << "descriptors of the agent with " << made << " silent connections made";
    for (const int fd : fds) ::close(fd);
    const std::string agentErr = agentA->Err();
    EXPECT_EQ(CountOf(watchA->Out(), Up(a, b, "DEAD")), 0u) << watchA->Out();
    EXPECT_EQ(CountOf(watchB->Out(), Up(b, a, "DEAD")), 0u) << watchB->Out();
    EXPECT_EQ(CountOf(agentA->Out(), "Listening on"), listens) << "the listening socket was never set up again";
    EXPECT_EQ(agentA->Out().find("RestartSetUpListenSM"), std::string::npos);
    // A line for the address, then its repeats by doublings: tens of
    // lines, not one per connection.
    const size_t added = CountOf(agentErr, "\n") - errLines;
    EXPECT_LE(added, 60u) << agentErr.substr(agentErr.size() > 6000 ? agentErr.size() - 6000 : 0);
    EXPECT_NE(EventLog(a).find("from " + b.addr + ":"), std::string::npos) << "the silent ones are reported";
    // The port still takes a connection, and the path is still up.
    std::vector<int> one;
    EXPECT_EQ(SilentConnects(b.ns, a.addr, std::stoi(kPort), 1, 3000, &one), 1);
    for (const int fd : one) ::close(fd);
    EXPECT_EQ(Po(a, {"alive", b.host}), 0) << agentA->Err();
    EXPECT_EQ(CountOf(watchA->Out(), Up(a, b, "DEAD")), 0u) << watchA->Out();
}

}  // namespace
