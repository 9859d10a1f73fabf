// A path's FAILED and RESTORED lines on a clock the test moves: each change
// is said once, by a line of its own or in the count of the path's next line,
// and a flush writes a path only when changes were held back since its last
// line.
#include <gtest/gtest.h>

#include "PathChangeLines.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

// A step: 'F' the path failed, 'R' it was restored, 'f' and 'r' a notice
// that found the path failed or restored already, 'T' the rate bound's
// interval passes, 'X' a flush.
struct LinesCase {
    const char* what;
    const char* steps;
    std::vector<std::string> lines;  // what each line says after "SYSB by TCPIP:1500 "
};

struct PathLines : ::testing::TestWithParam<LinesCase> {};

constexpr std::chrono::milliseconds kInterval{1000};

}  // namespace

TEST_P(PathLines, EachChangeIsSaidOnceByALineOrByTheNextLinesCount) {
    std::vector<std::string> written;
    PathChangeLines lines(
        [&written](std::uint32_t msgnum, std::string_view text) {
            const std::string prefix = "Holdervane: communication to SYSB by TCPIP:1500 ";
            ASSERT_EQ(text.substr(0, prefix.size()), prefix);
            const std::string rest(text.substr(prefix.size()));
            EXPECT_EQ(msgnum, rest.rfind("RESTORED", 0) == 0 ? 959u : 960u) << rest;
            written.push_back(rest);
        },
        kInterval);
    auto now = portlib::platform::EventLogLimiter::Clock::now();
    lines.Limiter().SetClockForTest([&now] { return now; });
    for (const char* step = GetParam().steps; *step != '\0'; ++step) {
        switch (*step) {
        case 'F': lines.Report(false, "SYSB", "TCPIP:1500"); break;
        case 'R': lines.Report(true, "SYSB", "TCPIP:1500"); break;
        case 'f': lines.ReportUnchanged(false, "SYSB", "TCPIP:1500"); break;
        case 'r': lines.ReportUnchanged(true, "SYSB", "TCPIP:1500"); break;
        case 'T': now += 2 * kInterval; break;
        case 'X': lines.Flush(); break;
        default: FAIL() << "step " << *step;
        }
    }
    EXPECT_EQ(written, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathLines,
    ::testing::Values(
        LinesCase{"nothing held back, nothing flushed", "FXRX", {"FAILED", "RESTORED"}},
        // A RESTORED and a FAILED held back, then a RESTORED after the
        // interval: it says both; the FAILED after it is written as it
        // stands, and the flush has nothing more to say.
        LinesCase{"a count goes with the next line", "FRFRFTRFX",
                  {"FAILED", "RESTORED", "FAILED", "RESTORED (2 more since the last report)", "FAILED"}},
        // The FAILED written after the interval says the RESTORED held
        // back before it.
        LinesCase{"a count of the other kind goes with the next line", "FRFRTFX",
                  {"FAILED", "RESTORED", "FAILED", "FAILED (1 more since the last report)"}},
        LinesCase{"the last change held back is written by the flush, once", "FRFRXX",
                  {"FAILED", "RESTORED", "FAILED", "RESTORED"}},
        LinesCase{"the flush counts the changes before the last", "FRFRFRXX",
                  {"FAILED", "RESTORED", "FAILED", "RESTORED (2 more since the last report)"}},
        // Back to the state of the last line: the line says the last change
        // and counts the one before it.
        LinesCase{"changes back to the last line's state are written by the flush", "FRFRFXX",
                  {"FAILED", "RESTORED", "FAILED", "FAILED (1 more since the last report)"}},
        // A process's first notice of a path states it, though it changed
        // nothing (the process before may have died owing the line); later
        // ones that change nothing are not lines, and the first line's
        // interval holds back the next of its kind.
        LinesCase{"an unchanged path is stated once", "rrXr", {"RESTORED"}},
        LinesCase{"an unchanged failed path is stated once", "ffX", {"FAILED"}},
        LinesCase{"an unchanged notice after a line writes nothing", "FRrfX", {"FAILED", "RESTORED"}},
        LinesCase{"the stated path's next change of its kind is held back", "rFRX",
                  {"RESTORED", "FAILED", "RESTORED"}}),
    [](const ::testing::TestParamInfo<LinesCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });
