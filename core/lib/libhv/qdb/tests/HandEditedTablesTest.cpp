// Table files as editors and accidents leave them: what loads, what is
// reported with its file and line, what is kept beside a table before a
// write replaces it, and the files the daemon refuses to start on.
#include "AutoQdbLock.h"
#include "OneSystemFixture.h"
#include "flg.h"
#include "network.h"
#include "qdberr.h"
#include "qdbfile.h"
#include "qdbmes.h"
#include "systems.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using qdbfixture::Names;

// A path record: system, device, type, baud, state, priority, interval,
// misses, then the eight counters.
std::string Path(const std::string& system, const std::string& device, const std::string& type,
                 const std::string& baud, const std::string& state, const std::string& interval,
                 const std::string& misses, const std::string& counters = "1\x01" "2\x01" "3\x01" "4\x01" "5\x01" "6\x01" "7\x01" "8") {
    return system + "\x01" + device + "\x01" + type + "\x01" + baud + "\x01" + state + "\x01" + "1\x01" + interval +
           "\x01" + misses + "\x01" + counters;
}

const std::string kBom = "\xEF\xBB\xBF";

// Saved by an editor: a byte-order mark, CR LF line ends, no line end after
// the last line. Lines 2 to 6 of the path table cannot be taken; line 7 is
// whole, to a system the systems table does not define.
const std::string kSystems = kBom + "NODE1\x01" "A\x01\r\n" "NODE2\x01" "D\x01\r\n";
const std::string kNetworks = kBom + Path("NODE2", "TCPIP:1500", "l", "0", "0", "2", "3") + "\r\n" +
                              Path("NODE2", "TCPIP:1501", "Z", "0", "0", "2", "3") + "\r\n" +
                              Path("NODE2", "TCPIP:1502", "q", "0", "0", "2", "3") + "\r\n" +
                              Path("NODE2", "/dev/ttyS1", "y", "12345", "0", "2", "3") + "\r\n" +
                              Path("NODE2", "TCPIP:1503", "l", "0", "0", "3601", "3") + "\r\n" +
                              Path("NODE2", "TCPIP:1504", "l", "0", "0", "2", "3601") + "\r\n" +
                              Path("NODE7", "TCPIP:1505", "l", "0", "0", "2", "3") + "\r\n" +
                              // Fields the load sets itself: no reason to refuse the path.
                              Path("NODE2", "TCPIP:1506", "l", "fast", "up", "2", "3") + "\r\n" +
                              Path("NODE2", "/dev/ttyS0", "y", "19200", "1", "4", "5");
const std::string kFlags = "first_flag\r\n!remove!SYSB";

class HandEditedTables : public qdbfixture::OneSystemTest {
protected:
    void BeforeDaemon() override {
        RootFile("config/systems", kSystems);
        RootFile("config/networks", kNetworks);
        RootFile("config/flg", kFlags);
    }
    std::string EventLog() { return cfgtest::ReadFile(sys_.Path() + "/log/eventlog"); }
    // The event log's line about a file's line ("" when there is none).
    std::string Report(const std::string& file, int line) {
        const std::string log = EventLog();
        const std::string head = "table file " + file + " line " + std::to_string(line) + ": ";
        const size_t at = log.find(head);
        return at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
    }
    // The copy the event log names for a file ("" when none was kept).
    std::string KeptCopy(const std::string& file) {
        const std::string log = EventLog();
        const std::string head = "table file " + file + ": records skipped at line ";
        const size_t at = log.find(head);
        if (at == std::string::npos) return "";
        const std::string line = log.substr(at, log.find('\n', at) - at);
        const size_t as = line.find("kept as ");
        return as == std::string::npos ? "" : line.substr(as + 8);
    }
};

