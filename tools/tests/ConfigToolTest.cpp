// The configuration tool (hvconfig) against a real database daemon and
// manager (qdb and mxrcfgstore on a fresh system directory and root), and the
// registry tool (hvreg): exit codes, the database's refusals, and changes
// that reach the table files at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../core/mxr/tests/ProcessTestSupport.h"
#include "platform/tests/TempSystemDir.h"

using namespace mxrtest;

namespace {

// One finished tool run: the exit status from Wait, and everything the child wrote to its output
// and error files.
struct ToolRun {
    int rc;
    std::string out, err;
};

// Fixture with a fresh temporary system directory and a root below it, but no daemon or manager,
// so its tests run only tools that need none. runs counts tool calls so that every run gets its
// own output files.
struct ToolBase : ::testing::Test {
    hvtest::TempSystemDir sys;
    std::string root = sys.Path() + "/root";
    int runs = 0;

    // Daemon, manager and every tool get this same environment. TEST_UNAME and MXRHOSTNAME hold
    // one value, as mxrcfgstore asks, so the local system is NODEA.
    EnvOverrides Env() const {
        // The administrator's wait for an agent that never comes is cut short.
        return {{"HV_SYSTEM_DIR", sys.Path()}, {"TEST_ROOT", root},
                {"TEST_UNAME", "NODEA"},        {"MXRHOSTNAME", "NODEA"},
                {"HV_TEST_TIME_SCALE", "0.01"}};
    }
    // Runs bin with words as its arguments and waits up to 30 s. Output goes to runN.out and
    // runN.err under the system directory (the third call writes run3.out), so no run reads
    // another's output.
    ToolRun Tool(const char* bin, const std::vector<std::string>& words) {
        std::vector<std::string> argv{bin};
        argv.insert(argv.end(), words.begin(), words.end());
        const std::string base = sys.Path() + "/run" + std::to_string(++runs);
        ChildProcess p(argv, Env(), base + ".out", base + ".err");
        const int rc = p.Wait(30000);
        return {rc, p.Out(), p.Err()};
    }
    ToolRun Config(const std::vector<std::string>& words) { return Tool(HV_HVCONFIG_BIN, words); }
    // Reads a database table file straight from disk under root/config, so a check sees what was
    // written rather than what the daemon answers.
    std::string TableFile(const char* name) { return ReadFile(root + "/config/" + name); }
};

// Adds a database daemon and a manager, both started for each test in SetUp and stopped in
// TearDown, so hvconfig has a database and manager to talk to.
struct ConfigTool : ToolBase {
    std::unique_ptr<ChildProcess> daemon, manager;

    void SetUp() override {
        std::filesystem::create_directories(root + "/etc");
        // Written before either child starts, since both receive this root through TEST_ROOT.
        std::ofstream(root + "/etc/Holdervane") << "INITTIMEOUT=20\n";
        daemon = std::make_unique<ChildProcess>(std::vector<std::string>{HV_QDB_BIN}, Env(), sys.Path() + "/qdb.out",
                                                sys.Path() + "/qdb.err");
        manager = std::make_unique<ChildProcess>(std::vector<std::string>{HV_MXRCFGSTORE_BIN}, Env(),
                                                 sys.Path() + "/mgr.out", sys.Path() + "/mgr.err");
        // Only the daemon's "qdb: serving" line is awaited. If it does not come within 30 s, both
        // children's stderr is shown and the fatal failure keeps the test body from running.
        ASSERT_TRUE(WaitUntil([&] { return daemon->Out().find("qdb: serving") != std::string::npos; }, 30000))
            << daemon->Err() << manager->Err();
    }
    // gtest calls TearDown even after a fatal failure in SetUp, so whichever children exist are
    // stopped in every case.
    void TearDown() override {
        if (daemon) daemon->Stop();
        if (manager) manager->Stop();
    }
};

}  // namespace

