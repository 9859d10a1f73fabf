// Standard paths, node name, tunables and the usage report, each in a child
// process: the path table and the program identity are built once per process.
#include "ChildReport.h"
#include "RegHV.h"
#include "ReplyDeadline.h"
#include "qdberr.h"
#include "qdbpaths.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using cfgtest::ChildResult;
using cfgtest::Count;
using cfgtest::RunChild;

namespace {

// The paths the child sees, one per line, for the entries asked.
std::string PathsOf(std::initializer_list<int> entries) {
    // gps can return a null pointer for an entry, so "(null)" keeps one line per entry asked. In
    // the first test entries 43 and -1 give the last two "(null)" lines, while 42 gives the root's
    // "tmp/".
    std::string out;
    for (int n : entries) {
        const char* p = gps(n);
        out += p ? p : "(null)";
        out += '\n';
    }
    return out;
}

// Sets one environment variable for a scope, or removes it when the value is null. The destructor
// always unsets it and never restores an earlier value. Only the name pointer is kept, so the name
// must outlive the object; every caller here passes a literal.
struct EnvSet {
    EnvSet(const char* name, const char* value) : name_(name) {
        if (value) ::setenv(name, value, 1); else ::unsetenv(name);
    }
    ~EnvSet() { ::unsetenv(name_); }
    const char* name_;
};

}  // namespace

// Backslashes in TEST_ROOT come back as forward slashes, and root-based entries are built on that
// root. Entries such as "%s/%s" come back as they stand, as format strings for the caller to fill.
TEST(StdPaths, RootFromTestRootWithSlashes) {
    hvtest::TempSystemDir sys;
    EnvSet root("TEST_ROOT", "C:\\hv\\root");
    // The table is built once per process, so it is read in a child. Building it here would fix
    // this root for every later test in the runner.
    ChildResult r = RunChild([] {
        cfgtest::Note(PathsOf({30, 6, 18, 1, 3, 5, 31, 32, 42, 43, -1}));
        return 0;
    });
    EXPECT_EQ(r.note,
              "C:/hv/root/etc/Holdervane\nconfig/systems\nC:/hv/root\nC:/hv/root/out/log\nconfiguration\nHVNT\n"
              "%s/%s\n%s/%s/%s\nC:/hv/root/tmp/\n(null)\n(null)\n");
}

// With no TEST_ROOT and nothing in the registry, the root is empty. Root-based entries then begin
// with a bare slash: 18 gives "", 1 gives "/out/log" and 38 gives "/tmp/READTUNABLES".
TEST(StdPaths, RootFromTheRegistryElseNone) {
    hvtest::TempSystemDir sys;
    EnvSet root("TEST_ROOT", nullptr);
    ChildResult none = RunChild([] {
        cfgtest::Note(PathsOf({18, 1, 38}));
        return 0;
    });
    EXPECT_EQ(none.note, "\n/out/log\n/tmp/READTUNABLES\n");
    // The registry value is written inside the second child before its first gps call, so that
    // child's table is built from it. The trailing backslash is dropped and the rest turned into
    // slashes, which yields "D:/inst/hv".
    ChildResult reg = RunChild([] {
        portlib::RegHVSetStr("General", "RootDir", "D:\\inst\\hv\\", portlib::HV_REG_SZ);
        cfgtest::Note(PathsOf({18, 30, 14}));
        return 0;
    });
    EXPECT_EQ(reg.note, "D:/inst/hv\nD:/inst/hv/etc/Holdervane\nconfig\n");
}

// TEST_UNAME supplies both sysname and nodename, and release comes back as "3.5". A null buffer is
// refused with -1 rather than written through.
TEST(StdPaths, NodeNameFromTestUname) {
    hvtest::TempSystemDir sys;
    EnvSet name("TEST_UNAME", "NODEA");
    portlib::utsname u{};
    ASSERT_EQ(qdb_uname(&u), 0);
    EXPECT_STREQ(u.sysname, "NODEA");
    EXPECT_STREQ(u.nodename, "NODEA");
    EXPECT_STREQ(u.release, "3.5");
    EXPECT_EQ(qdb_uname(nullptr), -1);
}

