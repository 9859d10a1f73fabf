// Start-up with damaged table files: each damaged record is reported to the
// event log with its file and line and skipped; every good record loads, the
// daemon serves, and a table nothing changed is not written back.
#include "AutoQdbLock.h"
#include "OneSystemFixture.h"
#include "equivalency.h"
#include "flg.h"
#include "hvresource.h"
#include "NetworkRecord.h"
#include "network.h"
#include "qdberr.h"
#include "qdbfile.h"
#include "qdbmes.h"
#include "systems.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using qdbfixture::Names;

const std::string kSystems = "NODE1\x01" "A\x01\n" "bad name\x01" "D\x01\n" "NODE2\x01" "D\x01\n";
const std::string kNetworks = "NODE2\x01" "TCPIP:1500\x01" "l\x01" "0\x01" "0\x01" "5\x01" "2\x01" "3\n"
                              "NODE2\x01" "TCPIP:1600\n"
                              "NODE2\x01" "TCPIP:1700\x01" "l\x01" "0\x01" "0\x01" "4\x01" "2\x01" "3\n";
const std::string kEquivalencies = "NODE1\x01" "ip1\x01" "NODE2\x01" "r1\x01" "S\n" "NODE1\x01" "ip9\n";
// The first instance line holds a NUL byte.
const std::string kInstances = std::string("ip0\x01" "10.0.0.9\x01" "I\x01" "o\0ld\x01" "u\x01\x01" "0\x01" "0\x01" "0\x01\n", 30) +
                               "ip1\x01" "10.0.0.1\x01" "I\x01\x01" "u\x01\x01" "0\x01" "0\x01" "0\x01\n";

// 3 KB of garbage after a good flag, the same every run.
std::string Garbage() {
    // A fixed seed makes the bytes, and so the flag file's reports, the same on every run.
    std::mt19937 gen(39);
    std::string out;
    // Takes the low byte of each 32-bit draw, 3072 times.
    for (int i = 0; i < 3072; ++i) out.push_back(static_cast<char>(gen() & 0xFF));
    return out;
}

// Writes damaged copies of the systems, paths, equivalencies, flags and instances tables under
// root_; the tests then read the reports from the event log and the loaded records from a client.
class DamagedTables : public qdbfixture::OneSystemTest {
protected:
    void BeforeDaemon() override {
        RootFile("config/systems", kSystems);
        RootFile("config/networks", kNetworks);
        RootFile("config/equivalencies", kEquivalencies);
        // The good flag comes before the garbage and the last flag after it, so the test can see
        // that the load goes on past the damage.
        RootFile("config/flg", "good_flag\n" + Garbage() + "\nlast_flag\n");
        // The instances table lives in a nested directory, which is created before the file is
        // written.
        std::filesystem::create_directories(root_ + "/subsys/web/resources/ip");
        RootFile("subsys/web/resources/ip/instances", kInstances);
    }
    // The event log of the test's system, where the load's reports are expected.
    std::string EventLog() { return cfgtest::ReadFile(sys_.Path() + "/log/eventlog"); }
};

