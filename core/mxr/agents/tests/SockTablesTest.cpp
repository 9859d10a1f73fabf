// The socket agent's small decisions, as tables: the port a device name
// gives, what an errno does to a connection, and the command line.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "SockAgentOptions.h"
#include "SockRefusalReports.h"
#include "SockIoError.h"
#include "SockNetConfig.h"
#include "SockPrivilegedPort.h"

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
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    unsigned short port = 0;
    EXPECT_EQ(BindPrivilegedPort(fd, addr, &port), 0);
    EXPECT_EQ(port, left);
    const int more = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    port = 0;
    EXPECT_EQ(BindPrivilegedPort(more, addr, &port), EADDRINUSE);
    EXPECT_EQ(port, 0);
    for (const int h : held) ::close(h);
    ::close(fd);
    ::close(more);
    for (const unsigned short p : {0, 1, 1023}) EXPECT_EQ(IsPrivilegedPort(p), p != 0) << p;
    for (const unsigned short p : {1024, 1500, 65535}) EXPECT_FALSE(IsPrivilegedPort(p)) << p;
}