// Bad command lines are refused before the database is asked: no daemon runs.
TEST_F(ToolBase, BadCommandLinesAreRefusedWithTheUsage) {
    // Each case is a whole argument list that must end with 64 and the usage on stderr. The empty
    // list checks a call with no words, and {"sys","create",""} checks an empty name.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"sys"},
        {"nosuch", "list"},
        {"sys", "nosuch"},
        {"sys", "create"},
        {"sys", "create", "A", "B"},
        {"sys", "list", "extra"},
        {"sys", "create", ""},
        {"-d"},
        {"-d", "", "sys", "list"},
        {"-x", "sys", "list"},
        {"flag", "test"},
    };
    for (const auto& words : cases) {
        const ToolRun r = Config(words);
        std::string line;
        // Each word is put in brackets so that an empty word shows in a failure message; {"-d",
        // ""} prints [-d][].
        for (const auto& w : words) line += "[" + w + "]";
        EXPECT_EQ(r.rc, 64) << line << r.err;
        EXPECT_NE(r.err.find("usage: hvconfig"), std::string::npos) << line;
    }
    // --help is the exception: it exits 0 and writes the usage, which names the subcommands, to
    // stdout.
    const ToolRun help = Config({"--help"});
    EXPECT_EQ(help.rc, 0);
    EXPECT_NE(help.out.find("sys  create"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("flag test"), std::string::npos) << help.out;
}

// The exit codes follow the rule seen throughout: 0 done, 2 refused by the database, 64 bad words.
TEST_F(ConfigTool, SystemsAreDefinedListedAndRemovedAndEachChangeReachesTheTableFile) {
    // The local system is recorded from the start.
    EXPECT_EQ(Config({"sys", "list"}).out, "NODEA\n");
    // Only the first 8 characters are compared: the local system's line goes on after its name and
    // state A.
    EXPECT_EQ(Config({"sys", "state", "NODEA"}).out.substr(0, 8), "NODEA A ");
    EXPECT_EQ(Config({"sys", "create", "NODEA"}).rc, 2);
    const ToolRun created = Config({"sys", "create", "NODEB"});
    ASSERT_EQ(created.rc, 0) << created.err;
    // Written at once: the change outlives the segment.
    EXPECT_NE(TableFile("systems").find("NODEB\x01"), std::string::npos) << TableFile("systems");
    EXPECT_EQ(Config({"sys", "list"}).out, "NODEA\nNODEB\n");
    // A new system starts in state U with an empty note, hence the space before the newline.
    EXPECT_EQ(Config({"sys", "state", "NODEB"}).out, "NODEB U \n");

    const ToolRun again = Config({"sys", "create", "NODEB"});
    EXPECT_EQ(again.rc, 2);
    EXPECT_NE(again.err.find("already in use"), std::string::npos) << again.err;

    EXPECT_EQ(Config({"sys", "set-state", "NODEB", "D", "switched off"}).rc, 0);
    EXPECT_EQ(Config({"sys", "state", "NODEB"}).out, "NODEB D switched off\n");
    // Q is no state hvconfig accepts, so hvconfig refuses it itself with 64 before the database is
    // asked.
    EXPECT_EQ(Config({"sys", "set-state", "NODEB", "Q"}).rc, 64);
    const ToolRun localDead = Config({"sys", "set-state", "NODEA", "D"});
    EXPECT_EQ(localDead.rc, 2);
    EXPECT_NE(localDead.err.find("Can't set local system to DEAD"), std::string::npos) << localDead.err;
    const ToolRun unknown = Config({"sys", "state", "NODEC"});
    EXPECT_EQ(unknown.rc, 2);
    EXPECT_NE(unknown.err.find("not defined"), std::string::npos) << unknown.err;

    const ToolRun local = Config({"sys", "remove", "NODEA"});
    EXPECT_EQ(local.rc, 2);
    EXPECT_NE(local.err.find("can't remove entry for local system"), std::string::npos) << local.err;
    EXPECT_EQ(Config({"sys", "remove", "NODEB"}).rc, 0);
    EXPECT_EQ(Config({"sys", "list"}).out, "NODEA\n");
    // The removal reaches the table file on disk as well as the listing.
    EXPECT_EQ(TableFile("systems").find("NODEB"), std::string::npos) << TableFile("systems");
}