TEST_F(DamagedTables, EachBadRecordIsReportedAndSkippedAndTheRestLoads) {
    const std::string log = EventLog();
    struct Report {
        std::string file;
        int line;
        std::string why;
    };
    for (const Report& r : {Report{"config/systems", 2, "system name \"bad name\""},
                            Report{"config/networks", 2, "path record without"},
                            Report{"config/equivalencies", 2, "equivalency record without"},
                            Report{"subsys/web/resources/ip/instances", 1, "control byte 0x00"}}) {
        SCOPED_TRACE(r.file);
        const std::string head = r.file + " line " + std::to_string(r.line) + ": ";
        const size_t at = log.find(head);
        ASSERT_NE(at, std::string::npos) << log;
        // The search for the reason starts at the head, so a reason that appears only before the
        // report does not count.
        EXPECT_NE(log.find(r.why, at), std::string::npos) << log.substr(at, 300);
    }
    // Only the prefix is checked, since the line numbers of the garbage depend on its bytes.
    EXPECT_NE(log.find("config/flg line "), std::string::npos) << "the garbage was refused";
    // The note joins its parts with "|": systems, paths, the two instance lookups, whether any
    // equivalency exists, and the two flags.
    const std::string note = Client([] {
        std::string out = Names(sys_list(nullptr)) + "|";
        out += Names(net_list(nullptr, nullptr, '|')) + "|";
        {
            // The braces bound the guard, so the lock is held only for the two instance lookups.
            AUTO_QDB_LOCK(lk);
            lk.lock(-1);
            DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
            // ip1 is whole and is expected; ip0 carries a NUL byte and is expected to be absent.
            out += hvresource::findres(db, "ip1", nullptr) != nullptr ? "ip1," : "no ip1,";
            out += hvresource::findres(db, "ip0", nullptr) != nullptr ? "ip0," : "no ip0,";
        }
        // Becomes "1" when at least one equivalency loaded, which is only the first record.
        out += "|" + std::to_string(Names(eqv_list(nullptr, nullptr, nullptr, 0, 0)).size() > 0);
        const std::string flags = Names(flg_list(nullptr));
        // The searches include the trailing comma, so a longer name starting with "good_flag" does
        // not match; "goodlast" means both flags loaded.
        out += "|" + std::string(flags.find("good_flag,") != std::string::npos ? "good" : "-") +
               (flags.find("last_flag,") != std::string::npos ? "last" : "-");
        // Nothing changed: nothing is written.
        qdbsync(nullptr);
        return out;
    });
    // The part before the first "|" is the systems list, and "bad name" is not in it.
    EXPECT_EQ(note.substr(0, note.find('|')), "NODE1,NODE2,");
    EXPECT_NE(note.find("NODE2|TCPIP:1500"), std::string::npos) << note;
    EXPECT_NE(note.find("NODE2|TCPIP:1700"), std::string::npos) << note;
    // The skipped path must appear nowhere in the note.
    EXPECT_EQ(note.find("TCPIP:1600"), std::string::npos) << note;
    // The "|" on both sides keep the lookup results apart from the neighbouring lists.
    EXPECT_NE(note.find("|ip1,no ip0,|"), std::string::npos) << note;
    EXPECT_NE(note.find("|goodlast"), std::string::npos) << note;
    // Byte for byte the same after qdbsync: a table nothing changed is not written back, so its
    // damaged lines stay on disk.
    EXPECT_EQ(cfgtest::ReadFile(root_ + "/config/systems"), kSystems);
    EXPECT_EQ(cfgtest::ReadFile(root_ + "/config/networks"), kNetworks);
    EXPECT_EQ(cfgtest::ReadFile(root_ + "/config/equivalencies"), kEquivalencies);
}

// A systems table of random bytes at a boot: the systems it named are lost
// from it (reported), but the paths to them are whole records and stay, in
// the database and in the paths table's next write.
class RandomSystemsTable : public DamagedTables {
protected:
    // Does not call the base version, so only the systems and paths tables exist for this boot.
    void BeforeDaemon() override {
        RootFile("config/systems", Garbage());
        RootFile("config/networks", kPaths);
    }
    // Eight counter fields, each 0 and each after its own separator; a settings part of eight
    // fields plus these makes the 16 fields of a path record.
    static inline const std::string kZeros = "\x01" "0\x01" "0\x01" "0\x01" "0\x01" "0\x01" "0\x01" "0\x01" "0";
    // Two paths to NODE2: a TCP one of type 'l' and a serial one of type 'y' at 9600.
    const std::string kPaths = "NODE2\x01" "TCPIP:1500\x01" "l\x01" "0\x01" "0\x01" "5\x01" "2\x01" "3" + kZeros + "\n"
                               "NODE2\x01" "/dev/ttyS0\x01" "y\x01" "9600\x01" "0\x01" "4\x01" "0\x01" "0" + kZeros + "\n";
};

