/*
 * Checks a limiter that writes the first report of a key, then one line per interval with a count
 * of the reports held back, and a closing line when the key's episode ends. The fixture's limiter
 * writes into a vector on a clock moved by hand; the last test uses the real event log file.
 */
#include "platform/EventLogLimiter.h"
#include "TempSystemDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace portlib::platform;
using namespace std::chrono_literals;

namespace {

// A limiter writing into lines_, on a clock the test moves.
class LimiterFixture : public ::testing::Test {
protected:
    LimiterFixture()
        : limiter_([this](EventType, std::uint16_t, std::uint32_t, std::string_view t) { lines_.emplace_back(t); },
                   std::chrono::minutes(5)) {
        limiter_.SetClockForTest([this] { return now_; });
    }
    void Report(const char* key, const char* text) {
        limiter_.Report(key, EventType::Warning, 0, 1, text);
    }
    // Declared before limiter_, so both exist before its constructor stores the lambdas that use
    // them, and both outlive it when the fixture is destroyed.
    std::vector<std::string> lines_;
    EventLogLimiter::Clock::time_point now_{};
    EventLogLimiter limiter_;
};

}  // namespace

TEST_F(LimiterFixture, ARecurringCauseCostsOneLinePerIntervalAndOneWhenItEnds) {
    // A peer refused every 30 s for an hour: the first line, then one line per
    // five minutes with its count, then one when it is back.
    for (int i = 0; i < 120; ++i) {
        Report("refused SYSB", "connect to SYSB refused");
        now_ += 30s;
    }
    limiter_.Ended("refused SYSB", EventType::Information, 0, 2, "connect to SYSB works again");
    // Worked out: reports come at 0 s, 30 s, ... 3570 s. A line goes out at 0 s and at each 300 s
    // mark through 3300 s (11 more), each after 9 held back, and the 9 after 3300 s ride on the
    // end line.
    ASSERT_EQ(lines_.size(), 1u + 11u + 1u);
    EXPECT_EQ(lines_.front(), "connect to SYSB refused");
    EXPECT_EQ(lines_[1], "connect to SYSB refused (9 more since the last report)");
    EXPECT_EQ(lines_.back(), "connect to SYSB works again (9 more since the last report)");
    // Nothing open any more: the next occurrence is reported at once.
    Report("refused SYSB", "connect to SYSB refused");
    EXPECT_EQ(lines_.back(), "connect to SYSB refused");
}

TEST_F(LimiterFixture, KeysAreCountedApartAndAnEndWithoutAnEpisodeSaysNothing) {
    Report("a", "A");
    Report("b", "B");
    Report("a", "A");
    EXPECT_EQ(lines_, (std::vector<std::string>{"A", "B"}));
    // No report of c was ever made, so there is nothing open to end and nothing is written.
    EXPECT_FALSE(limiter_.Ended("c", EventType::Information, 0, 2, "C back"));
    EXPECT_TRUE(limiter_.Ended("b", EventType::Information, 0, 2, "B back"));
    EXPECT_EQ(lines_.back(), "B back");
    EXPECT_TRUE(limiter_.Open("a"));
    EXPECT_FALSE(limiter_.Open("b"));
}

TEST_F(LimiterFixture, TheTableOfKeysIsBounded) {
    for (std::size_t i = 0; i < EventLogLimiter::kMaxKeys + 50; ++i) {
        Report(("k" + std::to_string(i)).c_str(), "x");
        now_ += 1ms;
    }
    EXPECT_FALSE(limiter_.Open("k0"));
    EXPECT_TRUE(limiter_.Open("k" + std::to_string(EventLogLimiter::kMaxKeys + 49)));
}

using EventLogLimiterFileTest = hvtest::SystemDirTest;

TEST_F(EventLogLimiterFileTest, WritesToTheEventLogUnderItsSource) {
    EventLogLimiter limiter("Holdervane");
    for (int i = 0; i < 1000; ++i) limiter.Report("flood", EventType::Error, 0, 5, "flooding");
    std::ifstream in(sys_.Path() + "/log/eventlog");
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) EXPECT_NE(line.find("\tHoldervane\terror\t"), std::string::npos);
    // A thousand reports made at real speed fall in one interval, so only the first is written.
    EXPECT_EQ(lines, 1);
}