TEST(Usage, ReportsTheUsageAndEndsWithTwo) {
    hvtest::TempSystemDir sys;
    // arg0 prefixes the messages when it is set, and usage is a format whose %s takes arg0.
    // withText decides whether a message call comes before the plain qdbusage(nullptr). Without a
    // usage text, "command line syntax error" takes its place, as in the second and fourth cases.
    struct Case { const char* arg0; const char* usage; bool withText; const char* expect; };
    const Case cases[] = {
        {"prog", "usage: %s [-x]\n", true, "*ERROR* (No. 334) prog: bad option q\nusage: prog [-x]\n"},
        {"prog", nullptr, true, "*ERROR* (No. 334) prog: bad option q\nprog: command line syntax error\n"},
        {nullptr, nullptr, false, "*ERROR* (No. 334) command line syntax error\n"},
        {"prog", nullptr, false, "*ERROR* (No. 334) prog: command line syntax error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        // The globals are set inside the child, so the test process keeps its own values. Whatever
        // the calls print, the child must end with code 2 and log exactly one event.
        ChildResult r = RunChild([&]() -> int {
            set_errinfo("prog", "qdb", 0, nullptr);
            pQdb_arg0 = c.arg0;
            pQdb_usage = c.usage;
            if (c.withText) qdbusage("bad option %c", 'q');
            qdbusage(nullptr);
        });
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
        EXPECT_EQ(r.events.size(), 1u);
    }
}

// The fixture points TEST_ROOT at a temporary directory, so each child's ReadTunables finds its
// file under that directory's etc. sys_ is declared before root_ and is therefore built first.
// That order is what makes sys_.Path() usable in root_'s initializer, so swapping the two fields
// would break it.
class Tunables : public ::testing::Test {
protected:
    Tunables() : root_("TEST_ROOT", sys_.Path().c_str()) {}
    void WriteFile(const std::string& text) {
        // The stream truncates on open, so each WriteFile replaces the whole file. That is why a
        // loop of cases sees only its own lines.
        std::filesystem::create_directories(sys_.Path() + "/etc");
        std::ofstream(sys_.Path() + "/etc/Holdervane") << text;
    }
    // Reads the tunables in a child with the program identity set; the note
    // holds "INITTIMEOUT REMOTETIMEOUT EVENTIGNPERIOD FLAGTIMEOUT SHMMAXSIZ".
    ChildResult Read() {
        // The tunables are globals read once per process, so each Read needs a fresh child to see
        // the file as it is now.
        return RunChild([] {
            set_errinfo("tun", "qdb", 0, nullptr);
            cfgstore::ReadTunables();
            cfgtest::Note(std::to_string(pQdb_inittimeout) + " " + std::to_string(pQdb_remotetime) + " " +
                          std::to_string(pQdb_event_ign_period) + " " + std::to_string(pQdb_flagtimeout) + " " +
                          std::to_string(pQdb_shmmaxsiz));
            return 0;
        });
    }
    hvtest::TempSystemDir sys_;
    EnvSet root_;
};

// A file's absence and a file that leaves a name out are not the same. With no file, REMOTETIMEOUT
// and EVENTIGNPERIOD are 300 and 60. With a file that omits them, they are 180 and 600.
TEST_F(Tunables, FileDefaultsDifferFromNoFileValues) {
    ChildResult noFile = Read();
    EXPECT_EQ(noFile.note, "300 300 60 900 1000000");
    WriteFile("INITTIMEOUT=120\n");
    ChildResult only = Read();
    EXPECT_EQ(only.note, "120 180 600 900 1000000");
    EXPECT_TRUE(only.err.empty()) << only.err;
}

// Traced against the expected note: FLAGTIMEOUT stays 900 because its line starts with a blank.
// "EVENTIGNPERIOD = 7 # comment" reads as 7. Neither the slash line nor the hash line sets
// REMOTETIMEOUT; the tab-separated last line makes it 44. The empty INITTIMEOUT value leaves 300.
TEST_F(Tunables, LinesAreParsedAsTheFileMeansThem) {
    WriteFile(
        " FLAGTIMEOUT=5\n"                  // leading blank: skipped
        "LOGFILE=/var/log/hv\n"             // accepted, ignored
        "FOO=1\n"                           // unknown: reported, reading goes on
        "EVENTIGNPERIOD = 7 # comment\n"
        "SHMMAXSIZ\n"                       // no value: ignored
        "INITTIMEOUT=\n"                    // no value: ignored
        "/REMOTETIMEOUT=1\n"
        "#REMOTETIMEOUT=2\n"
        "\n"
        "REMOTETIMEOUT\t44\n");
    ChildResult r = Read();
    EXPECT_EQ(r.note, "300 44 7 900 1000000");
    std::string path = sys_.Path() + "/etc/Holdervane";
    // Exactly one unknown-name report: the LOGFILE line and the line starting with a slash produce
    // none, only FOO does.
    EXPECT_EQ(Count(r.err, "is not a known tunable name"), 1) << r.err;
    EXPECT_NE(r.err.find("*ERROR* (No. 329) \"FOO\" in file \"" + path + "\" is not a known tunable name"),
              std::string::npos)
        << r.err;
    // The daemon's standard error is a file nobody reads: the event log has it too.
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_NE(r.events[0].text.find("\"FOO\" in file \"" + path + "\" is not a known tunable name"), std::string::npos)
        << r.events[0].text;
}

TEST_F(Tunables, TheRestOfAnOverlongLineIsNoLineOfItsOwn) {
    std::string first = "REMOTETIMEOUT=1";
    // first is padded with spaces to exactly 2001 characters. "INITTIMEOUT=7" is then appended to
    // the same line with no line end between.
    first.append(2001 - first.size(), ' ');
    WriteFile(first + "INITTIMEOUT=7\nFLAGTIMEOUT=8\n");
    ChildResult r = Read();
    // INITTIMEOUT stays 300 because the tail beyond the limit is dropped rather than read as a new
    // line. FLAGTIMEOUT=8 on the next real line still counts, and nothing is reported.
    EXPECT_EQ(r.note, "300 1 600 8 1000000");
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(Tunables, CrLfLinesReadAsLfLines) {
    // A CR before each LF must be stripped. Otherwise "SHMMAXSIZ\r" would be an unknown name
    // instead of a name with no value, and the error text would not be empty.
    WriteFile("INITTIMEOUT=77\r\nREMOTETIMEOUT 44\r\n\r\n# note\r\nFLAGTIMEOUT=8\r\nSHMMAXSIZ\r\n");
    ChildResult r = Read();
    EXPECT_EQ(r.note, "77 44 600 8 1000000");
    EXPECT_TRUE(r.err.empty()) << r.err;
}

// Saved by a Windows editor: a byte-order mark, CR LF, no last line end.
// A FIFO or a device in the file's place is refused, never read or waited on.
TEST_F(Tunables, AnEditorsSaveReadsAsWrittenAndNoRegularFileIsWaitedOn) {
    // The mark before the first name must not become part of it, or INITTIMEOUT would be reported
    // as unknown. The last line, which has no line end, must still be read: FLAGTIMEOUT is 8.
    WriteFile("\xEF\xBB\xBFINITTIMEOUT=77\r\nREMOTETIMEOUT 44\r\nFLAGTIMEOUT=8");
    ChildResult saved = Read();
    EXPECT_EQ(saved.note, "77 44 600 8 1000000");
    EXPECT_TRUE(saved.err.empty()) << saved.err;
    const std::string path = sys_.Path() + "/etc/Holdervane";
    // A FIFO with no writer would block an open or read, and /dev/zero never reaches an end. Both
    // must be refused at once.
    for (const auto& [name, make] : std::vector<std::pair<std::string, std::function<int()>>>{
             {"a FIFO", [&] { return ::mkfifo(path.c_str(), 0600); }},
             {"/dev/zero", [&] { return ::symlink("/dev/zero", path.c_str()); }}}) {
        SCOPED_TRACE(name);
        // mkfifo and symlink fail on an existing path, so the previous file is removed first.
        std::filesystem::remove(path);
        ASSERT_EQ(make(), 0);
        ChildResult r = Read();
        // The expected values are the no-file defaults (300 and 60), not the with-file ones (180
        // and 600), so a refused file counts as no file.
        EXPECT_EQ(r.note, "300 300 60 900 1000000") << "as without a file";
        EXPECT_NE(r.err.find("file \"" + path + "\" is no regular file; it is not read"), std::string::npos) << r.err;
    }
}

TEST_F(Tunables, ConversionsAndStrings) {
    // Class names are kept as text, negative numbers are accepted, and LOGULIM holds a value
    // beyond 32 bits. "RSPRIOCLASS RT" shows a blank working as the separator. MXRPRIOCLASS and
    // OTHTSPRI are not in the file and keep their defaults.
    WriteFile("FSPRIOCLASS=TS\nQDBTSPRI=-5\nMXRRTTQNSECS=-7\nLOGULIM=12345678901\nRSPRIOCLASS RT\nOTHRTTQSECS=4\n");
    ChildResult r = RunChild([] {
        cfgstore::ReadTunables();
        cfgtest::Note(std::string(pQdb_fsprioclass) + " " + std::to_string(pQdb_qdbtspri) + " " +
                      std::to_string(pQdb_mxrrttqnsecs) + " " + std::to_string(pQdb_logulim) + " " +
                      pQdb_rsprioclass + " " + std::to_string(pQdb_othrttqsecs) + " " + pQdb_mxrprioclass + " " +
                      std::to_string(pQdb_othtspri));
        return 0;
    });
    EXPECT_EQ(r.note, "TS -5 -7 12345678901 RT 4 RT -30007");
}

// Numbers are whole decimal numbers clamped to their tunable's range, with a
// report; text that is no number is reported and changes nothing. Each name
// once: one file read once holds every case.
TEST_F(Tunables, NumbersAreClampedToTheirRangeAndTextIsRefused) {
    // Traced: 4294968 clamps to REMOTETIMEOUT's upper bound 1000000, -5 to 0, and the huge numbers
    // to 1000000 and LONG_MIN. 40000 and -40000 clamp to 32767 and -32768. "12x" and "0x10" are no
    // decimal numbers, so they are reported and their variables keep their defaults, 300 and 10.
    // "+15", -7 and an in-range value pass without a report.
    const struct {
        const char* line;
        std::string value;  // the variable as read back
        bool reported;
    } cases[] = {
        {"REMOTETIMEOUT=4294968", "REMOTETIMEOUT 1000000", true},
        {"RESRVTIMEOUT=-5", "RESRVTIMEOUT 0", true},
        {"FLAGTIMEOUT=99999999999999999999999", "FLAGTIMEOUT 1000000", true},  // beyond 64 bits
        {"LOGULIM=-99999999999999999999999", "LOGULIM " + std::to_string(LONG_MIN), true},
        {"MXRTSPRI=40000", "MXRTSPRI 32767", true},
        {"FSTSPRI=-40000", "FSTSPRI -32768", true},
        {"INITTIMEOUT=12x", "INITTIMEOUT 300", true},  // the default stays
        {"WAITLOCALMXR=0x10", "WAITLOCALMXR 10", true},
        {"EVENTIGNPERIOD=+15", "EVENTIGNPERIOD 15", false},
        {"QDBTSPRI=-7", "QDBTSPRI -7", false},
        {"WAITFORMXR 1000000", "WAITFORMXR 1000000", false},
    };
    std::string file;
    // Every case goes into one file, because each tunable name may appear once and WriteFile
    // replaces the whole file.
    for (const auto& c : cases) file += std::string(c.line) + "\n";
    WriteFile(file);
    ChildResult r = RunChild([] {
        set_errinfo("tun", "qdb", 0, nullptr);
        cfgstore::ReadTunables();
        cfgtest::Note("REMOTETIMEOUT " + std::to_string(pQdb_remotetime) + "\nRESRVTIMEOUT " +
                      std::to_string(pQdb_resrvtimeout) + "\nFLAGTIMEOUT " + std::to_string(pQdb_flagtimeout) +
                      "\nLOGULIM " + std::to_string(pQdb_logulim) + "\nMXRTSPRI " + std::to_string(pQdb_mxrtspri) +
                      "\nFSTSPRI " + std::to_string(pQdb_fstspri) + "\nINITTIMEOUT " + std::to_string(pQdb_inittimeout) +
                      "\nWAITLOCALMXR " + std::to_string(pQdb_waitlocalmxr) + "\nEVENTIGNPERIOD " +
                      std::to_string(pQdb_event_ign_period) + "\nQDBTSPRI " + std::to_string(pQdb_qdbtspri) +
                      "\nWAITFORMXR " + std::to_string(pQdb_waitformxr) + "\n");
        return 0;
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int reports = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The trailing "\n" makes the match cover the whole value, so "MXRTSPRI 3276" could not
        // pass for "MXRTSPRI 32767".
        EXPECT_NE(r.note.find(c.value + "\n"), std::string::npos) << r.note;
        // The report names the tunable and the text it found.
        std::string line = c.line;
        // The line is cut at the first '=' or blank. "WAITFORMXR 1000000" gives "\"1000000\" of
        // \"WAITFORMXR\"", which must be absent, while "INITTIMEOUT=12x" gives "\"12x\" of
        // \"INITTIMEOUT\"", which must be present.
        const std::size_t cut = line.find_first_of("= ");
        const std::string named = "\"" + line.substr(cut + 1) + "\" of \"" + line.substr(0, cut) + "\"";
        EXPECT_EQ(r.err.find(named) != std::string::npos, c.reported) << r.err;
        reports += c.reported ? 1 : 0;
    }
    // The total number of reports must equal the cases marked reported, so no line draws more than
    // one.
    EXPECT_EQ(Count(r.err, "*ERROR* (No. 329)"), reports) << r.err;
}

// A reply deadline always holds (REMOTETIMEOUT is at least 1 s), and the
// segment's size has the one range the segment itself can take.
TEST_F(Tunables, TheReplyWaitAndTheSegmentSizeKeepTheirLowerBounds) {
    // REMOTETIMEOUT 0 and -3 both become 1. SHMMAXSIZ 100 rises to 8252 and 4294967295 falls to
    // 2147483647. The third case sits on both lower bounds exactly and must draw no report.
    const struct {
        const char* file;
        const char* note;  // INITTIMEOUT REMOTETIMEOUT EVENTIGNPERIOD FLAGTIMEOUT SHMMAXSIZ
        const char* report;
    } cases[] = {
        {"REMOTETIMEOUT=0\nSHMMAXSIZ=100\n", "300 1 600 900 8252", "\"100\" of \"SHMMAXSIZ\""},
        {"REMOTETIMEOUT=-3\nSHMMAXSIZ=4294967295\n", "300 1 600 900 2147483647", "\"4294967295\" of \"SHMMAXSIZ\""},
        {"REMOTETIMEOUT=1\nSHMMAXSIZ=8252\n", "300 1 600 900 8252", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile(c.file);
        ChildResult r = Read();
        EXPECT_EQ(r.note, c.note);
        if (c.report != nullptr) {
            EXPECT_NE(r.err.find(c.report), std::string::npos) << r.err;
            // The REMOTETIMEOUT report is checked by its suffix only, since the value it quotes
            // differs from case to case.
            EXPECT_NE(r.err.find("\" of \"REMOTETIMEOUT\" in file"), std::string::npos) << r.err;
        } else {
            EXPECT_TRUE(r.err.empty()) << r.err;
        }
    }
}

// The reply wait of a remote request: REMOTETIMEOUT's seconds in 64 bits,
// clamped to what the wait holds.
TEST(ReplyWait, SecondsBecomeMillisecondsWithoutWrapping) {
    const struct {
        long long seconds;
        unsigned ms;
    } cases[] = {
        {180, 180000u}, {1, 1000u}, {0, 0u}, {-1, 0u}, {4294967, 4294967000u},
        {4294968, UINT_MAX},  // 32 bits made this 0.7 s
        {LLONG_MAX, UINT_MAX},
    };
    // The result is seconds times 1000, held between 0 and UINT_MAX (4294967295). 4294967 s gives
    // 4294967000, which fits. 4294968 s gives 4294968000, which is beyond and so becomes UINT_MAX.
    // Negative input gives 0.
    for (const auto& c : cases) EXPECT_EQ(ReplyDeadline::MsOfSeconds(c.seconds), c.ms) << c.seconds;
}

// The READTUNABLES marker makes the read print every tunable to standard error as "*DEBUG*
// Qdb_name=value". waitformxr shows the file's 33, and remotetime and event_ign_period show the
// with-file defaults 180 and 600.
TEST_F(Tunables, MarkerFilePrintsEveryValueInOrder) {
    WriteFile("WAITFORMXR=33\n");
    std::filesystem::create_directories(sys_.Path() + "/tmp");
    std::ofstream(sys_.Path() + "/tmp/READTUNABLES") << "";
    ChildResult r = Read();
    const char* names[] = {"resrvtimeout=600", "resrvaudtimeout=1800", "resrvrectimeout=60", "event_ign_period=600",
                           "flagtimeout=900", "ovrhead=10", "inittimeout=300", "waitformxr=33", "waitlocalmxr=10",
                           "remotetime=180", "mxrprioclass=RT", "qdbprioclass=RT", "othprioclass=RT",
                           "fsprioclass=RT", "rsprioclass=TS", "fstspri=-30007", "mxrtspri=-30007",
                           "qdbtspri=-30007", "othtspri=-30007", "mxrrtpri=-30007", "qdbrtpri=-30007",
                           "othrtpri=-30007", "shmmaxsiz=1000000", "mxrrttqsecs=1", "qdbrttqsecs=1",
                           "othrttqsecs=1", "mxrrttqnsecs=0", "qdbrttqnsecs=0", "othrttqnsecs=0", "logulim=0"};
    // Each name is searched from the previous match, so the order is checked. The count of 30 then
    // shows that no other value is printed.
    std::size_t at = 0;
    for (const char* n : names) {
        std::size_t pos = r.err.find(std::string("*DEBUG* Qdb_") + n + "\n", at);
        ASSERT_NE(pos, std::string::npos) << n << "\n" << r.err;
        at = pos;
    }
    EXPECT_EQ(Count(r.err, "*DEBUG* Qdb_"), 30);
}