TEST_F(RandomSystemsTable, ThePathsTableKeepsItsRecords) {
    const std::string log = EventLog();
    EXPECT_NE(log.find("config/systems line "), std::string::npos) << "the garbage is reported";
    // NODE2 is missing because the systems table is garbage, yet its paths still load.
    EXPECT_NE(log.find("system \"NODE2\" is not defined; the path is kept"), std::string::npos) << log;
    // No path record was skipped, so no summary is written for the paths table.
    EXPECT_EQ(log.find("config/networks: records skipped"), std::string::npos) << log;
    const std::string note = Client([] {
        std::string out = Names(net_list(nullptr, nullptr, '|')) + "|";
        // A change of the paths table writes it.
        AUTO_QDB_LOCK(lk);
        DbMgr* db = lk.getDbMgr(nullptr, -1, 1000, 0);
        // Each creation appends "1" only when its object was allocated and create returned 0.
        systems* s = systems::alloc(db);
        out += std::to_string(s != nullptr && s->create("NODE3", 0) == 0);
        network* n = network::alloc(db);
        out += std::to_string(n != nullptr && n->create("NODE3", "TCPIP:1600", 'l', 0, 1, 2, 3) == 0);
        // The lock is released here, before net_sync, not at the end of the lambda.
        lk.release();
        out += std::to_string(net_sync(nullptr));
        return out;
    });
    EXPECT_NE(note.find("NODE2|TCPIP:1500|TLI|0|0|0|DEAD|5|2|3|"), std::string::npos) << note;
    EXPECT_NE(note.find("NODE2|/dev/ttyS0|TTY|9600|0|0|DEAD|4|0|0|"), std::string::npos) << note;
    // Worked example: system create gives "1", path create gives "1", and net_sync returning 0
    // gives "0", so the note ends "110".
    EXPECT_EQ(note.substr(note.rfind('|') + 1), "110");
    const std::string written = cfgtest::ReadFile(root_ + "/config/networks");
    // The written table starts with kPaths exactly: both NODE2 paths with zero counters, even
    // though NODE2 is not in the systems table.
    EXPECT_EQ(written.substr(0, kPaths.size()), kPaths) << "both paths to NODE2 written back";
    EXPECT_NE(written.find("NODE3\x01" "TCPIP:1600"), std::string::npos);
}

// The path table's own cases. Line 1 is cut inside its counters (its
// settings are whole), line 2 repeats it, lines 3, 4, 7 and 8 hold a setting
// that is no whole number or out of range, line 5 a signed one, line 6 a
// state the load sets itself, line 9 is whole and written with CR LF, and
// the last line is cut inside its heartbeat miss count ("12" became "1").
const std::string kCounters = "\x01" "7\x01" "0\x01" "0\x01" "0\x01" "0\x01" "0\x01" "0\x01" "9";
const std::string kPathTable =
    "NODE2\x01" "TCPIP:1500\x01" "l\x01" "0\x01" "0\x01" "5\x01" "2\x01" "3\x01" "7\x01" "-7\x01" "0\x01\n"
    "NODE2\x01" "TCPIP:1500\x01" "l\x01" "0\x01" "0\x01" "6\x01" "2\x01" "3" + kCounters + "\n"
    "NODE2\x01" "TCPIP:1601\x01" "l\x01" "0\x01" "0\x01" "5\x01" "-1\x01" "3" + kCounters + "\n"
    "NODE2\x01" "TCPIP:1602\x01" "l\x01" "0\x01" "0\x01" "5\x01" " 3\x01" "3" + kCounters + "\n"
    "NODE2\x01" "TCPIP:1603\x01" "l\x01" "0\x01" "0\x01" "5\x01" "+3\x01" "3" + kCounters + "\n"
    "NODE2\x01" "TCPIP:1604\x01" "l\x01" "0\x01" "9\x01" "5\x01" "2\x01" "3" + kCounters + "\n"
    "NODE2\x01" "/dev/ttyS1\x01" "y\x01" "57600\x01" "0\x01" "5\x01" "2\x01" "3" + kCounters + "\n"
    "NODE2\x01" "TCPIP:1605\x01" "l\x01" "0\x01" "0\x01" "5\x01" "2\x01" "3 " + kCounters + "\n"
    "NODE2\x01" "TCPIP:1700\x01" "l\x01" "0\x01" "0\x01" "4\x01" "2\x01" "3" + kCounters + "\r\n"
    "NODE2\x01" "/dev/ttyS0\x01" "y\x01" "9600\x01" "0\x01" "1\x01" "2\x01" "1";