TEST_F(HandEditedTables, WhatLoadsIsReportedWithItsLineAndAWriteKeepsEveryRecordItCouldNotTake) {
    EXPECT_NE(Report("config/systems", 1).find("byte-order mark"), std::string::npos) << EventLog();
    for (const auto& [line, why] : std::vector<std::pair<int, std::string>>{
             {2, "path type \"Z\" is none of"},
             {3, "path type \"q\" is none of"},
             {4, "B38400: 12345 is none of"},
             {5, "heartbeat interval 3601 is not from 0 (the agent's default) to 3600"},
             {6, "heartbeat miss count 3601 is not from 0 (the agent's default) to 3600"}}) {
        SCOPED_TRACE(line);
        const std::string report = Report("config/networks", line);
        EXPECT_NE(report.find(why), std::string::npos) << EventLog();
        EXPECT_NE(report.find("the record is skipped"), std::string::npos) << report;
    }
    EXPECT_NE(Report("config/networks", 7).find("system \"NODE7\" is not defined; the path is kept"), std::string::npos)
        << EventLog();
    EXPECT_EQ(Report("config/networks", 7).find("skipped"), std::string::npos) << "a whole record is no damage";
    EXPECT_EQ(Report("config/networks", 8), "") << "the state and a TLI path's baud are set by the load";
    // The last path had no line end: its settings are whole, its last
    // counter may have been cut.
    EXPECT_NE(Report("config/networks", 9).find("statistics fields 16 cut"), std::string::npos) << EventLog();
    EXPECT_NE(Report("config/flg", 2).find("no line end; it is taken"), std::string::npos) << EventLog();
    EXPECT_EQ(KeptCopy("config/systems"), "") << "nothing was skipped there";
    EXPECT_EQ(KeptCopy("config/flg"), "");
    const std::string kept = KeptCopy("config/networks");
    ASSERT_NE(kept, "") << EventLog();
    EXPECT_NE(EventLog().find("records skipped at line 2, 3, 4, 5, 6;"), std::string::npos);

    const std::string note = Client([] {
        std::string out = Names(sys_list(nullptr)) + "|" + Names(net_list(nullptr, nullptr, '|')) + "|" +
                          Names(flg_list(nullptr)) + "|";
        // A change writes both tables (the path stored as the manager's
        // database link finds it: no administrator is asked).
        {
            AUTO_QDB_LOCK(lk);
            network* n = network::alloc(lk.getDbMgr(nullptr, -1, 1000, 0));
            out += n == nullptr ? std::string("no room") : std::to_string(n->create("NODE2", "TCPIP:1600", 'l', 0, 1, 2, 3));
        }
        out += std::to_string(flg_create(nullptr, "new_flag"));
        out += std::to_string(qdbsync(nullptr));
        return out;
    });
    EXPECT_EQ(note.substr(0, note.find('|')), "NODE1,NODE2,") << "the mark is no part of a name";
    for (const char* loaded : {"NODE2|TCPIP:1500|TLI|0|", "NODE7|TCPIP:1505|TLI|0|", "NODE2|TCPIP:1506|TLI|0|",
                               "NODE2|/dev/ttyS0|TTY|19200|"})
        EXPECT_NE(note.find(loaded), std::string::npos) << loaded << "\n" << note;
    for (const char* skipped : {"TCPIP:1501", "TCPIP:1502", "ttyS1", "TCPIP:1503", "TCPIP:1504"})
        EXPECT_EQ(note.find(skipped), std::string::npos) << skipped << "\n" << note;
    EXPECT_NE(note.find("first_flag,"), std::string::npos) << note;
    EXPECT_NE(note.find("!remove!SYSB,"), std::string::npos) << note;
    EXPECT_EQ(note.substr(note.rfind('|') + 1), "000");

    const std::string written = cfgtest::ReadFile(root_ + "/config/networks");
    EXPECT_NE(written.find("TCPIP:1600"), std::string::npos) << "the table was written";
    EXPECT_EQ(written.find("TCPIP:1501"), std::string::npos);
    EXPECT_NE(written.find("NODE7\x01" "TCPIP:1505"), std::string::npos) << "a path to a system not defined is kept";
    EXPECT_EQ(cfgtest::ReadFile(root_ + "/" + kept), kNetworks) << "the file as it was, skipped records and all";
    EXPECT_NE(cfgtest::ReadFile(root_ + "/config/flg").find("!remove!SYSB\n"), std::string::npos);
}

// One row each: a table that is a symbolic link (read and written through
// to its target), a byte-order mark where two saved files were joined, and
// names with blanks around them.
class LinkedJoinedAndBlankTables : public qdbfixture::OneSystemTest {
protected:
    void BeforeDaemon() override {
        std::filesystem::create_directories(root_ + "/store");
        RootFile("store/systems", "NODE1\x01" "A\x01\n" + kBom + "NODE2\x01" "A\x01\n" "NODE3" + kBom + "\x01" "A\x01\n");
        std::filesystem::create_directories(root_ + "/config");
        std::filesystem::create_symlink("../store/systems", root_ + "/config/systems");
        RootFile("config/flg", "f1  \n" " f3\n" "f1\n");
    }
    std::string EventLog() { return cfgtest::ReadFile(sys_.Path() + "/log/eventlog"); }
};

