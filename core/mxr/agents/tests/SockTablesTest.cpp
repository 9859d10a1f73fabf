// The socket agent's small decisions, as tables: the port a device name
// gives, what an errno does to a connection, and the command line.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "SockAgentOptions.h"
#include "SockRefusalReports.h"
#include "SockIoError.h"
#include "SockNetConfig.h"
#include "SockPrivilegedPort.h"
#include "platform/tests/TempSystemDir.h"

namespace {

TEST(SockTables, PortFromTheDeviceName) {
    const SockNetConfig config;
    const struct {
        const char* device;
        unsigned short port;
    } cases[] = {
        {"TCPIP", 1500},      {"TCPIP:2001", 2001}, {":2001", 2001}, {":abc", 1500}, {":0", 1500},
        {"TCPIP:", 1500},     {"TCPIP:65535", 65535}, {"TCPIP:65536", 1500}, {"TCPIP:-5", 1500},
        {"TCPIP:2001x", 2001}, {"a:7:8", 7},        {"", 1500},
    };
    for (const auto& c : cases) EXPECT_EQ(config.PortOf(bStr(c.device)), c.port) << c.device;
    EXPECT_EQ(config.PortOf(bStr()), 1500);
}

TEST(SockTables, ErrnoToAction) {
    for (int err : {EAGAIN, EWOULDBLOCK, EINTR, ENOBUFS})
        EXPECT_EQ(SockIoActionOf(err), SockIoAction::Later) << err;
    for (int err : {ECONNRESET, ECONNABORTED, EPIPE, ENOTCONN, ESHUTDOWN, ENOTSOCK, EBADF, ETIMEDOUT, EHOSTUNREACH,
                    ENETUNREACH, ECONNREFUSED, EIO})
        EXPECT_EQ(SockIoActionOf(err), SockIoAction::HangUp) << err;
}

int Parse(std::vector<std::string> words, SockAgentOptions& o, std::string& usage) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return o.Parse(static_cast<int>(words.size()), argv.data(), usage);
}

TEST(SockTables, CommandLine) {
    {
        SockAgentOptions o;
        std::string usage;
        ASSERT_EQ(Parse({"sockagent"}, o, usage), 0);
        EXPECT_EQ(o.trace, 0);
        EXPECT_EQ(o.hbInterval, 6);
        EXPECT_EQ(o.hbMaxMiss, 5);
    }
    {
        SockAgentOptions o;
        std::string usage;
        ASSERT_EQ(Parse({"sockagent", "-t", "-i", "1", "-k", "3"}, o, usage), 0);
        EXPECT_EQ(o.trace, 1);
        EXPECT_EQ(o.hbInterval, 1);
        EXPECT_EQ(o.hbMaxMiss, 3);
    }
    {
        SockAgentOptions o;
        std::string usage;
        ASSERT_EQ(Parse({"sockagent", "-i", "0"}, o, usage), 0);
        EXPECT_EQ(o.hbInterval, 0);
    }
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
             {"./sockagent", "-n", "x"}, {"./sockagent", "-d", "y"}, {"./sockagent", "-z"}, {"./sockagent", "-i"}}) {
        SockAgentOptions o;
        std::string usage;
        EXPECT_EQ(Parse(bad, o, usage), 1) << bad[1];
        EXPECT_EQ(usage, "./sockagent [-t -i heartbeat_interval -k heartbeat_max_miss]\n");
    }
}

// 151 addresses refused again and again, more than the table has rows: the
// newcomers' count line counts addresses, each address's first line names
// it, and the lines stay few.
std::vector<std::string> g_lines;
void Keep(const std::string& line) { g_lines.push_back(line); }

TEST(SockTables, TheRefusalCountLineCountsAddresses) {
    g_lines.clear();
    SockRefusalReports reports;
    constexpr std::uint32_t kAddresses = 151;
    for (int round = 0; round < 200; ++round)
        for (std::uint32_t a = 1; a <= kAddresses; ++a) reports.Report(a, "refused " + std::to_string(a), Keep);
    EXPECT_EQ(reports.Total(), 200u * kAddresses);
    std::string lastCount;
    std::size_t named = 0;
    for (const std::string& line : g_lines) {
        if (line.find("addresses refused so far") != std::string::npos) lastCount = line;
        if (line.rfind("refused ", 0) == 0 && line.find('(') == std::string::npos) ++named;
    }
    EXPECT_EQ(lastCount.rfind("128 addresses refused so far", 0), 0u) << lastCount;
    EXPECT_EQ(named, SockRefusalReports::Slots) << "the first Slots addresses named whole, the rest by the rule";
    EXPECT_LT(g_lines.size(), 100u);
}

}  // namespace