// flag test answers through its exit status: 0 when the flag exists, 1 when it does not. Creating
// an existing flag or removing a missing one is a refusal (2).
TEST_F(ConfigTool, FlagsAreCreatedTestedAndRemoved) {
    EXPECT_EQ(Config({"flag", "create", "shutdown_switchover"}).rc, 0);
    EXPECT_EQ(Config({"flag", "test", "shutdown_switchover"}).rc, 0);
    EXPECT_EQ(Config({"flag", "test", "other"}).rc, 1);
    EXPECT_EQ(Config({"flag", "list"}).out, "shutdown_switchover\n");
    EXPECT_NE(TableFile("flg").find("shutdown_switchover"), std::string::npos);
    EXPECT_EQ(Config({"flag", "create", "shutdown_switchover"}).rc, 2);
    EXPECT_EQ(Config({"flag", "remove", "shutdown_switchover"}).rc, 0);
    EXPECT_EQ(Config({"flag", "test", "shutdown_switchover"}).rc, 1);
    EXPECT_EQ(Config({"flag", "remove", "shutdown_switchover"}).rc, 2);
    EXPECT_EQ(Config({"flag", "list"}).out, "");
}

// Creating an application or a type makes its directory under root/subsys at once, and removing a
// type deletes its directory. The name "actions" is refused as an application.
TEST_F(ConfigTool, ApplicationsAndTypesAreDirectoriesMadeAtOnce) {
    EXPECT_EQ(Config({"typ", "list"}).rc, 0) << "no type is an empty list";
    EXPECT_EQ(Config({"app", "list"}).out, "");
    ASSERT_EQ(Config({"app", "create", "web"}).rc, 0);
    EXPECT_TRUE(std::filesystem::is_directory(root + "/subsys/web/resources"));
    const ToolRun reserved = Config({"app", "create", "actions"});
    EXPECT_EQ(reserved.rc, 2) << reserved.err;
    EXPECT_EQ(Config({"app", "create", "web"}).rc, 2);
    ASSERT_EQ(Config({"typ", "create", "web", "ipaddr"}).rc, 0);
    ASSERT_EQ(Config({"typ", "create", "web", "volume"}).rc, 0);
    EXPECT_TRUE(std::filesystem::is_directory(root + "/subsys/web/resources/ipaddr"));
    EXPECT_EQ(Config({"typ", "create", "nosuch", "volume"}).rc, 2);
    EXPECT_EQ(Config({"typ", "list", "web"}).out, "ipaddr\nvolume\n");
    // With no application given, typ list shows every type with its application first, one per
    // line.
    EXPECT_EQ(Config({"typ", "list"}).out, "web ipaddr\nweb volume\n");
    EXPECT_EQ(Config({"app", "list"}).out, "web\n");
    EXPECT_EQ(Config({"typ", "remove", "web", "volume"}).rc, 0);
    EXPECT_FALSE(std::filesystem::exists(root + "/subsys/web/resources/volume"));
    EXPECT_EQ(Config({"typ", "list", "web"}).out, "ipaddr\n");
}

