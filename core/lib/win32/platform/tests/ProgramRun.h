// Running a program from a test: its standard output and standard error kept
// in files of a directory the test owns, its end waited for within a bound
// (a program that goes on, a console that opened its window, is killed and
// reaped), its input /dev/null unless the SpawnSpec redirects it.
#pragma once

#include "platform/BoundedChild.h"
#include "platform/ProgramSpawn.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>

namespace hvtest {

struct ProgramRun {
    portlib::platform::ChildEnd end;
    std::string out, err;

    // Ended by itself within the bound.
    bool InTime() const {
        using portlib::platform::ChildEnd;
        return end.how == ChildEnd::kExited || end.how == ChildEnd::kSignalled;
    }
    // The exit code, 128 + the signal that ended it, -1 when it never ran.
    int Code() const { return end.ShellCode(); }
};

inline std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs spec with its output in <dir>/out and <dir>/err, at most limitMs.
inline ProgramRun RunProgram(portlib::platform::SpawnSpec spec, const std::string& dir, int limitMs = 60000) {
    using portlib::platform::StdRedirect;
    bool input = false;
    for (const StdRedirect& r : spec.redirects) input = input || r.target == 0;
    if (!input) spec.redirects.push_back(StdRedirect::Of(StdRedirect::kNull, 0));
    for (int fd : {1, 2}) {
        StdRedirect r = StdRedirect::Of(StdRedirect::kOpen, fd);
        r.path = dir + (fd == 1 ? "/out" : "/err");
        r.flags = O_WRONLY | O_CREAT | O_TRUNC;
        spec.redirects.push_back(r);
    }
    ProgramRun run;
    run.end = portlib::platform::RunWithin(spec, limitMs);
    run.out = ReadWholeFile(dir + "/out");
    run.err = ReadWholeFile(dir + "/err");
    return run;
}

}  // namespace hvtest
