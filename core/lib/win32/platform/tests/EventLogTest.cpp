/*
 * Checks the event log file that reports are appended to under a temporary system directory. Each
 * report becomes one tab-separated line, and lines from many processes stay whole. Writes still go
 * through when every descriptor is taken, and a count of lost reports is carried into the next
 * line written.
 */
#include "platform/EventLog.h"
#include "TempSystemDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/resource.h>
#include <unistd.h>
#include <string>
#include <vector>

using namespace portlib::platform;

namespace {

std::vector<std::string> LogLines(const std::string& sys) {
    std::ifstream in(sys + "/log/eventlog");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

using EventLogTest = hvtest::SystemDirTest;

TEST_F(EventLogTest, AppendsOneFlatLinePerReport) {
    ASSERT_EQ(ReportEventLog("Holdervane", EventType::Warning, 3, 0x80030002u, "two\tparts\nand a line"), 0);
    ASSERT_EQ(ReportEventLog("Src\tX", EventType::Information, 0, 0x40020001u, ""), 0);
    auto lines = LogLines(sys_.Path());
    ASSERT_EQ(lines.size(), 2u);
    // Tabs and newlines in the text, and a tab in the source, become spaces, so each report stays
    // one line of tab-separated fields. An empty text leaves the line ending in a tab.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\tHoldervane\twarning\t3\t0x80030002\ttwo parts and a line)")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(.*\tSrc X\tinformation\t0\t0x40020001\t)"))) << lines[1];
}

TEST_F(EventLogTest, LinesOfManyProcessesStayWhole) {
    constexpr int kProcs = 6, kEach = 50;
    const std::string text(3000, 'z');
    int ok = hvtest::RunTogether(kProcs, [&](int i) {
        for (int n = 0; n < kEach; ++n)
            if (ReportEventLog("P" + std::to_string(i), EventType::Error, 1, 0xC0010003u, text) != 0) return 1;
        return 0;
    });
    ASSERT_EQ(ok, kProcs);
    auto lines = LogLines(sys_.Path());
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kProcs * kEach));
    // Six processes of 50 reports each, with 3000 bytes of text apiece: every line must end with
    // the whole text, so none was cut or mixed with another.
    for (const auto& line : lines) ASSERT_EQ(line.substr(line.size() - text.size()), text);
}

// Every descriptor of the process in use (a real limit): each report still
// reaches the file, by the descriptor held in reserve.
TEST_F(EventLogTest, ReportsAtTheDescriptorLimitAreWritten) {
    const int kept = hvtest::RunTogether(1, [](int) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1;
        int highest = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::atoi(e.path().filename().c_str()));
        rlimit low = limit;
        // A soft limit just 16 above the highest open descriptor makes the dup loop fill the table
        // quickly. EMFILE then shows the loop stopped at the limit and not on another error.
        low.rlim_cur = static_cast<rlim_t>(highest) + 16;
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return 2;
        std::vector<int> fillers;
        for (int fd; (fd = ::dup(2)) >= 0;) fillers.push_back(fd);
        if (errno != EMFILE) return 3;
        if (ReportEventLog("Holdervane", EventType::Warning, 0, 0, "at the limit") != 0) return 4;
        if (ReportEventLog("Holdervane", EventType::Warning, 0, 0, "still at the limit") != 0) return 5;
        for (int fd : fillers) ::close(fd);
        return ReportEventLog("Holdervane", EventType::Warning, 0, 0, "after the limit") == 0 ? 0 : 6;
    });
    // Return values 1 to 6 name the step that failed; the count compared here is of runs that
    // returned 0.
    EXPECT_EQ(kept, 1);
    std::string texts;
    for (const auto& line : LogLines(sys_.Path())) texts += line.substr(line.rfind('\t') + 1) + "|";
    EXPECT_EQ(texts, "at the limit|still at the limit|after the limit|");
}

// Reports the file cannot take are counted, and the next one written says
// how many, with the reason.
TEST_F(EventLogTest, TheNextReportWrittenSaysHowManyWereLost) {
    ASSERT_EQ(ReportEventLog("Holdervane", EventType::Warning, 0, 0, "first"), 0);
    const std::string log = sys_.Path() + "/log/eventlog";
    std::filesystem::rename(log, log + ".kept");
    std::filesystem::create_directory(log);
    // A directory where the file should be makes each write fail with EISDIR, and the call returns
    // that error.
    EXPECT_EQ(ReportEventLog("Holdervane", EventType::Warning, 0, 0, "lost"), EISDIR);
    EXPECT_EQ(ReportEventLog("Holdervane", EventType::Warning, 0, 0, "lost too"), EISDIR);
    std::filesystem::remove(log);
    ASSERT_EQ(ReportEventLog("Holdervane", EventType::Warning, 0, 0, "after"), 0);
    ASSERT_EQ(ReportEventLog("Holdervane", EventType::Warning, 0, 0, "and once more"), 0);
    std::string texts;
    for (const auto& line : LogLines(sys_.Path())) texts += line.substr(line.rfind('\t') + 1) + "|";
    // The note of the two lost reports, with the error's text, is a line of its own before after.
    // "and once more" carries no note, so the count starts again. "first" left with the renamed
    // file.
    EXPECT_EQ(texts, "2 earlier report(s) of this process could not be written here: Is a directory|after|and once more|");
}
