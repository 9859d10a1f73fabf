// The start every console program shares, around its window: --help
// answered with the usage and nothing else; a missing display told on
// standard error with a non-zero exit, where Qt would abort; the stop
// signals taken by a thread of their own before any other thread exists
// (for the programs that change the database); the application named after
// the console's title (the caption of boxes that name the program); and an
// argument that neither Qt nor the program takes refused.
#pragma once

#include <functional>
#include <string>

class QApplication;

namespace panelaid {

struct ConsoleProgram {
    const char* name;   // "hierman": the program's name on its messages
    const char* title;  // "Holdervane: Hierarchy Administration"
    const char* about;  // what the program is, a line or two for the usage
    // The program changes the database: a stop signal ends it only between
    // the changes.
    bool stopThread = true;
};

// The usage text --help prints.
std::string ConsoleUsage(const ConsoleProgram& program);

// Why there is no display to show a window on ("" when there may be one),
// from the platform Qt is asked for (QT_QPA_PLATFORM, or a -platform
// argument), DISPLAY, WAYLAND_DISPLAY and whether a -display argument names
// one. Null stands for unset.
std::string NoDisplayReason(const char* platform, const char* display, const char* wayland, bool displayArgument);

// main's whole work: the checks above, then run with the application made.
// run's result (or the exit code of a check that ended the start) is the
// program's exit code: 0 for --help (or -h) alone, 1 without a display,
// when the stop thread cannot start, or for an argument not understood
// (named on standard error with the usage).
int RunConsole(const ConsoleProgram& program, int argc, char** argv, const std::function<int(QApplication&)>& run);

}  // namespace panelaid