class PathTable : public DamagedTables {
protected:
    void BeforeDaemon() override {
        // The systems table comes with CR LF line ends.
        std::string systems;
        // Each LF becomes CR LF; the systems list must still come out as "NODE1,NODE2,", the same
        // as with plain line ends.
        for (const char c : kSystems) systems += c == '\n' ? std::string("\r\n") : std::string(1, c);
        RootFile("config/systems", systems);
        RootFile("config/networks", kPathTable);
    }
};

TEST_F(PathTable, DamagedSettingsRefuseTheirPathDamagedCountersDoNotAndAWriteKeepsEveryLoadedPath) {
    const std::string log = EventLog();
    // Pairs of a line number and a piece of that line's report.
    for (const auto& [line, why] : std::vector<std::pair<int, std::string>>{
             {1, "statistics fields 10,12,13,14,15,16 missing or unreadable: those counters start at 0"},
             {2, "repeats an earlier one"},
             {3, "field 7 (heartbeat interval) \"-1\""},
             {4, "field 7 (heartbeat interval) \" 3\""},
             {7, "B38400: 57600 is none of"},
             {8, "field 8 (heartbeat miss count) \"3 \""},
             {10, "cut short in field 8 of 16"}}) {
        SCOPED_TRACE(line);
        const std::string head = "config/networks line " + std::to_string(line) + ": ";
        const size_t at = log.find(head);
        ASSERT_NE(at, std::string::npos) << log;
        // The report is cut at the end of its line, so unlike the first test the reason must be on
        // the head's own line.
        const std::string report = log.substr(at, log.find('\n', at) - at);
        EXPECT_NE(report.find(why), std::string::npos) << report;
        EXPECT_EQ(report.find("the record is skipped") == std::string::npos, line == 1) << report;
    }
    for (const char* taken : {"config/networks line 5", "config/networks line 6", "config/networks line 9"})
        EXPECT_EQ(log.find(taken), std::string::npos) << taken;
    // The summary lists each skipped line and names the copy kept of the file as it was.
    EXPECT_NE(log.find("config/networks: records skipped at line 2, 3, 4, 7, 8, 10; the file as it was is kept as "
                       "config/networks.damaged."),
              std::string::npos)
        << log;
    const std::string note = Client([] {
        std::string out = Names(sys_list(nullptr)) + "|" + Names(net_list(nullptr, nullptr, '|'));
        // A change writes the table: the path with damaged counters stays.
        {
            AUTO_QDB_LOCK(lk);
            network* n = network::alloc(lk.getDbMgr(nullptr, -1, 1000, 0));
            // The result is "no room" when no path could be allocated, otherwise create's return
            // code; success plus net_sync's 0 gives the note's closing "|00".
            out += "|" + (n == nullptr ? std::string("no room") : std::to_string(n->create("NODE2", "TCPIP:1800", 'l', 0, 1, 2, 3)));
        }
        out += std::to_string(net_sync(nullptr));
        return out;
    });
    EXPECT_EQ(note, "NODE1,NODE2,|NODE2|TCPIP:1500|TLI|0|0|0|DEAD|5|2|3|7|0|0|0|0|0|0|0,"
                    "NODE2|TCPIP:1603|TLI|0|0|0|DEAD|5|3|3|7|0|0|0|0|0|0|9,"
                    "NODE2|TCPIP:1604|TLI|0|0|0|DEAD|5|2|3|7|0|0|0|0|0|0|9,"
                    "NODE2|TCPIP:1700|TLI|0|0|0|DEAD|4|2|3|7|0|0|0|0|0|0|9,|00")
        << "the first of the repeated records; nothing cut or out of range";
    EXPECT_EQ(cfgtest::ReadFile(root_ + "/config/networks"),
              "NODE2\x01" "TCPIP:1500\x01" "l\x01" "0\x01" "0\x01" "5\x01" "2\x01" "3\x01" "7\x01" "0\x01" "0\x01"
              "0\x01" "0\x01" "0\x01" "0\x01" "0\n"
              "NODE2\x01" "TCPIP:1603\x01" "l\x01" "0\x01" "0\x01" "5\x01" "3\x01" "3" + kCounters + "\n"
              "NODE2\x01" "TCPIP:1604\x01" "l\x01" "0\x01" "0\x01" "5\x01" "2\x01" "3" + kCounters + "\n"
              "NODE2\x01" "TCPIP:1700\x01" "l\x01" "0\x01" "0\x01" "4\x01" "2\x01" "3" + kCounters + "\n"
              "NODE2\x01" "TCPIP:1800\x01" "l\x01" "0\x01" "0\x01" "1\x01" "2\x01" "3\x01" "0\x01" "0\x01" "0\x01"
              "0\x01" "0\x01" "0\x01" "0\x01" "0\n");
}

