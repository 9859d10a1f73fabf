#include "AdapterSettings.h"
#include "AdminTestDir.h"
#include "ContextRecord.h"
#include "IpAddressLib.h"
#include "IpText.h"
#include "NetnsLab.h"
#include "ToolRun.h"
#include "platform/ProcessGroupStop.h"
#include "platform/ProcessIdentity.h"
#include "platform/RegistryStore.h"
#include "platform/WholeNumber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

namespace {

using hvtoolstest::RunArgv;
using hvtoolstest::ToolPath;
namespace pf = portlib::platform;

// "address/prefix label" of every IPv4 address of va0 in the namespace, sorted.
std::string LiveAddresses(const netnslab::Namespace& ns) {
    const auto r = RunArgv(ns.Inside(
        {"/bin/sh", "-c",
         "ip -4 -o addr show dev va0 | "
         "awk '{for (i = 1; i <= NF; i++) if ($i ~ /\\\\$/) print $4, substr($i, 1, length($i) - 1)}' | "
         "LC_ALL=C sort"}));
    return r.out;
}

// The last line of a text of lines ("" when it has none).
std::string LastLine(const std::string& text) {
    if (text.empty()) return {};
    const std::size_t last = text.rfind('\n', text.size() - 2);
    return text.substr(last == std::string::npos ? 0 : last + 1);
}

// Blocked flock requests on the file at path, as /proc/locks lists them.
int LockWaiters(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    int waiters = 0;
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) ++waiters;
    return waiters;
}