// The connection's source port is what the peer checks: the bind must find
// a free privileged port however many are taken, and say so when none is.
TEST(SockPrivilegedPortTest, ABindPassesOverPortsInUseAndFailsOnlyWhenAllAreTaken) {
    const std::uint32_t addr = htonl(0x7f000003);  // 127.0.0.3: no agent of a test binds it
    const unsigned short left = 700;
    std::vector<int> held;
    for (unsigned p = kLowestSourcePort; p < kFirstUnprivilegedPort; ++p) {
        if (p == left) continue;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<unsigned short>(p));
        sa.sin_addr.s_addr = addr;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0) << p;
        held.push_back(fd);
    }
    const PrivilegedPortSet none;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unsigned short port = 0;
    EXPECT_EQ(BindPrivilegedPort(fd, addr, &port, none), 0);
    EXPECT_EQ(port, left);
    // A listen holds its port against every later bind.
    ASSERT_EQ(::listen(fd, 1), 0);
    const int more = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    port = 0;
    EXPECT_EQ(BindPrivilegedPort(more, addr, &port, none), EADDRINUSE);
    EXPECT_EQ(port, 0);
    for (const int h : held) ::close(h);
    ::close(fd);
    ::close(more);
    for (const unsigned short p : {0, 1, 1023}) EXPECT_EQ(IsPrivilegedPort(p), p != 0) << p;
    for (const unsigned short p : {1024, 1500, 65535}) EXPECT_FALSE(IsPrivilegedPort(p)) << p;
}

namespace {

std::string WriteServices(const hvtest::TempSystemDir& dir, const std::string& text) {
    const std::string path = dir.Path() + "/services";
    std::ofstream(path) << text;
    return path;
}

}  // namespace

// The services file names the ports a service of this system may take later:
// a connection's source port passes over them. Only TCP ports below 1024
// count, and a file that cannot be read names none.
TEST(SockPrivilegedPortTest, TheServicesFileNamesThePortsASourcePortPassesOver) {
    struct Case {
        const char* line;
        int named;  // the port named, or -1
    };
    const Case cases[] = {
        {"rsync\t\t873/tcp", 873},
        {"submission\t587/tcp\t\t\t# mail", 587},
        {"ipp 631/tcp  printer-alias", 631},
        {"syslog\t\t514/udp", -1},
        {"# kerberos 749/tcp", -1},
        {"high 2049/tcp", -1},
        {"bad 6x0/tcp", -1},
        {"noproto 640", -1},
        {"zero 0/tcp", -1},
    };
    hvtest::TempSystemDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const PrivilegedPortSet named = NamedServicePorts(WriteServices(dir, std::string(c.line) + "\n").c_str());
        EXPECT_EQ(named.count(), c.named < 0 ? 0u : 1u);
        if (c.named >= 0) {
            EXPECT_TRUE(named.test(static_cast<std::size_t>(c.named)));
        }
    }
    EXPECT_EQ(NamedServicePorts((dir.Path() + "/none").c_str()).count(), 0u);
    // A line past the bound ends the reading; what came before counts.
    const PrivilegedPortSet cut = NamedServicePorts(
        WriteServices(dir, "ssh 22/tcp\n" + std::string(4096, 'x') + "\nrsync 873/tcp\n").c_str());
    EXPECT_TRUE(cut.test(22));
}

// The choice itself: a named port is never taken; and a daemon that starts
// later on the port a connection holds (with SO_REUSEADDR, as daemons do)
// still listens there.
TEST(SockPrivilegedPortTest, ASourcePortLeavesNamedPortsAndItsOwnPortToALaterListener) {
    const std::uint32_t addr = htonl(0x7f000003);
    constexpr unsigned short named = 650;
    constexpr unsigned short free = 651;
    // Every other port is taken (in use, say): the named one and one more
    // are left, and the named one is passed over each time.
    hvtest::TempSystemDir dir;
    PrivilegedPortSet taken;
    taken.set();
    taken.reset(named);
    taken.reset(free);
    const PrivilegedPortSet skip = taken | NamedServicePorts(WriteServices(dir, "svc 650/tcp\n").c_str());
    for (int round = 0; round < 3; ++round) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        unsigned short port = 0;
        ASSERT_EQ(BindPrivilegedPort(fd, addr, &port, skip), 0);
        EXPECT_EQ(port, free) << "a port the services file names was taken";
        ::close(fd);
    }
    // The connection: from 127.0.0.3:free to a listener on loopback.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    const int conn = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unsigned short port = 0;
    ASSERT_EQ(BindPrivilegedPort(conn, addr, &port, skip), 0);
    ASSERT_EQ(::connect(conn, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    // The daemon's listener on that very address and port.
    const int daemon = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ASSERT_EQ(::setsockopt(daemon, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = addr;
    at.sin_port = htons(port);
    EXPECT_EQ(::bind(daemon, reinterpret_cast<sockaddr*>(&at), sizeof at), 0) << std::strerror(errno);
    EXPECT_EQ(::listen(daemon, 1), 0) << std::strerror(errno);
    // And the next connection leaves the daemon's port alone.
    const int next = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unsigned short again = 0;
    EXPECT_EQ(BindPrivilegedPort(next, addr, &again, skip), EADDRINUSE)
        << "took port " << again << ", where the daemon listens";
    for (const int f : {server, conn, daemon, next}) ::close(f);
}
