// hvconfig: the configuration tool, a minimal command line over the
// database's C interface: "hvconfig [-d SYSTEM] TABLE VERB WORDS". Each
// table brings its own list of subcommands (ConfigCommand.h).
#include "ConfigCommand.h"

#include "QdbStartup.h"
#include "RunningAction.h"
#include "StopSignalThread.h"
#include "qdberr.h"
#include "qdbpaths.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The usage gives the bound of a stop in a script.
static_assert(cfgstore::kActionTermMs == 10000 && cfgstore::kActionKillMs == 5000);

// Concatenates each table's list in this fixed order, which is also the order the usage prints
// them and the order in which main's lookup scans them.
std::vector<ConfigCommand> AllCommands() {
    std::vector<ConfigCommand> all;
    for (auto list : {SystemCommands, PathCommands, FlagCommands, ApplicationCommands, TypeCommands, InstanceCommands,
                      DependencyCommands, EquivalencyCommands}) {
        std::vector<ConfigCommand> some = list();
        all.insert(all.end(), some.begin(), some.end());
    }
    return all;
}

void PrintUsage(std::FILE* out) {
    std::fputs(
        "usage: hvconfig [-d SYSTEM] TABLE VERB [WORDS]\n"
        "\n"
        "The configuration tool (a minimal implementation): changes and reads the\n"
        "configuration database through its C interface. The database daemon must\n"
        "run (the tool waits for it as every client of the database does). Each\n"
        "change of the local database is written to its table file at once.\n"
        "  -d SYSTEM   the system whose database a change goes to (sent there as a\n"
        "              remote request), whose database a question reads (the\n"
        "              cached copy of another system), or where an instance's\n"
        "              restore or remove runs (by its database daemon); default:\n"
        "              this system\n"
        "\n",
        out);
    // Each command takes two lines: table, verb and synopsis, then its help after 18 blanks (two
    // plus a width of 16), the same indent that a multi-line help such as net create's uses for
    // its continuation.
    for (const ConfigCommand& c : AllCommands())
        std::fprintf(out, "  %-4s %-9s %s\n  %16s%s\n", c.table, c.verb, c.synopsis, "", c.help);
    std::fputs(
        "\n"
        "A stop (SIGTERM, SIGHUP, SIGINT) during an instance's restore or remove\n"
        "script stops the script's process group (SIGTERM, SIGKILL after 10 s,\n"
        "given 5 s more), sets that instance OSF, clears the tool's reservations\n"
        "and ends the tool.\n"
        "\n"
        "Environment: HV_SYSTEM_DIR, TEST_ROOT, TEST_UNAME and MXRHOSTNAME as for\n"
        "every client of the database.\n"
        "\n"
        "Exit status: 0 done (yes); 1 no (flag test); 2 the database refused (its\n"
        "error on standard error); 64 bad command line.\n",
        out);
}

// Prints the reason, then the full usage, both on standard error, and yields the bad-command-line
// status for main to return.
int Usage(const std::string& why) {
    std::fprintf(stderr, "hvconfig: %s\n\n", why.c_str());
    PrintUsage(stderr);
    return kConfigUsage;
}

}  // namespace

int main(int argc, char** argv) {
    ConfigArgs args;
    int i = 1;
    // Options end at the first word not starting with '-'; an empty argument has '\0' there and
    // also ends them. A trailing "-d" with no name fails the i + 1 < argc test and is reported as
    // an unknown option.
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            PrintUsage(stdout);
            return kConfigDone;
        }
        if (std::strcmp(argv[i], "-d") == 0 && i + 1 < argc) {
            args.system = argv[++i];
            if (args.system.empty()) return Usage("-d wants a system name");
            continue;
        }
        return Usage("unknown option \"" + std::string(argv[i]) + "\"");
    }
    if (argc - i < 2) return Usage("a table and a verb are needed");
    const std::string table = argv[i], verb = argv[i + 1];
    for (i += 2; i < argc; ++i) args.words.emplace_back(argv[i]);

    const ConfigCommand* command = nullptr;
    bool tableKnown = false;
    // The vector must outlive command, which points into it; both live until main returns.
    const std::vector<ConfigCommand> all = AllCommands();
    // Scans every entry, not stopping at a match, so that a known table with an unknown verb is
    // told apart from an unknown table. If a pair appeared twice, the last entry would win.
    for (const ConfigCommand& c : all) {
        if (table != c.table) continue;
        tableKnown = true;
        if (verb == c.verb) command = &c;
    }
    if (!tableKnown) return Usage("unknown table \"" + table + "\"");
    if (command == nullptr) return Usage("unknown verb \"" + verb + "\" for " + table);
    // Bounds come from the entry, e.g. net create takes 5 to 7 words and net sync none.
    if (args.words.size() < command->minWords || args.words.size() > command->maxWords)
        return Usage("wrong number of words for " + table + " " + verb);
    // Only the first word, the name most commands act on, is checked for emptiness.
    if (!args.words.empty() && args.words[0].empty()) return Usage("a name must not be empty");

    // Runs give this text, e.g. "net create", to ConfigChanged and ConfigList.
    args.command = table + " " + verb;
    // A stop signal never ends the tool inside a change (a remote request's
    // wait runs on a second thread).
    if (const int rc = cfgstore::StopSignalThread::Start("hvconfig", cfgstore::StopSignalThread::kEndBySignal); rc != 0) {
        std::fprintf(stderr, "hvconfig: cannot take the stop signals: %s\n", std::strerror(rc));
        return kConfigRefused;
    }
    // The program name and error identity are set before qdbpinit, and qdbcleanup runs whatever
    // the command returned, so the command's own status becomes the exit status.
    pQdb_arg0 = argv[0];
    set_errinfo("hvconfig", "HVCONFIG", 0, nullptr);
    qdbpinit();
    const int rc = command->run(args);
    qdbcleanup();
    return rc;
}
