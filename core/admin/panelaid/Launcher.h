// Starting what a console does not wait for: programs started detached, a
// sibling console brought forward (or started), and help.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace panelaid {

// Why help could not be shown, as the box that tells the user says it.
using HelpFailed = std::function<void(const std::string& why)>;

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts argv[0] detached (new session, /dev/null on 0-2). 0, or the errno.
    virtual int StartDetached(const std::vector<std::string>& argv) = 0;
    // Brings the console `program` ("HIERMAN", "HWMAN", "APPSTAT") of this
    // display forward, or starts <root>/bin/<binary> detached when none runs.
    // 0, or the errno of the start.
    virtual int ShowSibling(const std::string& program, const std::string& binary) = 0;
    // Opens the help file <root>/<file> (an absolute path as it is) at
    // a context; context 0 opens its contents. What keeps it from being
    // shown goes to failed: at once (no file, no viewer), or on the GUI
    // thread once the viewer has ended with a failure.
    virtual void ShowHelp(const std::string& file, int context, HelpFailed failed) = 0;
};

}  // namespace panelaid
