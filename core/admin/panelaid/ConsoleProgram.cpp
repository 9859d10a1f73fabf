#include "ConsoleProgram.h"

#include "HelpOption.h"
#include "StopSignalThread.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace panelaid {

namespace {

// Qt takes its options with one dash or two.
bool IsQtOption(std::string_view arg, std::string_view name) {
    if (arg.starts_with("--")) arg.remove_prefix(1);
    return arg.size() == name.size() + 1 && arg[0] == '-' && arg.substr(1) == name;
}

// The value of a Qt option given as "-name value"; null without one.
const char* QtOptionValue(int argc, char** argv, std::string_view name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (IsQtOption(argv[i], name)) return argv[i + 1];
    return nullptr;
}

bool Set(const char* value) { return value != nullptr && *value != '\0'; }

// The program's name for the fatal-message handler, which takes no context.
const char* g_fatalName = "console";
QtMessageHandler g_previousHandler = nullptr;

// What Qt said while the application was being made, passed on once it
// stands: a display that cannot be opened is told in the console's own
// line alone, without the platform's warnings that lead to it.
struct HeldMessage {
    QtMsgType type;
    QString message;
};
std::vector<HeldMessage>* g_held = nullptr;
constexpr std::size_t kHeldAtMost = 64;

void PassOn(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_previousHandler != nullptr)
        g_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Qt ends the process with a fatal message when no platform can start (a
// display that cannot be opened): said in one line, with a plain exit.
void StartMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (g_held != nullptr && g_held->size() < kHeldAtMost)
            g_held->push_back({type, message});
        else
            PassOn(type, context, message);
        return;
    }
    // Qt's own text advises a reinstall; what failed is the display.
    (void)message;
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "%s: cannot open a display to show the console on (DISPLAY=%s)\n", g_fatalName,
                 display != nullptr ? display : "unset");
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

std::string ConsoleUsage(const ConsoleProgram& program) {
    const std::string name = program.name;
    return "usage: " + name + " [Qt options]\n" + program.title + ": " + program.about +
           "\n"
           "\n"
           "  -h, --help  show this text and exit\n"
           "\n"
           "Qt's own options (-display, -platform, -geometry, -style and others) are taken as\n"
           "Qt documents them. The console needs a display: DISPLAY (X11) or WAYLAND_DISPLAY,\n"
           "or QT_QPA_PLATFORM naming a platform without one (offscreen).\n";
}

std::string NoDisplayReason(const char* platform, const char* display, const char* wayland, bool displayArgument) {
    const bool x = displayArgument || Set(display);
    if (!Set(platform)) {
        // Qt's own choice: Wayland where a compositor is named, else X.
        return x || Set(wayland) ? std::string() : "neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    // A list of platforms tried in turn, each perhaps with options after ':'.
    // Only X is judged here: Wayland finds its compositor's default socket,
    // and the other platforms (offscreen, vnc, eglfs) need no display.
    std::string_view list = platform;
    bool xcbOnly = true;
    while (!list.empty()) {
        const std::size_t end = list.find(';');
        std::string_view entry = list.substr(0, end);
        entry = entry.substr(0, entry.find(':'));
        if (entry != "xcb") xcbOnly = false;
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    }
    return xcbOnly && !x ? "DISPLAY is not set" : std::string();
}

int RunConsole(const ConsoleProgram& program, int argc, char** argv, const std::function<int(QApplication&)>& run) {
    const std::string usage = ConsoleUsage(program);
    // Help alone, before Qt would need a display.
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || portlib::AsksForHelp(argc, argv)))
        return portlib::NoArgumentsOrUsage(argc, argv, program.name, usage.c_str());
    const char* platform = QtOptionValue(argc, argv, "platform");
    const std::string noDisplay = NoDisplayReason(platform != nullptr ? platform : std::getenv("QT_QPA_PLATFORM"),
                                                  std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                                                  QtOptionValue(argc, argv, "display") != nullptr);
    if (!noDisplay.empty()) {
        std::fprintf(stderr, "%s: no display to show the console on: %s\n", program.name, noDisplay.c_str());
        return 1;
    }
    // Before Qt starts its threads, so that every thread inherits the mask.
    if (program.stopThread) {
        if (const int error = cfgstore::StopSignalThread::Start(program.name, cfgstore::StopSignalThread::kEndBySignal);
            error != 0) {
            std::fprintf(stderr, "%s: the stop signals cannot be taken on a thread of their own: %s\n", program.name,
                         std::strerror(error));
            return 1;
        }
    }
    QCoreApplication::setApplicationName(QString::fromUtf8(program.title));
    g_fatalName = program.name;
    std::vector<HeldMessage> held;
    g_held = &held;
    g_previousHandler = qInstallMessageHandler(StartMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    g_held = nullptr;
    for (const HeldMessage& m : held) PassOn(m.type, QMessageLogContext(), m.message);
    // What is left once Qt took its options.
    if (const int rc = portlib::NoArgumentsOrUsage(argc, argv, program.name, usage.c_str()); rc >= 0) return rc;
    return run(app);
}

}  // namespace panelaid
