// Whether a console has a display to start on, judged before Qt would abort.
#include "ConsoleProgram.h"

#include <gtest/gtest.h>

namespace panelaid {
namespace {

// Each case is the platform, DISPLAY, WAYLAND_DISPLAY and whether a display argument was given,
// with the reason expected; an empty reason lets the console start. Empty strings count as unset.
// A platform of xcb, with or without options after a colon, asks for DISPLAY even when
// WAYLAND_DISPLAY is set, while xcb;wayland, wayland and other platforms are not judged.
TEST(NoDisplayReason, OnlyAMissingXDisplayIsJudged) {
    struct Case {
        const char* platform;
        const char* display;
        const char* wayland;
        bool displayArgument;
        const char* reason;
    } cases[] = {
        {nullptr, nullptr, nullptr, false, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {"", "", "", false, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {nullptr, ":0", nullptr, false, ""},
        {nullptr, nullptr, "wayland-0", false, ""},
        {nullptr, nullptr, nullptr, true, ""},  // -display :1
        {"xcb", nullptr, "wayland-0", false, "DISPLAY is not set"},
        {"xcb:nograb", nullptr, nullptr, false, "DISPLAY is not set"},
        {"xcb", ":1", nullptr, false, ""},
        {"wayland", nullptr, nullptr, false, ""},  // the compositor's default socket
        {"xcb;wayland", nullptr, nullptr, false, ""},
        {"offscreen", nullptr, nullptr, false, ""},
        {"vnc:size=800x600", nullptr, nullptr, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoDisplayReason(c.platform, c.display, c.wayland, c.displayArgument), c.reason)
            << (c.platform ? c.platform : "(unset)") << " DISPLAY " << (c.display ? c.display : "(unset)");
}

TEST(ConsoleUsage, NamesTheProgramItsTitleAndHelp) {
    const std::string usage = ConsoleUsage({"appstat", "Holdervane: Application Status", "the trees", true});
    // rfind from position 0 can only match at the start, so this is a prefix check: the program
    // line, then the title and the help text joined by a colon.
    EXPECT_EQ(usage.rfind("usage: appstat [Qt options]\nHoldervane: Application Status: the trees\n", 0), 0u) << usage;
    EXPECT_NE(usage.find("-h, --help"), std::string::npos);
}

}  // namespace
}  // namespace panelaid