// Every cut of a whole record, at each byte: its settings are refused while
// any of them may be cut, and once they are whole the path keeps them, with
// every counter either the one written or 0, never a shorter number.
TEST(PathRecord, ACutAtAnyByteNeverYieldsAValueTheRecordDidNotHold) {
    // A whole serial record: eight settings fields and then eight counters.
    const std::string whole = "NODE2\x01" "/dev/ttyS0\x01" "y\x01" "19200\x01" "1\x01" "12\x01" "15\x01" "11\x01"
                              "101\x01" "202\x01" "303\x01" "404\x01" "505\x01" "606\x01" "707\x01" "808";
    const std::uint32_t counters[] = {101, 202, 303, 404, 505, 606, 707, 808};
    // Worked example: a prefix of length settingsEnd ends in "11", which could be a cut-down "1";
    // one byte more includes the separator, so field 8 is whole.
    const size_t settingsEnd = whole.find("101") - 1;  // the separator after field 8
    PathRecord full;
    // The uncut record, read with true, gives no reason and no counter damage.
    ASSERT_EQ(ReadPathRecord(whole, true, &full), "");
    EXPECT_EQ(full.statisticsDamage, "");
    // With false as the second argument, even the full length counts as cut: the damage report is
    // expected at every length, the last included.
    for (size_t cut = 1; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        PathRecord r;
        const std::string why = ReadPathRecord(std::string_view(whole).substr(0, cut), false, &r);
        if (cut <= settingsEnd) {
            EXPECT_NE(why, "") << "settings that may be cut are refused";
            continue;
        }
        ASSERT_EQ(why, "");
        EXPECT_EQ(std::make_tuple(r.system, r.device, r.type, r.ttybaud, r.netstat, r.priority, r.hbInterval, r.hbMaxMiss),
                  std::make_tuple(std::string("NODE2"), std::string("/dev/ttyS0"), static_cast<nettype>('y'), 19200, 1,
                                  12, 15, 11));
        EXPECT_NE(r.statisticsDamage, "") << "a cut record is always reported";
        // Worked example: a cut after "10" of "101" must give 0, never 10.
        for (int i = 0; i < MXRSTAT_COUNT; ++i)
            EXPECT_TRUE(r.statistics[i] == counters[i] || r.statistics[i] == 0) << i << ": " << r.statistics[i];
    }
}