TEST_F(ConfigTool, APathIsStoredAndWrittenEvenWhenNoAgentTakesIt) {
    ASSERT_EQ(Config({"sys", "create", "NODEB"}).rc, 0);
    // Each of these is refused as bad words (64): UDP as the kind, a negative number, a number
    // with trailing letters, and a negative last word for a TTY path.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"net", "create", "NODEB", "TCPIP:1500", "UDP", "2", "5"},
             {"net", "create", "NODEB", "TCPIP:1500", "TLI", "-1", "5"},
             {"net", "create", "NODEB", "TCPIP:1500", "TLI", "2", "5x"},
             {"net", "create", "NODEB", "/dev/ttyS0", "TTY", "2", "5", "-1"}})
        EXPECT_EQ(Config(bad).rc, 64) << bad[4] << bad[5] << bad[6];
    // No socket agent runs: the administrator gives up, the path stays stored.
    const ToolRun stored = Config({"net", "create", "NODEB", "TCPIP:1500", "TLI", "2", "5"});
    // Exit 1 means "stored but not taken", which differs from a database refusal (2).
    EXPECT_EQ(stored.rc, 1) << stored.err;
    EXPECT_NE(stored.err.find("stored, but the administrator did not take the path"), std::string::npos) << stored.err;
    const ToolRun list = Config({"net", "list"});
    // rfind with position 0 checks that the listing starts with this prefix.
    EXPECT_EQ(list.out.rfind("NODEB TCPIP:1500 TLI ", 0), 0u) << list.out;
    EXPECT_NE(TableFile("networks").find("TCPIP:1500"), std::string::npos) << TableFile("networks");
    // A path to a system that was never created is refused by the database.
    EXPECT_EQ(Config({"net", "create", "NODEC", "TCPIP:1500", "TLI", "2", "5"}).rc, 2) << "an unknown system";
    const ToolRun none = Config({"net", "remove", "NODEC"});
    EXPECT_EQ(none.rc, 2);
    EXPECT_NE(none.err.find("no match"), std::string::npos) << none.err;
}

// Heartbeat interval and miss count through hvconfig: 0 (the agent's
// default) and the bounds are stored and listed as given, the rest refused
// with the rule; an FDP path is taken as the table's load takes it.
TEST_F(ConfigTool, HeartbeatZeroIsTheAgentsDefaultAndOutOfRangeIsRefused) {
    ASSERT_EQ(Config({"sys", "create", "NODEB"}).rc, 0);
    std::string expected;
    for (const char* kind : {"I", "M"})
        for (const char* v : {"0", "1", "3600", "3601", "-1"}) {
            // The kind letter and the value make each device name distinct, such as TCPIP:I3600
            // and TCPIP:M3600, so every accepted path is a separate entry on NODEB.
            const std::string device = std::string("TCPIP:") + kind + v;
            const bool interval = kind[0] == 'I';
            // Only the field under test takes v and the other field is 1. For kind M with 0, the
            // last two words are "1" and "0".
            const ToolRun r = Config({"net", "create", "NODEB", device, "TLI", interval ? v : "1", interval ? "1" : v});
            // 0, 1 and 3600 are taken; 3601 and -1 are out of range. So 6 of the 10 calls store a
            // path.
            const bool taken = std::string(v) != "3601" && std::string(v) != "-1";
            // No socket agent runs: a stored path is "stored, not taken" (1).
            EXPECT_EQ(r.rc, taken ? 1 : 64) << device << r.err;
            if (!taken) {
                EXPECT_NE(r.err.find("is not from 0 (the agent's default) to 3600"), std::string::npos) << r.err;
                continue;
            }
            // expected builds, in creation order, the listing line of each stored path with the
            // interval and miss count in place.
            expected += "NODEB " + device + " TLI 0 0 0 DEAD 1 " + (interval ? v : std::string("1")) + " " +
                            (interval ? std::string("1") : v) + " 0 0 0 0 0 0 0 0\n";
        }
    // The whole listing is compared, so refused paths must have left nothing behind.
    EXPECT_EQ(Config({"net", "list"}).out, expected);
    // The FDP path's extra word shows up as the first number after the kind in the listing.
    EXPECT_EQ(Config({"net", "create", "NODEB", "fdp0", "FDP", "2", "5", "14400"}).rc, 1);
    EXPECT_NE(Config({"net", "list"}).out.find("NODEB fdp0 FDP 14400 "), std::string::npos)
        << Config({"net", "list"}).out;
}