TEST_F(LinkedJoinedAndBlankTables, EachIsTakenAsItsNamesWithoutTheMarkOrBlanksOrRefusedWithItsLine) {
    const std::string log = EventLog();
    for (const auto& [report, why] : std::vector<std::pair<std::string, std::string>>{
             {"config/systems line 2: ", "byte-order mark before the record is taken off"},
             {"config/systems line 3: ", "byte-order mark inside the record; the record is skipped"},
             {"config/flg line 1: ", "flag \"f1  \" is taken without the blanks around it"},
             {"config/flg line 2: ", "flag \" f3\" is taken without the blanks around it"},
             {"config/flg line 3: ", "name f1 already in use; the record is skipped"}}) {
        const size_t at = log.find(report);
        ASSERT_NE(at, std::string::npos) << report << log;
        EXPECT_NE(log.substr(at, log.find('\n', at) - at).find(why), std::string::npos) << log.substr(at, 200);
    }
    const std::string note = Client([] {
        std::string out = Names(sys_list(nullptr)) + "|" + Names(flg_list(nullptr)) + "|";
        out += std::to_string(sys_create(nullptr, (kBom + "NODE1").c_str()));
        out += std::to_string(flg_create(nullptr, " f4"));
        qdberrclr();
        out += std::to_string(sys_create(nullptr, "NODE4")) + std::to_string(flg_create(nullptr, "f4"));
        out += std::to_string(qdbsync(nullptr));
        return out;
    });
    EXPECT_EQ(note, "NODE1,NODE2,|f1,f3,|-1-1000");
    EXPECT_TRUE(std::filesystem::is_symlink(root_ + "/config/systems")) << "written through the link";
    EXPECT_NE(cfgtest::ReadFile(root_ + "/store/systems").find("NODE4"), std::string::npos);
    EXPECT_EQ(cfgtest::ReadFile(root_ + "/config/flg"), "f1\nf3\nf4\n");
}

// Files the daemon cannot load: it ends at once with the code of the
// fault, naming the file (and the line where there is one).
class RefusedTables : public qdbfixture::QdbDaemonTest {};

TEST_F(RefusedTables, EachEndsTheDaemonWithItsOwnCodeAndNamesTheFile) {
    const struct {
        const char* name;
        std::function<void(const std::string& root)> make;
        int exitCode;
        std::string said;
    } cases[] = {
        {"a FIFO", [](const std::string& r) { ::mkfifo((r + "/config/networks").c_str(), 0600); }, QDB_TABLEKIND,
         "config/networks is a FIFO, not a regular file"},
        {"a directory", [](const std::string& r) { std::filesystem::create_directories(r + "/config/flg"); },
         QDB_TABLEKIND, "config/flg is a directory, not a regular file"},
        // Loaded as empty, its next write would replace the link.
        {"a link to nothing",
         [](const std::string& r) { std::filesystem::create_symlink("../store/nothing", r + "/config/systems"); },
         QDB_TABLEREAD, "config/systems is a symbolic link to nothing"},
        {"a 10 MB line",
         [](const std::string& r) {
             std::ofstream(r + "/config/systems", std::ios::binary)
                 << "NODE1\x01" "A\x01\n" << std::string(10 << 20, 'x') << "\n";
         },
         QDB_TABLESIZE, "table file " + std::string("ROOT") + "/config/systems at line 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root_ + "/config");
        std::filesystem::create_directories(root_ + "/config");
        c.make(root_);
        const pid_t pid = StartDaemon();
        EXPECT_EQ(Ended(pid), c.exitCode) << Err(pid);
        std::string said = c.said;
        if (const size_t at = said.find("ROOT"); at != std::string::npos) said.replace(at, 4, root_);
        EXPECT_NE(Err(pid).find(said), std::string::npos) << Err(pid);
        EXPECT_NE(cfgtest::ReadFile(sys_.Path() + "/log/eventlog").find(said), std::string::npos);
    }
}

}  // namespace
