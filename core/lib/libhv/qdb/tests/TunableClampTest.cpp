// Numbers from the tunables file are whole decimal numbers clamped to their
// tunable's range (a report says so); text that is no number is reported
// and changes nothing. The reply wait of a remote request is computed from
// REMOTETIMEOUT in 64 bits and clamped, never wrapped.
#include "QdbDaemonFixture.h"
#include "ReplyDeadline.h"
#include "qdbpaths.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

struct TunableCase {
    const char* line;
    const char* expected;  // the variable as read back
    bool reported;
};

// Each name once: one file read once holds every case.
const TunableCase kCases[] = {
    {"REMOTETIMEOUT=4294968", "REMOTETIMEOUT 1000000", true},
    {"RESRVTIMEOUT=-5", "RESRVTIMEOUT 0", true},
    {"FLAGTIMEOUT=99999999999999999999999", "FLAGTIMEOUT 1000000", true},
    {"MXRTSPRI=40000", "MXRTSPRI 32767", true},
    {"FSTSPRI=-40000", "FSTSPRI -32768", true},
    {"QDBRTTQNSECS=2000000000", "QDBRTTQNSECS 999999999", true},
    {"INITTIMEOUT=12x", "INITTIMEOUT 300", true},  // the default stays
    {"LOGULIM= ", "LOGULIM 0", false},             // no value: nothing changes
    {"EVENTIGNPERIOD=+15", "EVENTIGNPERIOD 15", false},
    {"QDBTSPRI=-7", "QDBTSPRI -7", false},
    {"WAITFORMXR 7", "WAITFORMXR 7", false},
};

std::string Values() {
    return "REMOTETIMEOUT " + std::to_string(pQdb_remotetime) + "\nRESRVTIMEOUT " + std::to_string(pQdb_resrvtimeout) +
           "\nFLAGTIMEOUT " + std::to_string(pQdb_flagtimeout) + "\nMXRTSPRI " + std::to_string(pQdb_mxrtspri) +
           "\nFSTSPRI " + std::to_string(pQdb_fstspri) + "\nQDBRTTQNSECS " + std::to_string(pQdb_qdbrttqnsecs) +
           "\nINITTIMEOUT " + std::to_string(pQdb_inittimeout) + "\nLOGULIM " + std::to_string(pQdb_logulim) +
           "\nEVENTIGNPERIOD " + std::to_string(pQdb_event_ign_period) + "\nQDBTSPRI " +
           std::to_string(pQdb_qdbtspri) + "\nWAITFORMXR " + std::to_string(pQdb_waitformxr) + "\n";
}

using TunableClampTest = qdbfixture::QdbDaemonTest;

TEST_F(TunableClampTest, NumbersAreClampedToTheirRangeAndTextIsRefused) {
    std::string file;
    for (const TunableCase& c : kCases) file += std::string(c.line) + "\n";
    Tunables(file);
    const cfgtest::ChildResult r = cfgtest::RunChild([] {
        cfgstore::ReadTunables();
        cfgtest::Note(Values());
        return 0;
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const TunableCase& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_NE(r.note.find(std::string(c.expected) + "\n"), std::string::npos) << r.note;
        // The report names the tunable and the text it found.
        const std::string name(c.line, std::string(c.line).find_first_of("= "));
        EXPECT_EQ(r.err.find("of \"" + name + "\"") != std::string::npos, c.reported) << r.err;
    }
}

TEST(ReplyDeadlineMs, SecondsBecomeMillisecondsWithoutWrapping) {
    const struct {
        long long seconds;
        unsigned ms;
    } cases[] = {
        {180, 180000u},          {1, 1000u}, {0, 0u}, {-1, 0u}, {4294967, 4294967000u},
        {4294968, UINT_MAX},  // 32-bit arithmetic made this 0.7 s
        {LLONG_MAX, UINT_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplyDeadline::MsOfSeconds(c.seconds), c.ms) << c.seconds;
}

}  // namespace