// hvreg needs no daemon, so it runs on the plain fixture. A missing value gives 2 and every bad
// command line gives 1.
TEST_F(ToolBase, RegistryValuesAreSetAndReadBack) {
    EXPECT_EQ(Tool(HV_HVREG_BIN, {"set", "General", "RootDir", "/opt/hv"}).rc, 0);
    EXPECT_EQ(Tool(HV_HVREG_BIN, {"get", "General", "RootDir"}).out, "/opt/hv\n");
    EXPECT_EQ(Tool(HV_HVREG_BIN, {"setint", "HVINIT", "Level", "7"}).rc, 0);
    EXPECT_EQ(Tool(HV_HVREG_BIN, {"get", "HVINIT", "Level"}).out, "7\n");
    EXPECT_EQ(Tool(HV_HVREG_BIN, {"get", "HVINIT", "Missing"}).rc, 2);
    EXPECT_EQ(Tool(HV_HVREG_BIN, {"computer-name", "SYSA"}).rc, 0);
    // Wrapping the words in a struct lets each case, even the empty word list, be one braced
    // element.
    struct Bad {
        std::vector<std::string> words;
    };
    // A name that is too long, a name with a space, a non-numeric integer, a set without a value,
    // an unknown subcommand and no words at all must each give 1.
    for (const auto& b : std::vector<Bad>{{{"computer-name", "MUCH-TOO-LONG-A-NAME"}},
                                          {{"computer-name", "a b"}},
                                          {{"setint", "S", "V", "12x"}},
                                          {{"set", "S", "V"}},
                                          {{"nosuch"}},
                                          {{}}})
        EXPECT_EQ(Tool(HV_HVREG_BIN, b.words).rc, 1) << (b.words.empty() ? "" : b.words[0]);
}

// Words the subcommands check themselves (64), and the database's own
// refusals (2), for the instance, equivalency and path subcommands.
TEST_F(ConfigTool, BadWordsOfInstancesEquivalenciesAndPathsAreRefused) {
    ASSERT_EQ(Config({"sys", "create", "NODEB"}).rc, 0);
    const struct {
        std::vector<std::string> words;
        int rc;
    } cases[] = {
        // The database's own rule for a path, applied before anything is sent.
        {{"net", "create", "NODEB", "/dev/ttyS0", "TTY", "2", "5", "115200"}, 64},
        {{"net", "create", "NODEB", "/dev/ttyS0", "TTY", "2", "5", "12345"}, 64},
        {{"net", "create", "NODEB", "TCPIP:1500", "TLI", "2", "3601"}, 64},
        {{"ins", "create", "app1", "typ1", "T", "id-T", "Q"}, 64},
        {{"ins", "create", "nosuch", "typ1", "T", "id-T"}, 2},
        {{"ins", "restore", "nosuch"}, 2},
        {{"-d", "NODEB", "ins", "restore", "T"}, 2},        // NODEB is not alive
        {{"-d", "NODEB", "ins", "remove", "T\x01"}, 64},  // never sent as a shell word
        {{"eqv", "create", "NODEA", "T", "NODEB", "T", "MIRROR"}, 64},
    };
    for (const auto& c : cases) {
        const ToolRun r = Config(c.words);
        std::string line;
        for (const auto& w : c.words) line += "[" + w + "]";
        EXPECT_EQ(r.rc, c.rc) << line << r.err;
    }
    // None of the cases above stored a path, so the list is still empty.
    EXPECT_EQ(Config({"net", "list"}).out, "");

    // A path the administrator never took (no agent) is not deleted: the
    // refusal says why, and the path stays stored.
    ASSERT_EQ(Config({"net", "create", "NODEB", "/dev/ttyS0", "TTY", "2", "5", "38400"}).rc, 1);
    // The remove goes to the administrator, which holds no path because none was taken. The remove
    // is refused (2) and the stored path remains.
    const ToolRun removed = Config({"net", "remove", "NODEB", "/dev/ttyS0"});
    EXPECT_EQ(removed.rc, 2);
    EXPECT_NE(removed.err.find("the administrator holds no comm-path to \"NODEB\" over \"/dev/ttyS0\""),
              std::string::npos)
        << removed.err;
    EXPECT_NE(Config({"net", "list"}).out.find("ttyS0"), std::string::npos);
}

