// eventvwr: the event viewer stand-in the hardware console starts. It lists
// the event log (newest last) in a table; a second start raises the window
// of the one that runs.
#include "ConsoleProgram.h"
#include "EventLogLines.h"
#include "EventLogTable.h"
#include "QtConsoleInstance.h"
#include "ScreenFit.h"

#include <QApplication>

namespace {

int ShowEventLog(QApplication& app) {
    panelaid::QtConsoleInstance instance;
    if (instance.Claim("EVENTVWR") == panelaid::ConsoleInstance::Claim::OtherRaised) return 0;
    eventvwr::EventLogTable table(eventvwr::ReadEventLog());
    panelaid::FitToScreen(table);
    table.show();
    table.scrollToBottom();
    instance.SetWindow(&table);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    panelaid::ConsoleProgram program{"eventvwr", eventvwr::kEventViewerTitle,
                                     "the event log of this system,\nnewest last, in a table"};
    // It only reads the log: a stop signal may end it at any moment.
    program.stopThread = false;
    return panelaid::RunConsole(program, argc, argv, ShowEventLog);
}