// Waits (at most 20 s) until `count` requests wait for the lock of path.
bool AwaitLockWaiters(const std::string& path, int count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (LockWaiters(path) < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// One namespace with a veth pair: va0 holds 10.7.0.1/24 (context 0) and
// 10.7.0.2/24 (context 1); its peer has a name of 14 characters.
class AddressTools : public admintest::SystemDirTest {
protected:
    void SetUp() override {
        SystemDirTest::SetUp();
        if (!ns_.Ok()) GTEST_SKIP() << "cannot make a network namespace here (needs root)";
        ASSERT_EQ(ns_.Shell("ip link add va0 type veth peer name vethpeer012345 && ip link set va0 up && "
                            "ip link set vethpeer012345 up && ip addr add 10.7.0.1/24 dev va0 && "
                            "ip addr add 10.7.0.2/24 dev va0 label va0:1 && "
                            "ip addr add 10.8.0.1/16 dev vethpeer012345"),
                  0);
        const auto r = Run("hvreg", {"adapters"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    hvtoolstest::ToolResult Run(const std::string& tool, const std::vector<std::string>& args) {
        std::vector<std::string> argv{tool == "hvreg" ? std::string(HV_HVREG_BIN) : ToolPath(tool)};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunArgv(ns_.Inside(argv));
    }
    std::string Addresses() { return LiveAddresses(ns_); }
    // Two switches of one address started at the same moment.
    struct Pair {
        hvtoolstest::ToolResult results[2];
    };
    Pair SwitchTogether(const std::string& target, const std::string& adapterA, const std::string& contextA,
                        const std::string& adapterB, const std::string& contextB) {
        Pair p;
        std::thread one([&] { p.results[0] = Run("addrswitch", {target, "255.255.255.0", adapterA, contextA}); });
        std::thread two([&] { p.results[1] = Run("addrswitch", {target, "255.255.255.0", adapterB, contextB}); });
        one.join();
        two.join();
        return p;
    }
    // The NetBIOS hook: the program at path, made executable.
    static void SetHook(const std::string& path) {
        ::chmod(path.c_str(), 0755);
        pf::RegKey key;
        ASSERT_EQ(pf::RegistryStore::CreateKey(pf::RegHive::LocalMachine,
                                               "SYSTEM\\CurrentControlSet\\Services\\NetBT\\Parameters", &key),
                  0);
        ASSERT_EQ(pf::RegistryStore::SetValue(key, "AddressChangeCommand", pf::HV_REG_SZ,
                                              reinterpret_cast<const unsigned char*>(path.c_str()),
                                              static_cast<std::uint32_t>(path.size() + 1)),
                  0);
    }
    netnslab::Namespace ns_;
};

TEST_F(AddressTools, AdaptersAreSeededAndListed) {
    ipslib::AdapterSettings s;
    ASSERT_EQ(ipslib::GetAdapterSettings("va0", &s), 1);
    EXPECT_EQ(s.addresses, (std::vector<std::string>{"10.7.0.1", "10.7.0.2"}));
    EXPECT_EQ(s.masks, (std::vector<std::string>{"255.255.255.0", "255.255.255.0"}));
    EXPECT_NE(s.interfaceContext, 0u);
    std::vector<std::string> bound;
    ASSERT_EQ(ipslib::GetBoundAdapters(&bound), 1);
    ASSERT_EQ(bound.size(), 2u);  // loopback is not bound
    std::string path, name;
    ASSERT_EQ(ipslib::GetNbtDevice(&path, &name, 2), 1);
    EXPECT_EQ(path, "\\Device\\NetBT_" + bound[1]);
    EXPECT_EQ(name, "NetBT_" + bound[1]);
    std::sort(bound.begin(), bound.end());
    EXPECT_EQ(bound, (std::vector<std::string>{"va0", "vethpeer012345"}));
    EXPECT_EQ(ipslib::GetNbtDevice(&path, &name, 0), 0);
    EXPECT_EQ(ipslib::GetNbtDevice(&path, &name, 3), 0);

    auto r = Run("addrshow", {"-a", "va0"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "10.7.0.1 255.255.255.0\n10.7.0.2 255.255.255.0\n");
    r = Run("addrshow", {"va0"});
    EXPECT_EQ(r.out, "10.7.0.2 255.255.255.0\n");
    r = Run("addrshow", {"vethpeer012345"});  // one address: nothing without -a
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-ab", "va0"}, {"va0", "-a"}}) {
        r = Run("addrshow", args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "Usage: addrshow [-a] <Net Card name>\n");
    }
    r = Run("addrshow", {"-a", "nosuch0"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("nosuch0"), std::string::npos);
}

TEST_F(AddressTools, AContextKeepsItsPlaceAcrossSwitches) {
    // The second context is switched again and again: each time its last
    // address goes, whatever it is now (its mask alone changed too); the
    // registry keeps the configuration.
    const char* steps[][2] = {{"10.7.1.22", "255.255.0.0"},   {"10.7.0.30", "255.255.255.0"},
                              {"0.0.0.0", "255.255.255.0"},   {"10.7.0.31", "255.255.255.0"},
                              {"10.7.0.31", "255.255.0.0"},   {"10.7.0.31", "255.255.255.0"}};
    const char* after[] = {"10.7.0.1/24 va0\n10.7.1.22/16 va0:1\n", "10.7.0.1/24 va0\n10.7.0.30/24 va0:1\n",
                           "10.7.0.1/24 va0\n",                      "10.7.0.1/24 va0\n10.7.0.31/24 va0:1\n",
                           "10.7.0.1/24 va0\n10.7.0.31/16 va0:1\n", "10.7.0.1/24 va0\n10.7.0.31/24 va0:1\n"};
    for (int i = 0; i < 6; ++i) {
        const auto r = Run("addrswitch", {steps[i][0], steps[i][1], "va0", "1"});
        ASSERT_EQ(r.exitCode, 0) << steps[i][0] << ": " << r.out;
        EXPECT_EQ(Addresses(), after[i]) << steps[i][0];
    }
    auto r = Run("addrswitch", {"10.7.0.9", "255.255.255.0", "va0", "0"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Addresses(), "10.7.0.31/24 va0:1\n10.7.0.9/24 va0\n");
    // addrshow lists the configuration, which a switch leaves as it is.
    r = Run("addrshow", {"-a", "va0"});
    EXPECT_EQ(r.out, "10.7.0.1 255.255.255.0\n10.7.0.2 255.255.255.0\n");
    EXPECT_EQ(r.err, "");

    // Seeding again takes the live addresses as the configuration.
    ASSERT_EQ(Run("hvreg", {"adapters"}).exitCode, 0);
    r = Run("addrshow", {"-a", "va0"});
    EXPECT_EQ(r.out, "10.7.0.9 255.255.255.0\n10.7.0.31 255.255.255.0\n");
    ASSERT_EQ(Run("addrswitch", {"10.7.0.32", "255.255.255.0", "va0", "1"}).exitCode, 0);
    EXPECT_EQ(Addresses(), "10.7.0.32/24 va0:1\n10.7.0.9/24 va0\n");
}

TEST_F(AddressTools, RefusedSwitchesChangeNothing) {
    const std::string before = Addresses();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"10.7.0.9", "255.0.255.0", "va0", "0"}, 2, "not a contiguous subnet mask"},
        {{"10.7.0.9", "0.0.0.0", "va0", "1"}, 2, "0.0.0.0 is no subnet mask: it has no network bit"},
        {{"10.7.0.9", "0.0.0.0", "va0", "0"}, 2, "0.0.0.0 is no subnet mask: it has no network bit"},
        {{"0.0.0.0", "0.0.0.0", "va0", "1"}, 2, "0.0.0.0 is no subnet mask: it has no network bit"},
        {{"1.2.3", "255.255.255.0", "va0", "0"}, 2, "not an IPv4 address"},
        {{"999.1.1.1", "255.255.255.0", "va0", "1"}, 2, "not an IPv4 address"},
        {{"10.7.0.9", "255.255.255.0", "va0", "65536"}, 1, "not a number from 0 to 65535"},
        {{"10.7.0.9", "255.255.255.0", "va0", "1x"}, 1, "not a number from 0 to 65535"},
        {{"10.7.0.9", "255.255.255.0", "nosuch0", "0"}, 1, "cannot be read"},
        {{"10.8.0.9", "255.255.0.0", "vethpeer012345", "1"}, 2, "has no address at context 1"},
        {{"10.7.0.2", "255.255.255.0", "va0", "0"}, 2, "10.7.0.2 is already an address of va0"},
        {{"10.7.0.9", "255.255.255.0", "va0"}, 1, "Usage:   addrswitch <Address> <SubnetMask> <NetCard> <Context>\n"},
        // Addresses that cannot serve, and one another adapter holds.
        {{"224.0.0.5", "255.255.255.0", "va0", "1"}, 2, "224.0.0.5 is a multicast address: it cannot serve"},
        {{"255.255.255.255", "255.255.255.0", "va0", "1"}, 2, "255.255.255.255 is the broadcast address"},
        {{"127.0.0.5", "255.0.0.0", "va0", "1"}, 2, "127.0.0.5 is a loopback address"},
        {{"240.1.2.3", "255.255.255.0", "va0", "1"}, 2, "240.1.2.3 is a reserved address"},
        {{"0.1.2.3", "255.255.255.0", "va0", "1"}, 2, "0.1.2.3 is no host address"},
        {{"10.7.0.255", "255.255.255.0", "va0", "1"}, 2, "10.7.0.255 is the broadcast address of its subnet"},
        {{"10.7.0.0", "255.255.255.0", "va0", "1"}, 2, "10.7.0.0 is the network address of its subnet"},
        {{"10.8.0.1", "255.255.255.0", "va0", "1"}, 2, "10.8.0.1 is already an address of vethpeer012345"},
    };
    for (const Case& c : cases) {
        const auto r = Run("addrswitch", c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.says;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(Addresses(), before) << c.says;
    }
    // Known to the registry but not to the kernel: the IP change is refused.
    ipslib::AdapterSettings ghost;
    ASSERT_EQ(ipslib::SetAdapterSettings("ghost0", ghost), 1);
    const auto r = Run("addrswitch", {"10.7.0.9", "255.255.255.0", "ghost0", "1"});
    EXPECT_EQ(r.exitCode, 2);
}

TEST_F(AddressTools, TwoSwitchesAtOnceNeverLoseAnAddress) {
    ASSERT_EQ(ns_.Shell("ip addr add 10.7.0.3/24 dev va0 label va0:2"), 0);
    ASSERT_EQ(Run("hvreg", {"adapters"}).exitCode, 0);
    // Contexts 1 and 2 switched at once to one new address: one wins, the
    // other is refused having changed nothing.
    std::string held[3] = {"10.7.0.1/24 va0", "10.7.0.2/24 va0:1", "10.7.0.3/24 va0:2"};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string target = "10.7.0." + std::to_string(100 + round);
        const Pair switched = SwitchTogether(target, "va0", "1", "va0", "2");
        const auto& results = switched.results;
        const int winner = results[0].exitCode == 0 ? 0 : 1;
        const int loser = 1 - winner;
        ASSERT_EQ(results[winner].exitCode, 0) << results[winner].out;
        EXPECT_EQ(results[loser].exitCode, 2) << results[loser].out;
        EXPECT_NE(results[loser].out.find(target + " is already an address of va0"), std::string::npos)
            << results[loser].out;
        held[winner + 1] = target + "/24 va0:" + std::to_string(winner + 1);
        std::vector<std::string> expected(std::begin(held), std::end(held));
        std::sort(expected.begin(), expected.end());
        std::string lines;
        for (const std::string& e : expected) lines += e + "\n";
        ASSERT_EQ(Addresses(), lines);
    }
}

// Two adapters switched at once to one address: it ends on one of them, the
// other switch refused with its old address back.
TEST_F(AddressTools, TwoAdaptersNeverBothTakeOneAddress) {
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string target = "10.7.0." + std::to_string(100 + round);
        const Pair switched = SwitchTogether(target, "va0", "1", "vethpeer012345", "0");
        const auto& results = switched.results;
        EXPECT_EQ((results[0].exitCode == 0) + (results[1].exitCode == 0), 1)
            << results[0].out << "\n" << results[1].out;
        const auto all = RunArgv(ns_.Inside({"/bin/sh", "-c", "ip -4 -o addr show | grep -c ' " + target + "/'"}));
        EXPECT_EQ(all.out, "1\n");
        // The loser holds its address as before; the winner gives the target up.
        const bool vaWon = results[0].exitCode == 0;
        ASSERT_EQ(Run("addrswitch", {"10.7.0." + std::to_string(200 + round), "255.255.255.0",
                                     vaWon ? "va0" : "vethpeer012345", vaWon ? "1" : "0"})
                      .exitCode,
                  0);
    }
    EXPECT_EQ(Run("addrshow", {"-a", "vethpeer012345"}).exitCode, 0);
}

TEST_F(AddressTools, AnAddressThatCannotBeAddedPutsTheOldOneBack) {
    // The kernel refuses a new address in a subnet whose addresses have
    // another scope: found only when the old address is already gone.
    ASSERT_EQ(ns_.Shell("ip addr add 10.9.0.1/24 dev va0 scope host label va0:2"), 0);
    const std::string before = Addresses();
    const auto r = Run("addrswitch", {"10.9.0.5", "255.255.255.0", "va0", "1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("Error in ioctl access"), std::string::npos) << r.out;
    EXPECT_EQ(Addresses(), before);
    // The record is as it was: the next switch replaces the same address.
    ASSERT_EQ(Run("addrswitch", {"10.7.0.50", "255.255.255.0", "va0", "1"}).exitCode, 0);
    EXPECT_EQ(Addresses(), "10.7.0.1/24 va0\n10.7.0.50/24 va0:1\n10.9.0.1/24 va0:2\n");
}

TEST_F(AddressTools, ARecordRemovedUnderASwitchIsTakenAfresh) {
    ASSERT_EQ(Run("addrswitch", {"10.7.0.40", "255.255.255.0", "va0", "1"}).exitCode, 0);
    const std::string path = ipslib::ContextRecord::Directory() + "/va0";
    // Seeding (which removes the record) and a switch both wait for the lock;
    // whichever goes first, the switch replaces the address context 1 holds.
    hvtoolstest::ToolResult seeded, switched;
    std::thread seed, change;
    {
        ipslib::ContextRecord holder;
        ASSERT_EQ(holder.Open("va0", "-"), 0);
        seed = std::thread([&] { seeded = Run("hvreg", {"adapters"}); });
        ASSERT_TRUE(AwaitLockWaiters(path, 1));
        change = std::thread([&] { switched = Run("addrswitch", {"10.7.0.41", "255.255.255.0", "va0", "1"}); });
        ASSERT_TRUE(AwaitLockWaiters(path, 2));
    }
    seed.join();
    change.join();
    EXPECT_EQ(seeded.exitCode, 0) << seeded.err;
    EXPECT_EQ(switched.exitCode, 0) << switched.out;
    EXPECT_EQ(Addresses(), "10.7.0.1/24 va0\n10.7.0.41/24 va0:1\n");
    ASSERT_EQ(Run("addrswitch", {"10.7.0.42", "255.255.255.0", "va0", "1"}).exitCode, 0);
    EXPECT_EQ(Addresses(), "10.7.0.1/24 va0\n10.7.0.42/24 va0:1\n");
}

TEST_F(AddressTools, ARecordOfAnAdapterMadeAgainUnderItsIndexIsIgnored) {
    ASSERT_EQ(Run("addrswitch", {"10.7.0.40", "255.255.255.0", "va0", "1"}).exitCode, 0);
    // va0 made again with the same index and its configured addresses; the
    // registry still holds them.
    ASSERT_EQ(ns_.Shell("i=$(ip -o link show va0 | cut -d: -f1) && ip link del va0 && "
                        "ip link add va0 index $i type veth peer name vb1 && ip link set va0 up && "
                        "ip addr add 10.7.0.1/24 dev va0 && ip addr add 10.7.0.2/24 dev va0 label va0:1"),
              0);
    const auto r = Run("addrswitch", {"10.7.0.43", "255.255.255.0", "va0", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Addresses(), "10.7.0.1/24 va0\n10.7.0.43/24 va0:1\n");
}

TEST_F(AddressTools, TheNetbiosHookRunsForTheFirstAddressOnly) {
    const std::string log = dir_ + "/hook.log";
    const std::string hook = Write("hook.sh", "#!/bin/sh\necho \"$@\" >>" + log + "\nexit ${HOOK_EXIT:-0}\n");
    SetHook(hook);
    ASSERT_EQ(Run("addrswitch", {"10.7.0.23", "255.255.255.0", "va0", "1"}).exitCode, 0);
    EXPECT_EQ(Read(log), "");
    ASSERT_EQ(Run("addrswitch", {"10.7.0.9", "255.255.255.0", "va0", "0"}).exitCode, 0);
    EXPECT_EQ(Read(log), "va0 0.0.0.0 255.255.255.0\nva0 10.7.0.9 255.255.255.0\n");

    ::setenv("HOOK_EXIT", "1", 1);
    const auto r = Run("addrswitch", {"10.7.0.10", "255.255.255.0", "va0", "0"});
    ::unsetenv("HOOK_EXIT");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(Addresses().find("10.7.0.9/24 va0"), std::string::npos);  // refused before the switch
}

// A switch killed at each of its steps, with the NetBIOS hook (context 0)
// and without it (context 1). addrshow, run first, lists the configuration
// and changes nothing; the switch is settled by the next switch of the other
// context or of its own: afterwards the kernel and the record say the same,
// the context holds its old address or its new one (never both, never
// none), NetBIOS was told last what context 0 holds, and the next switch
// leaves exactly one address in the context.
class InterruptedSwitch : public AddressTools {
protected:
    struct Case {
        const char* step;      // HV_TEST_KILL_AT, or "" when the hook kills
        unsigned context;      // 0 runs the hook
        const char* hookKill;  // the address whose hook call kills ("new": the new one), or ""
        bool empties;          // switches to 0.0.0.0
        bool switched;         // what the context holds once settled
    };
    void KillEach(const std::vector<Case>& cases);
};

void InterruptedSwitch::KillEach(const std::vector<Case>& cases) {
    const std::string log = dir_ + "/hook.log";
    // The hook kills its caller (addrswitch) when told the address HOOK_KILL.
    const std::string hook = Write("hook.sh", "#!/bin/sh\necho \"$@\" >>" + log +
                                                  "\n[ \"$2\" = \"$HOOK_KILL\" ] && kill -9 $PPID\nexit 0\n");
    SetHook(hook);
    const std::string recordPath = ipslib::ContextRecord::Directory() + "/va0";
    // What the record says context c holds: its address, "-" when emptied,
    // "" when it has no entry; and whether a switch is pending in it.
    auto recorded = [&](unsigned c, bool* pending) {
        std::istringstream lines(Read(recordPath));
        std::string line, held;
        *pending = false;
        std::getline(lines, line);  // the stamp
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string first, address;
            words >> first >> address;
            if (first == "pending") *pending = true;
            if (first == std::to_string(c)) held = address.substr(0, address.find('/'));
        }
        return held;
    };
    const std::string configuration = "10.7.0.1 255.255.255.0\n10.7.0.2 255.255.255.0\n";

    const char* configured[2] = {"10.7.0.1", "10.7.0.2"};
    std::string held[2] = {configured[0], configured[1]};
    int n = 0;
    for (const Case& c : cases) {
        for (const bool byOtherContext : {true, false}) {
            ++n;
            const std::string target = c.empties ? "0.0.0.0" : "10.7.0." + std::to_string(100 + n);
            SCOPED_TRACE(std::string("killed at ") + (*c.step ? c.step : "the hook") + ", context " +
                         std::to_string(c.context) + " to " + target +
                         (byOtherContext ? ", settled by the other context" : ", settled by its own"));
            const std::string before = held[c.context];
            ::setenv("HV_TEST_KILL_AT", c.step, 1);
            ::setenv("HOOK_KILL", std::string(c.hookKill) == "new" ? target.c_str() : c.hookKill, 1);
            auto r = Run("addrswitch", {target, "255.255.255.0", "va0", std::to_string(c.context)});
            ::unsetenv("HV_TEST_KILL_AT");
            ::unsetenv("HOOK_KILL");
            ASSERT_EQ(r.exitCode, -1) << r.out;  // killed
            held[c.context] = c.switched ? (c.empties ? "0.0.0.0" : target) : before;
            const bool leftPending = std::string(c.step) != "recorded";

            // addrshow says so and changes nothing.
            const std::string liveBefore = Addresses(), recordBefore = Read(recordPath);
            const auto shown = Run("addrshow", {"-a", "va0"});
            EXPECT_EQ(shown.exitCode, 0);
            EXPECT_EQ(shown.out, configuration);
            EXPECT_EQ(shown.err.find("a switch of va0 context " + std::to_string(c.context) +
                                     " was interrupted; the next addrswitch of va0, or hvreg adapters, settles it") !=
                          std::string::npos,
                      leftPending)
                << shown.err;
            EXPECT_EQ(Addresses(), liveBefore);
            EXPECT_EQ(Read(recordPath), recordBefore);

            auto expectAgreement = [&] {
                std::vector<std::string> live;
                for (unsigned i = 0; i < 2; ++i)
                    if (held[i] != "0.0.0.0") live.push_back(held[i] + "/24 " + (i == 0 ? "va0" : "va0:1"));
                std::sort(live.begin(), live.end());
                std::string lines;
                for (const std::string& l : live) lines += l + "\n";
                EXPECT_EQ(Addresses(), lines);
                for (unsigned i = 0; i < 2; ++i) {
                    bool pending = false;
                    const std::string inRecord = recorded(i, &pending);
                    EXPECT_FALSE(pending);
                    EXPECT_EQ(inRecord.empty() ? std::string(configured[i]) : inRecord == "-" ? "0.0.0.0" : inRecord,
                              held[i])
                        << i;
                }
                const auto listed = Run("addrshow", {"-a", "va0"});
                EXPECT_EQ(listed.out, configuration);
                EXPECT_EQ(listed.err, "");
            };
            const std::string settled = std::string("an interrupted switch of va0 context ") +
                                        std::to_string(c.context) + " was " + (c.switched ? "completed" : "undone");
            if (byOtherContext) {
                const unsigned other = 1 - c.context;
                const std::string elsewhere = "10.7.0." + std::to_string(150 + n);
                r = Run("addrswitch", {elsewhere, "255.255.255.0", "va0", std::to_string(other)});
                ASSERT_EQ(r.exitCode, 0) << r.out;
                if (leftPending) {
                    EXPECT_NE(r.out.find(settled), std::string::npos) << r.out;
                }
                held[other] = elsewhere;
                expectAgreement();
                // NetBIOS was told last what context 0 holds.
                EXPECT_EQ(LastLine(Read(log)), "va0 " + held[0] + " 255.255.255.0\n");
            }
            const std::string next = "10.7.0." + std::to_string(200 + n);
            r = Run("addrswitch", {next, "255.255.255.0", "va0", std::to_string(c.context)});
            ASSERT_EQ(r.exitCode, 0) << r.out;
            if (!byOtherContext && leftPending) {
                EXPECT_NE(r.out.find(settled), std::string::npos) << r.out;
            }
            held[c.context] = next;
            expectAgreement();
        }
    }
}

TEST_F(InterruptedSwitch, WithoutAHook) {
    KillEach({{"begun", 1, "", false, false},
              {"removed", 1, "", false, false},
              {"applied", 1, "", false, true},
              {"told", 1, "", false, true},
              {"recorded", 1, "", false, true},
              {"removed", 1, "", true, true}});
}

TEST_F(InterruptedSwitch, InTheNetbiosHookAndAroundIt) {
    KillEach({{"", 0, "0.0.0.0", false, false},
              {"begun", 0, "", false, false},
              {"removed", 0, "", false, false},
              {"applied", 0, "", false, true},
              {"", 0, "new", false, true},
              {"told", 0, "", false, true}});
}

// A switch killed once the old address was off, and the old address taken
// by another adapter meanwhile: settling never puts it back on this one, by
// whichever command settles it, so one adapter holds it; the context is left
// empty, said by the settling, and NetBIOS is told that for context 0.
TEST_F(InterruptedSwitch, AnOldAddressAnotherAdapterTookStaysThere) {
    const std::string log = dir_ + "/hook.log";
    SetHook(Write("hook.sh", "#!/bin/sh\necho \"$@\" >>" + log + "\nexit 0\n"));
    struct Case {
        unsigned context;
        const char* settler;  // "addrswitch": a switch of the other context; "hvreg": seeding
    } cases[] = {{0, "addrswitch"}, {1, "addrswitch"}, {0, "hvreg"}, {1, "hvreg"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("context ") + std::to_string(c.context) + ", settled by " + c.settler);
        // Each case starts from the configured addresses.
        ASSERT_EQ(ns_.Shell("ip addr flush dev va0 && ip addr flush dev vethpeer012345 && "
                            "ip addr add 10.7.0.1/24 dev va0 && ip addr add 10.7.0.2/24 dev va0 label va0:1 && "
                            "ip addr add 10.8.0.1/16 dev vethpeer012345"),
                  0);
        ASSERT_EQ(Run("hvreg", {"adapters"}).exitCode, 0);
        const std::string old = c.context == 0 ? "10.7.0.1" : "10.7.0.2";
        const std::string stays = c.context == 0 ? "10.7.0.2/24 va0:1" : "10.7.0.1/24 va0";
        ::setenv("HV_TEST_KILL_AT", "removed", 1);
        auto r = Run("addrswitch", {"10.7.0.59", "255.255.255.0", "va0", std::to_string(c.context)});
        ::unsetenv("HV_TEST_KILL_AT");
        ASSERT_EQ(r.exitCode, -1) << r.out;
        // Free now: another adapter takes it.
        r = Run("addrswitch", {old, "255.255.255.0", "vethpeer012345", "0"});
        ASSERT_EQ(r.exitCode, 0) << r.out;
        // addrshow leaves it all as it is.
        r = Run("addrshow", {"-a", "va0"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.err.find("a switch of va0 context " + std::to_string(c.context) + " was interrupted"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(Addresses(), stays + "\n");

        r = std::string(c.settler) == "hvreg"
                ? Run("hvreg", {"adapters"})
                : Run("addrswitch", {"10.7.0.77", "255.255.255.0", "va0", std::to_string(1 - c.context)});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_NE(r.out.find(old + "/24 was not put back on va0 context " + std::to_string(c.context) +
                             ": it is an address of vethpeer012345 now"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("an interrupted switch of va0 context " + std::to_string(c.context) +
                             " was undone, its old address lost"),
                  std::string::npos)
            << r.out;
        const auto holders = RunArgv(ns_.Inside({"/bin/sh", "-c", "ip -4 -o addr show | grep ' " + old + "/'"}));
        EXPECT_EQ(std::count(holders.out.begin(), holders.out.end(), '\n'), 1) << holders.out;
        EXPECT_NE(holders.out.find("vethpeer012345"), std::string::npos) << holders.out;
        EXPECT_EQ(Addresses().find(old + "/"), std::string::npos);
        if (c.context == 0) {
            // NetBIOS was told last that va0's first address holds none.
            EXPECT_EQ(LastLine(Read(log)), "va0 0.0.0.0 255.255.255.0\n");
        }
        if (std::string(c.settler) == "addrswitch") {
            // The emptied context takes a new address at the next switch.
            r = Run("addrswitch", {"10.7.0.78", "255.255.255.0", "va0", std::to_string(c.context)});
            ASSERT_EQ(r.exitCode, 0) << r.out;
            EXPECT_NE(Addresses().find("10.7.0.78/24"), std::string::npos);
        }
    }
}

// A NetBIOS hook call still running when its switch was killed is stopped,
// whole, before the settling tells NetBIOS what the first address holds:
// what the stale call would have said never lands after it.
TEST_F(InterruptedSwitch, AHookCallItsSwitchLeftIsStoppedBeforeTheSettling) {
    const std::string log = dir_ + "/hook.log", pidFile = dir_ + "/stale.pid";
    // Told HOOK_STALL, the hook kills its caller and stalls (in a child of
    // its group) before it reports.
    SetHook(Write("hook.sh", "#!/bin/sh\nif [ \"$2\" = \"$HOOK_STALL\" ]; then echo $$ >" + pidFile +
                                 "; exec >/dev/null 2>&1; kill -9 $PPID; sleep 60; fi\necho \"$@\" >>" + log + "\nexit 0\n"));
    struct Case {
        const char* stallAt;  // "0.0.0.0", or "new": the call telling the new address
        const char* settler;  // "addrswitch": a switch of context 1; "hvreg": seeding
        const char* holds;    // what va0's first address holds once settled
    } cases[] = {{"0.0.0.0", "addrswitch", "old"}, {"new", "addrswitch", "new"}, {"0.0.0.0", "hvreg", "old"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("stalled telling ") + c.stallAt + ", settled by " + c.settler);
        ++n;
        // va0's first address now (the line labelled "va0").
        const std::string live = "\n" + Addresses();
        const std::size_t first = live.rfind('\n', live.find(" va0\n"));
        ASSERT_NE(first, std::string::npos) << live;
        const std::string old = live.substr(first + 1, live.find('/', first) - first - 1);
        ::unlink(pidFile.c_str());
        const std::string target = "10.7.0." + std::to_string(120 + n);
        ::setenv("HOOK_STALL", std::string(c.stallAt) == "new" ? target.c_str() : c.stallAt, 1);
        auto r = Run("addrswitch", {target, "255.255.255.0", "va0", "0"});
        ::unsetenv("HOOK_STALL");
        ASSERT_EQ(r.exitCode, -1) << r.out;
        const std::string pidText = Read(pidFile);
        pid_t stale = 0;
        ASSERT_TRUE(pf::ParseWholeNumber(pidText.substr(0, pidText.find('\n')), pid_t{1}, pid_t{1 << 22}, &stale))
            << pidText;
        ASSERT_TRUE(pf::GroupHasProcesses(stale));  // the stale call runs on

        r = std::string(c.settler) == "hvreg" ? Run("hvreg", {"adapters"})
                                              : Run("addrswitch", {"10.7.0.88", "255.255.255.0", "va0", "1"});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_FALSE(pf::GroupHasProcesses(stale)) << "the stale hook call still runs";
        const std::string holds = std::string(c.holds) == "new" ? target : old;
        EXPECT_NE(Addresses().find(holds + "/24 va0\n"), std::string::npos) << Addresses();
        EXPECT_EQ(LastLine(Read(log)), "va0 " + holds + " 255.255.255.0\n") << Read(log);
    }
}

// A hook call is its whole process group: a child it leaves behind (one
// that ignores SIGTERM) is stopped once the call ends, so that what the
// child would still tell NetBIOS never lands after the switch's last call.
TEST_F(AddressTools, WhatAHookCallLeavesRunningEndsWithIt) {
    const std::string log = dir_ + "/hook.log", pidFile = dir_ + "/hook.pid", go = dir_ + "/go";
    SetHook(Write("hook.sh", "#!/bin/sh\nif [ \"$2\" = 0.0.0.0 ]; then echo $$ >" + pidFile +
                                 "; (trap '' TERM; n=0; while [ ! -e " + go +
                                 " ] && [ $n -lt 400 ]; do sleep 0.05; n=$((n+1)); done; echo \"$@\" >>" + log +
                                 ") >/dev/null 2>&1 & fi\necho \"$@\" >>" + log + "\nexit 0\n"));
    ASSERT_EQ(Run("addrswitch", {"10.7.0.9", "255.255.255.0", "va0", "0"}).exitCode, 0);
    const std::string pidText = Read(pidFile);
    pid_t hook = 0;
    ASSERT_TRUE(pf::ParseWholeNumber(pidText.substr(0, pidText.find('\n')), pid_t{1}, pid_t{1 << 22}, &hook))
        << pidText;
    const bool left = pf::GroupHasProcesses(hook);
    Write("go", "");
    if (left) (void)pf::StopProcesses(-hook, {0, 10000});
    EXPECT_FALSE(left) << "a child of the hook call runs on";
    EXPECT_EQ(LastLine(Read(log)), "va0 10.7.0.9 255.255.255.0\n") << Read(log);
}

// A record edited by hand: saved with CR LF line ends it is read as it
// was, so the next switch takes the switched address off; damaged, no
// switch guesses what the contexts hold until seeding takes the kernel's.
TEST_F(AddressTools, AHandEditedRecordIsReadOrRefused) {
    const std::string path = ipslib::ContextRecord::Directory() + "/va0";
    ASSERT_EQ(Run("addrswitch", {"10.7.0.5", "255.255.255.0", "va0", "1"}).exitCode, 0);
    std::string text = Read(path), crlf;
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << crlf;
    auto r = Run("addrswitch", {"10.7.0.6", "255.255.255.0", "va0", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Addresses(), "10.7.0.1/24 va0\n10.7.0.6/24 va0:1\n");

    text = Read(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text.substr(0, text.find('\n') + 1) + "1 10.7.0.6/24\n";
    r = Run("addrswitch", {"10.7.0.7", "255.255.255.0", "va0", "1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.out.find("the address record " + path + " is damaged"), std::string::npos) << r.out;
    EXPECT_EQ(Addresses(), "10.7.0.1/24 va0\n10.7.0.6/24 va0:1\n");
    // addrshow still lists the configuration, and says what mends the record.
    r = Run("addrshow", {"-a", "va0"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "10.7.0.1 255.255.255.0\n10.7.0.2 255.255.255.0\n");
    EXPECT_NE(r.err.find("the address record " + path + " is damaged; hvreg adapters"), std::string::npos) << r.err;
    ASSERT_EQ(Run("hvreg", {"adapters"}).exitCode, 0);
    EXPECT_EQ(Run("addrshow", {"-a", "va0"}).out, "10.7.0.1 255.255.255.0\n10.7.0.6 255.255.255.0\n");
    ASSERT_EQ(Run("addrswitch", {"10.7.0.7", "255.255.255.0", "va0", "1"}).exitCode, 0);
    EXPECT_EQ(Addresses(), "10.7.0.1/24 va0\n10.7.0.7/24 va0:1\n");
}

// A hook line naming a live process that is no hook call (it leads no
// session) signals nothing: the switch goes on, the process runs on.
TEST_F(AddressTools, AHookLineNamingAnotherProcessSignalsNothing) {
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        ::setpgid(0, 0);  // a group of its own, which a kill of the group would reach
        for (;;) ::pause();
    }
    ::setpgid(other, other);
    pf::ProcessIdentity id;
    ASSERT_EQ(pf::ProcessIdentity::Of(other, &id), 0);
    ASSERT_EQ(Run("addrswitch", {"10.7.0.5", "255.255.255.0", "va0", "1"}).exitCode, 0);
    const std::string path = ipslib::ContextRecord::Directory() + "/va0";
    const std::string text = Read(path) + "hook " + std::to_string(other) + " " + std::to_string(id.startTicks) + "\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    const auto r = Run("addrswitch", {"10.7.0.6", "255.255.255.0", "va0", "1"});
    int status = 0;
    const pid_t ended = ::waitpid(other, &status, WNOHANG);
    if (ended == 0) {
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
    }
    EXPECT_EQ(ended, 0) << "the process the line named was signalled";
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Addresses(), "10.7.0.1/24 va0\n10.7.0.6/24 va0:1\n");
}

// A switch of context 0 held in its NetBIOS hook (between the move and
// its record) keeps the adapter: a switch of context 1 begun meanwhile
// waits, and neither record overwrites the other.
TEST_F(AddressTools, ASwitchInItsHookHoldsTheAdapter) {
    const std::string held = dir_ + "/held", go = dir_ + "/go";
    const std::string hook = Write("hook.sh", "#!/bin/sh\nif [ \"$2\" = 10.7.0.101 ] && mkdir " + held +
                                                  " 2>/dev/null; then i=0; while [ ! -e " + go +
                                                  " ] && [ $i -lt 200 ]; do sleep 0.1; i=$((i+1)); done; fi\nexit 0\n");
    SetHook(hook);
    hvtoolstest::ToolResult first, second;
    std::atomic<bool> secondDone{false};
    std::thread one([&] { first = Run("addrswitch", {"10.7.0.101", "255.255.255.0", "va0", "0"}); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (::access(held.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::thread two([&] {
        second = Run("addrswitch", {"10.7.0.102", "255.255.255.0", "va0", "1"});
        secondDone = true;
    });
    const std::string recordPath = ipslib::ContextRecord::Directory() + "/va0";
    while (!secondDone && LockWaiters(recordPath) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(secondDone) << second.out;
    Write("go", "");
    one.join();
    two.join();
    EXPECT_EQ(first.exitCode, 0) << first.out;
    EXPECT_EQ(second.exitCode, 0) << second.out;
    EXPECT_EQ(Addresses(), "10.7.0.101/24 va0\n10.7.0.102/24 va0:1\n");
    EXPECT_EQ(Run("addrshow", {"-a", "va0"}).out, "10.7.0.1 255.255.255.0\n10.7.0.2 255.255.255.0\n");
    // The next switch of context 1 replaces its address, leaving no other.
    ASSERT_EQ(Run("addrswitch", {"10.7.0.103", "255.255.255.0", "va0", "1"}).exitCode, 0);
    EXPECT_EQ(Addresses(), "10.7.0.101/24 va0\n10.7.0.103/24 va0:1\n");
}

// Seeding takes the kernel's addresses as the configuration: a switch
// killed between taking the old address off and putting the new one on is
// undone first, so the old address is not lost from the configuration.
TEST_F(AddressTools, SeedingSettlesAnInterruptedSwitchFirst) {
    ::setenv("HV_TEST_KILL_AT", "removed", 1);
    auto r = Run("addrswitch", {"10.7.0.60", "255.255.255.0", "va0", "1"});
    ::unsetenv("HV_TEST_KILL_AT");
    ASSERT_EQ(r.exitCode, -1) << r.out;
    ASSERT_EQ(Addresses(), "10.7.0.1/24 va0\n");
    r = Run("hvreg", {"adapters"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("an interrupted switch of va0 context 1 was undone"), std::string::npos) << r.out;
    EXPECT_EQ(Addresses(), "10.7.0.1/24 va0\n10.7.0.2/24 va0:1\n");
    EXPECT_EQ(Run("addrshow", {"-a", "va0"}).out, "10.7.0.1 255.255.255.0\n10.7.0.2 255.255.255.0\n");
}

// A record that cannot be written once the address moved: the switch says
// so and still exits 0 (the adapter holds the new address); the record keeps
// the switch as begun, and the next switch completes it.
TEST_F(AddressTools, ARecordThatCannotBeWrittenAfterTheMoveIsNoRefusal) {
    const std::string directory = ipslib::ContextRecord::Directory();
    const std::string aside = dir_ + "/ipcontexts-aside";
    // The hook (run between the move and the record) takes the record's
    // directory away, once, and puts a file in its place.
    const std::string hook = Write("hook.sh", "#!/bin/sh\n[ \"$2\" = 10.7.0.70 ] && [ ! -e " + aside + ".once ] && : >" + aside + ".once && mv " +
                                                  directory + " " + aside + " && : >" + directory + "\nexit 0\n");
    SetHook(hook);
    auto r = Run("addrswitch", {"10.7.0.70", "255.255.255.0", "va0", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("the address record of va0 cannot be written"), std::string::npos) << r.out;
    EXPECT_EQ(Addresses(), "10.7.0.2/24 va0:1\n10.7.0.70/24 va0\n");
    // The record as the move left it comes back: the switch is pending in it.
    ASSERT_EQ(::unlink(directory.c_str()), 0);
    ASSERT_EQ(::rename(aside.c_str(), directory.c_str()), 0);
    EXPECT_NE(Read(directory + "/va0").find("\npending 0 10.7.0.1/24 va0 10.7.0.70/24 va0\n"), std::string::npos);
    r = Run("addrswitch", {"10.7.0.71", "255.255.255.0", "va0", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("an interrupted switch of va0 context 0 was completed"), std::string::npos) << r.out;
    EXPECT_EQ(Addresses(), "10.7.0.2/24 va0:1\n10.7.0.71/24 va0\n");
}

// An adapter of three addresses in two forms: every secondary labelled, or
// one of them unlabelled (it carries the adapter's own label). Each case
// switches one context of the registry list; exactly that address changes.
class AddressContexts : public admintest::SystemDirTest {};

TEST_F(AddressContexts, ExactlyTheContextsAddressChanges) {
    struct Layout {
        const char* what;
        const char* setup;
        std::vector<std::string> list;    // addrshow -a, in order
        std::vector<std::string> labels;  // the label of each
    } layouts[] = {
        {"labelled",
         "ip addr add 10.77.0.1/24 dev va0 && ip addr add 10.77.0.2/24 dev va0 label va0:1 && "
         "ip addr add 10.77.0.3/24 dev va0 label va0:2",
         {"10.77.0.1", "10.77.0.2", "10.77.0.3"},
         {"va0", "va0:1", "va0:2"}},
        {"unlabelled",
         "ip addr add 10.77.0.1/24 dev va0 && ip addr add 10.77.0.50/24 dev va0 && "
         "ip addr add 10.77.0.2/24 dev va0 label va0:1",
         {"10.77.0.1", "10.77.0.50", "10.77.0.2"},
         {"va0", "va0", "va0:1"}},
    };
    for (const Layout& layout : layouts) {
        for (unsigned context : {0u, 1u, 2u, 3u}) {
            SCOPED_TRACE(std::string(layout.what) + " context " + std::to_string(context));
            netnslab::Namespace ns;
            if (!ns.Ok()) GTEST_SKIP() << "cannot make a network namespace here (needs root)";
            ASSERT_EQ(ns.Shell("ip link add va0 type veth peer name vb0 && ip link set va0 up && " +
                               std::string(layout.setup)),
                      0);
            auto run = [&](const std::string& tool, std::vector<std::string> args) {
                args.insert(args.begin(), tool == "hvreg" ? std::string(HV_HVREG_BIN) : ToolPath(tool));
                return RunArgv(ns.Inside(args));
            };
            ASSERT_EQ(run("hvreg", {"adapters"}).exitCode, 0);
            std::string shown;
            for (const std::string& a : layout.list) shown += a + " 255.255.255.0\n";
            ASSERT_EQ(run("addrshow", {"-a", "va0"}).out, shown);

            std::vector<std::string> expected;
            for (std::size_t i = 0; i < layout.list.size(); ++i)
                expected.push_back(i == context ? "10.77.0.10/24 " + layout.labels[i]
                                                : layout.list[i] + "/24 " + layout.labels[i]);
            const auto r = run("addrswitch", {"10.77.0.10", "255.255.255.0", "va0", std::to_string(context)});
            if (context >= layout.list.size()) {
                EXPECT_EQ(r.exitCode, 2);
                EXPECT_NE(r.out.find("va0 has no address at context 3"), std::string::npos) << r.out;
                for (std::size_t i = 0; i < layout.list.size(); ++i)
                    expected[i] = layout.list[i] + "/24 " + layout.labels[i];
            } else {
                EXPECT_EQ(r.exitCode, 0) << r.out;
            }
            std::sort(expected.begin(), expected.end());
            std::string lines;
            for (const std::string& e : expected) lines += e + "\n";
            EXPECT_EQ(LiveAddresses(ns), lines);
            // The configuration stays as it was.
            EXPECT_EQ(run("addrshow", {"-a", "va0"}).out, shown);
        }
    }
}

// The context record holds for one adapter identity of one boot; anything
// else in the file is no record at all.
class AddressRecord : public admintest::SystemDirTest {};

TEST_F(AddressRecord, HoldsForItsAdapterOnlyAndNeverReadsJunk) {
    const std::string id = "ifindex-7-link-1/0a0b0c0d0e0f";
    {
        ipslib::ContextRecord record;
        ASSERT_EQ(record.Open("va0", id), 0);
        record.Set(2, {true, ::htonl(0x0a4d000a), "va0:2"});
        record.Set(0, {false, 0, "bad label\n"});  // kept as the adapter's name
        ASSERT_EQ(record.Save(), 0);
    }
    ipslib::ContextState state;
    {
        ipslib::ContextRecord record;
        ASSERT_EQ(record.Open("va0", id), 0);
        ASSERT_TRUE(record.Find(2, &state));
        EXPECT_TRUE(state.holds);
        EXPECT_EQ(ipslib::DottedQuad(state.address), "10.77.0.10");
        EXPECT_EQ(state.label, "va0:2");
        ASSERT_TRUE(record.Find(0, &state));
        EXPECT_FALSE(state.holds);
        EXPECT_EQ(state.label, "va0");
        EXPECT_TRUE(record.HeldElsewhere(0, ::htonl(0x0a4d000a)));
        EXPECT_FALSE(record.HeldElsewhere(2, ::htonl(0x0a4d000a)));
        record.Set(2, {false, 0, "va0"});
        ASSERT_EQ(record.Save(), 0);
    }
    {
        ipslib::ContextRecord record;
        ASSERT_EQ(record.Open("va0", id), 0);
        ASSERT_TRUE(record.Find(2, &state));
        EXPECT_FALSE(state.holds);
    }
    // The adapter made again: another index, or the same index with
    // another link-layer address.
    for (const char* other : {"ifindex-8-link-1/0a0b0c0d0e0f", "ifindex-7-link-1/0a0b0c0d0e10", "", "two words"}) {
        ipslib::ContextRecord record;
        ASSERT_EQ(record.Open("va0", other), 0);
        EXPECT_FALSE(record.Find(2, &state)) << other;
    }
    const std::string path = ipslib::ContextRecord::Directory() + "/va0";
    const std::string record = Read(path);
    const std::string stamp = record.substr(0, record.find('\n') + 1);
    for (const std::string& junk :
         {stamp + "2 10.77.0.10\n", stamp + "2 10.77.0.999 va0\n", stamp + "70000 - va0\n", stamp + "2  - va0\n",
          stamp + "2 - va0 extra\n", stamp + "2 - va0", std::string("\0\1", 2), stamp + "hook 12\n",
          stamp + "hook 0 5\n", stamp + "hook 1 5\n", stamp + "hook 12 0\n", stamp + "hook 99999999 5\n", stamp + "hook -3 5\n",
          stamp + "hook 12 5\nhook 13 5\n", stamp + "2 10.77.0.10/24 va0\n" + std::string(1 << 20, '#')}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << junk;
        // A record of this boot that does not parse cannot tell what the
        // contexts hold: refused, unless taken as empty (for seeding).
        const bool ours = junk.compare(0, stamp.size(), stamp) == 0;
        {
            ipslib::ContextRecord refused;
            EXPECT_EQ(refused.Open("va0", id), ours ? EBADMSG : 0) << junk;
        }
        ipslib::ContextRecord opened;
        ASSERT_EQ(opened.Open("va0", id, true), 0);
        EXPECT_FALSE(opened.Find(2, &state)) << junk;
    }
    // Saved by an editor with CR LF line ends: read as it was.
    std::string crlf = stamp.substr(0, stamp.size() - 1) + "\r\n2 10.77.0.10/24 va0:2\r\n";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << crlf;
    {
        ipslib::ContextRecord opened;
        ASSERT_EQ(opened.Open("va0", id), 0);
        ASSERT_TRUE(opened.Find(2, &state));
        EXPECT_EQ(ipslib::DottedQuad(state.address), "10.77.0.10");
    }
    ipslib::ContextRecord opened;
    for (const char* name : {"", "..", "a/b", "sixteen-letters!"}) EXPECT_EQ(opened.Open(name, id), EINVAL) << name;
}

// A hook call is recorded by its process's pid and start time; a look at
// the record (addrshow's) reads it without its lock, makes no file and
// tells a record a switch holds now from one left behind.
TEST_F(AddressRecord, ALookReadsWhatWasLeftAndChangesNothing) {
    const std::string id = "ifindex-7-link-1/0a0b0c0d0e0f";
    const std::string path = ipslib::ContextRecord::Directory() + "/va0";
    ipslib::ContextRecord look;
    EXPECT_EQ(look.Inspect("va0", id), ENOENT);
    EXPECT_NE(::access(ipslib::ContextRecord::Directory().c_str(), F_OK), 0) << "a look made the directory";
    auto holder = std::make_unique<ipslib::ContextRecord>();
    ASSERT_EQ(holder->Open("va0", id), 0);
    ipslib::PendingSwitch pending;
    pending.context = 1;
    pending.to = {::htonl(0x0a070028), 24, "va0:1", 0};
    holder->SetPending(pending);
    holder->SetHook({4242, 777});
    ASSERT_EQ(holder->Save(), 0);
    EXPECT_EQ(look.Inspect("va0", id), EWOULDBLOCK);  // a switch holds it: nothing was left
    holder.reset();
    const std::string before = Read(path);
    ASSERT_EQ(look.Inspect("va0", id), 0);
    ASSERT_TRUE(look.Pending().has_value());
    EXPECT_EQ(look.Pending()->context, 1u);
    ASSERT_TRUE(look.Hook().has_value());
    EXPECT_EQ(*look.Hook(), (pf::ProcessIdentity{4242, 777}));
    EXPECT_EQ(Read(path), before);
    ipslib::ContextRecord opened;
    ASSERT_EQ(opened.Open("va0", id), 0);  // no lock stayed behind
    ASSERT_TRUE(opened.Hook().has_value());
    EXPECT_EQ(opened.Hook()->startTicks, 777u);
    EXPECT_EQ(look.Inspect("va0", id), EWOULDBLOCK);  // held again: by the one just opened
}

TEST_F(AddressRecord, AWaiterTakesTheFileThePathNamesOnceItHoldsTheLock) {
    const std::string id = "ifindex-7-link-1/0a0b0c0d0e0f";
    const std::string path = ipslib::ContextRecord::Directory() + "/va0";
    // Replaced while the waiter waits: it reads what the holder saved.
    for (const bool erase : {false, true}) {
        SCOPED_TRACE(erase ? "removed" : "replaced");
        auto holder = std::make_unique<ipslib::ContextRecord>();
        ASSERT_EQ(holder->Open("va0", id), 0);
        if (!erase) holder->Set(1, {true, ::htonl(0x0a070028), "va0:1"});
        ipslib::ContextState seen;
        bool found = false;
        int opened = -1;
        std::thread waiter([&] {
            ipslib::ContextRecord record;
            opened = record.Open("va0", id);
            found = record.Find(1, &seen);
            // The waiter holds the file the path names now.
            struct stat held {};
            if (::stat(path.c_str(), &held) != 0) opened = -2;
            record.Set(3, {false, 0, "va0"});
            if (record.Save() != 0) opened = -3;
        });
        ASSERT_TRUE(AwaitLockWaiters(path, 1));
        ASSERT_EQ(erase ? holder->Erase() : holder->Save(), 0);
        holder.reset();
        waiter.join();
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(found, !erase);
        if (found) {
            EXPECT_EQ(ipslib::DottedQuad(seen.address), "10.7.0.40");
        }
        ipslib::ContextRecord after;
        ASSERT_EQ(after.Open("va0", id), 0);
        EXPECT_TRUE(after.Find(3, &seen));
        ASSERT_EQ(after.Erase(), 0);
    }
}

// A switch saves its record before the kernel changes and again after:
// the lock holds across each save, so no other holder comes between.
TEST_F(AddressRecord, ASaveKeepsTheLock) {
    const std::string id = "ifindex-7-link-1/0a0b0c0d0e0f";
    const std::string path = ipslib::ContextRecord::Directory() + "/va0";
    auto holder = std::make_unique<ipslib::ContextRecord>();
    ASSERT_EQ(holder->Open("va0", id), 0);
    ipslib::PendingSwitch pending;
    pending.context = 1;
    pending.to.address = ::htonl(0x0a070028);
    pending.to.prefix = 24;
    pending.to.label = "va0:1";
    holder->SetPending(pending);
    ASSERT_EQ(holder->Save(), 0);
    std::atomic<bool> opened{false};
    bool sawPending = true, found = false;
    std::thread waiter([&] {
        ipslib::ContextRecord record;
        EXPECT_EQ(record.Open("va0", id), 0);
        opened = true;
        sawPending = record.Pending().has_value();
        ipslib::ContextState state;
        found = record.Find(1, &state);
    });
    // The waiter waits on the file the path names, or (wrongly) got in.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!opened && LockWaiters(path) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(opened) << "a second holder got the record while a switch was pending";
    holder->ClearPending();
    holder->Set(1, {true, ::htonl(0x0a070028), "va0:1"});
    ASSERT_EQ(holder->Save(), 0);
    EXPECT_FALSE(opened);
    holder.reset();
    waiter.join();
    EXPECT_FALSE(sawPending);
    EXPECT_TRUE(found);
    EXPECT_TRUE(::access((path + ":new").c_str(), F_OK) != 0) << "the staged file is left";
}

// Registry lists written by hand: unequal, unterminated and oversized.
class AdapterLists : public admintest::SystemDirTest {
protected:
    void SetList(const char* value, const std::string& bytes) {
        pf::RegKey key;
        ASSERT_EQ(pf::RegistryStore::CreateKey(pf::RegHive::LocalMachine, ipslib::AdapterKeyPath("eth9").c_str(), &key),
                  0);
        ASSERT_EQ(pf::RegistryStore::SetValue(key, value, pf::HV_REG_MULTI_SZ,
                                              reinterpret_cast<const unsigned char*>(bytes.data()),
                                              static_cast<std::uint32_t>(bytes.size())),
                  0);
    }
    hvtoolstest::ToolResult Show() { return hvtoolstest::RunTool("addrshow", {"-a", "eth9"}); }
};

TEST_F(AdapterLists, ShowStopsAtTheShorterListAndNeverReadsPastOne) {
    const char nul = '\0';
    SetList("IpAddress", std::string("10.0.0.1") + nul + "10.0.0.2" + nul + "10.0.0.3" + nul + nul);
    SetList("SubnetMask", std::string("255.0.0.0") + nul + "255.255.0.0");  // no terminator at all
    auto r = Show();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "10.0.0.1 255.0.0.0\n10.0.0.2 255.255.0.0\n");

    // 1024 bytes with the final empty string are read; 1025 are not.
    std::string full;
    for (int i = 0; i < 92; ++i) full += "10.0.0." + std::to_string(100 + i) + '\0';
    SetList("SubnetMask", full + "10.0.0.192" + '\0' + '\0');
    EXPECT_EQ(Show().exitCode, 0);
    for (const std::string& big : {full + "10.0.0.1920" + '\0' + '\0', std::string(1100, '7') + '\0' + '\0'}) {
        SetList("SubnetMask", big);
        r = Show();
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("cannot be read"), std::string::npos);
    }
}

TEST_F(AdapterLists, EditsKeepEveryListWithinItsBytes) {
    ipslib::AdapterSettings s;
    // 1023 bytes of entries and the final NUL: exactly full.
    for (int i = 0; i < 93; ++i) s.addresses.push_back("10.0.0." + std::to_string(100 + i));
    s.masks.assign(2, "255.255.255.0");
    std::string bytes;
    ASSERT_TRUE(ipslib::EncodeMultiString(s.addresses, &bytes));
    ASSERT_EQ(bytes.size(), 1024u);
    ASSERT_EQ(ipslib::SetAdapterSettings("eth9", s), 1);
    EXPECT_EQ(ipslib::AppendIpAddress("eth9", "1.1.1.1", "255.0.0.0"), 0);  // would not fit
    ipslib::AdapterSettings back;
    ASSERT_EQ(ipslib::GetAdapterSettings("eth9", &back), 1);
    EXPECT_EQ(back.addresses, s.addresses);
    EXPECT_EQ(back.masks, s.masks);

    s.addresses = {"10.0.0.1", "10.00.0.2"};
    ASSERT_EQ(ipslib::SetAdapterSettings("eth9", s), 1);
    EXPECT_EQ(ipslib::ReplaceIpAddress("eth9", 2, "10.0.0.3", "255.0.0.0"), 0);  // not an append
    EXPECT_EQ(ipslib::ReplaceIpAddress("eth9", 1, "10.0.0.3", "255.0.0.0"), 1);
    ASSERT_EQ(ipslib::RemoveIpAddress("eth9", 0), 1);
    ASSERT_EQ(ipslib::GetAdapterSettings("eth9", &back), 1);
    EXPECT_EQ(back.addresses, std::vector<std::string>{"10.0.0.3"});
    EXPECT_EQ(back.masks, std::vector<std::string>{"255.0.0.0"});
    EXPECT_EQ(ipslib::RemoveIpAddress("eth9", 1), 0);
    EXPECT_EQ(ipslib::GetAdapterSettings("nosuch", &back), 0);
}

TEST_F(AdapterLists, FindingByTextAndByValue) {
    ipslib::AdapterSettings s;
    s.addresses = {"10.0.0.1", "10.00.0.2"};
    s.masks = {"255.0.0.0", "255.0.0.0"};
    ASSERT_EQ(ipslib::SetAdapterSettings("eth9", s), 1);
    ASSERT_EQ(ipslib::WriteMachineList(ipslib::kBindKey, "Bind", {"\\Device\\eth8", "\\Device\\eth9"}), 1);
    unsigned index = 9;
    int notFound = 9;
    ASSERT_EQ(ipslib::FindIpAddress("eth9", "10.0.0.2", &index, &notFound), 1);
    EXPECT_EQ(notFound, 1);  // texts differ
    EXPECT_EQ(index, 2u);
    ASSERT_EQ(ipslib::FindIpAddress("eth9", "10.00.0.2", &index, &notFound), 1);
    EXPECT_EQ(notFound, 0);
    EXPECT_EQ(index, 1u);
    std::string adapter;
    ASSERT_EQ(ipslib::FindAdapterByAddress("10.0.0.2", &adapter, &index), 1);  // values match
    EXPECT_EQ(adapter, "eth9");
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(ipslib::FindAdapterByAddress("10.0.0.3", &adapter, &index), 0);
}

TEST(IpText, DottedQuadsAndMasks) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"10.7.0.1", true},   {"0.0.0.0", true},   {"255.255.255.255", true}, {"1.2.3", false},
                 {"999.1.1.1", false}, {"1.2.3.4.5", false}, {"1.2.3.", false},         {" 1.2.3.4", false},
                 {"1.2.3.4 ", false},  {"1..3.4", false},    {"0001.2.3.4", false},     {"", false}};
    for (const Case& c : cases) {
        std::uint32_t v = 0;
        EXPECT_EQ(ipslib::ParseDottedQuad(c.text, &v), c.ok) << c.text;
    }
    struct Mask {
        const char* text;
        int prefix;
    } masks[] = {{"255.255.255.0", 24}, {"0.0.0.0", 0}, {"255.255.255.255", 32}, {"255.0.255.0", -1},
                 {"0.255.255.255", -1}, {"255.255.254.0", 23}};
    for (const Mask& m : masks) {
        std::uint32_t v = 0;
        ASSERT_TRUE(ipslib::ParseDottedQuad(m.text, &v));
        EXPECT_EQ(ipslib::MaskPrefix(v), m.prefix) << m.text;
    }
}

}  // namespace