// A hierarchy T on M on L: created with its dependencies, restored leaves
// first by its scripts, its top removed and deleted.
TEST_F(ConfigTool, AHierarchyIsCreatedRestoredRemovedAndDeleted) {
    // The instances below need an application and a type to belong to.
    ASSERT_EQ(Config({"app", "create", "app1"}).rc, 0);
    ASSERT_EQ(Config({"typ", "create", "app1", "typ1"}).rc, 0);
    const std::string journal = sys.Path() + "/journal";
    // The library runs the scripts through <root>/bin/sh.exe.
    std::filesystem::create_directories(root + "/bin");
    // A link to the system shell fills that place, so the scripts below run under /bin/sh.
    std::filesystem::create_symlink("/bin/sh", root + "/bin/sh.exe");
    for (const char* action : {"restore", "remove"}) {
        const std::string path = root + "/subsys/app1/actions/" + std::string(action) + ".ksh";
        std::filesystem::create_directories(root + "/subsys/app1/actions");
        // Each script takes the value after -t and appends the action and that tag to the journal,
        // for example "restore L", so the journal records which instances ran in which order.
        std::ofstream(path) << "#!/bin/sh\nwhile [ $# -gt 0 ]; do [ \"$1\" = -t ] && t=$2; shift; done\n"
                            << "echo \"" << action << " $t\" >> '" << journal << "'\n";
        // owner_all makes the script executable for the test's user.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // Three instances are created, L, M and T, with ids id-L, id-M and id-T.
    for (const char* tag : {"L", "M", "T"}) ASSERT_EQ(Config({"ins", "create", "app1", "typ1", tag, std::string("id-") + tag}).rc, 0);
    ASSERT_EQ(Config({"dep", "create", "T", "M"}).rc, 0);
    ASSERT_EQ(Config({"dep", "create", "M", "L"}).rc, 0);
    // L depending on T would close the loop T to M to L to T, so the database refuses it.
    EXPECT_EQ(Config({"dep", "create", "L", "T"}).rc, 2) << "a cycle";
    // dep list from T walks down the chain and prints one line per dependency.
    EXPECT_EQ(Config({"dep", "list", "T"}).out, "T M\nM L\n");
    // Every new instance starts OSU. The listing goes from the top, T, down to L.
    EXPECT_EQ(Config({"ins", "state", "T"}).out, "T OSU AUTORES_ISP\nM OSU AUTORES_ISP\nL OSU AUTORES_ISP\n");

    const ToolRun restored = Config({"ins", "restore", "T"});
    ASSERT_EQ(restored.rc, 0) << restored.err;
    // Restoring T runs the restore scripts leaves first: L, then M, then T.
    EXPECT_EQ(ReadFile(journal), "restore L\nrestore M\nrestore T\n");
    EXPECT_EQ(Config({"ins", "state", "T"}).out, "T ISP AUTORES_ISP\nM ISP AUTORES_ISP\nL ISP AUTORES_ISP\n");
    // The remove action takes the named instance out of service; what it
    // depends on stays.
    ASSERT_EQ(Config({"ins", "remove", "T"}).rc, 0);
    EXPECT_EQ(ReadFile(journal), "restore L\nrestore M\nrestore T\nremove T\n");
    // ins state with no name lists every instance, and only T has left service.
    EXPECT_EQ(Config({"ins", "state"}).out, "T OSU AUTORES_ISP\nM ISP AUTORES_ISP\nL ISP AUTORES_ISP\n");

    // A delete takes what is out of service and leaves what is in service.
    ASSERT_EQ(Config({"ins", "delete", "T"}).rc, 0);
    EXPECT_EQ(Config({"ins", "state"}).out, "M ISP AUTORES_ISP\nL ISP AUTORES_ISP\n");
    // The deleted instance's id is gone from the type's instances file on disk.
    EXPECT_EQ(ReadFile(root + "/subsys/app1/resources/typ1/instances").find("id-T"), std::string::npos);
}