TEST(PathRecord, SettingsFollowThePathRuleAndCountersAreTheirOwn) {
    // The last counter is the largest 32-bit unsigned value and is expected to be taken.
    const std::string eight = "\x01" "1\x01" "2\x01" "3\x01" "4\x01" "5\x01" "6\x01" "7\x01" "4294967295";
    // Type, baud, state, priority, interval, misses.
    const auto line = [](const std::string& type, const std::string& rest, const std::string& counters) {
        // rest holds fields 4 to 8: baud, state, priority, heartbeat interval and miss count.
        return "NODE2\x01" "TCPIP\x01" + type + "\x01" + rest + counters;
    };
    // The cases fix the bounds: a priority of 2147483647 is taken and 2147483648 refused, an
    // interval or miss count of 3600 is taken and 3601 refused, and a counter of 4294967296 is
    // unreadable.
    const struct {
        std::string type, settings, counters;
        std::string refused;  // "" when taken
        // The expected start of statisticsDamage, or "" when no counter is damaged.
        std::string damage;
    } cases[] = {
        {"l", "0\x01" "0\x01" "5\x01" "2\x01" "3", eight, "", ""},
        {"y", "38400\x01" "1\x01" "2147483647\x01" "1\x01" "3600", eight, "", ""},
        {"f", "7200\x01" "1\x01" "0\x01" "1\x01" "1", eight, "", ""},
        {"y", "38401\x01" "0\x01" "5\x01" "2\x01" "3", eight, "B38400: 38401 is none of", ""},
        {"y", "12345\x01" "0\x01" "5\x01" "2\x01" "3", eight, "B38400: 12345 is none of", ""},
        {"y", "x\x01" "0\x01" "5\x01" "2\x01" "3", eight, "field 4 (baud) \"x\"", ""},
        // A baud no path of the type keeps, and the state, are set by the load.
        {"l", "12345\x01" "2\x01" "5\x01" "2\x01" "3", eight, "", ""},
        {"s", "fast\x01" "up\x01" "5\x01" "2\x01" "3", eight, "", ""},
        {"Z", "0\x01" "0\x01" "5\x01" "2\x01" "3", eight, "path type \"Z\" is none of", ""},
        {"q", "0\x01" "0\x01" "5\x01" "2\x01" "3", eight, "path type \"q\" is none of", ""},
        {"ll", "0\x01" "0\x01" "5\x01" "2\x01" "3", eight, "is not one letter", ""},
        {"l", "0\x01" "0\x01" "2147483648\x01" "2\x01" "3", eight, "field 6 (priority)", ""},
        {"l", "0\x01" "0\x01" "5\x01" "\x01" "3", eight, "field 7 (heartbeat interval)", ""},
        // 0 leaves the interval or the count to the agent.
        {"l", "0\x01" "0\x01" "5\x01" "0\x01" "3", eight, "", ""},
        {"l", "0\x01" "0\x01" "5\x01" "3601\x01" "3", eight, "heartbeat interval 3601", ""},
        {"l", "0\x01" "0\x01" "5\x01" "2\x01" "-0", eight, "", ""},
        {"l", "0\x01" "0\x01" "5\x01" "2\x01" "3601", eight, "heartbeat miss count 3601 is not from 0", ""},
        {"l", "0\x01" "0\x01" "5\x01" "2\x01" "3", "", "", "statistics fields 9,10,11,12,13,14,15,16 missing"},
        {"l", "0\x01" "0\x01" "5\x01" "2\x01" "3",
         "\x01" "1\x01" "x\x01" "3\x01" "4\x01" "5\x01" "6\x01" "7\x01" "4294967296", "",
         "statistics fields 10,16 missing or unreadable"},
        {"l", "0\x01" "0\x01" "5\x01" "2\x01" "3", eight + "\x01" "9", "", "1 fields past the statistics ignored"},
    };
    for (const auto& c : cases) {
        const std::string text = line(c.type, c.settings, c.counters);
        SCOPED_TRACE(text);
        PathRecord r;
        const std::string why = ReadPathRecord(text, true, &r);
        if (!c.refused.empty()) {
            EXPECT_NE(why.find(c.refused), std::string::npos) << why;
            continue;
        }
        ASSERT_EQ(why, "");
        // Worked example: the "l" case with baud 12345 is taken, but its baud reads as 0.
        EXPECT_EQ(r.ttybaud == 0, c.type != "y" && c.type != "f") << "only a serial path keeps its baud";
        // The report must start with the expected text and be empty exactly when no damage is
        // expected.
        EXPECT_EQ(r.statisticsDamage.substr(0, c.damage.size()), c.damage);
        EXPECT_EQ(r.statisticsDamage.empty(), c.damage.empty()) << r.statisticsDamage;
    }
}

}  // namespace
