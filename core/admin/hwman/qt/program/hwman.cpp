// hwman: the hardware administration console.
#include "ConsoleProgram.h"
#include "HwmanWindow.h"
#include "PanelaidLibrary.h"

#include <QApplication>

#include <cstdlib>

// Runs the console through panelaid::RunConsole. The callback builds the window from the shared
// library's database, message boxes, launcher and window settings. If Start fails, it returns 0
// without entering the event loop.
int main(int argc, char** argv) {
    const panelaid::ConsoleProgram program{
        "hwman", hwman::kConsoleTitle,
        "the systems of the cluster and the\ncommunication paths between them; paths made, removed and inspected"};
    return panelaid::RunConsole(program, argc, argv, [](QApplication& app) {
        panelaid::PanelaidLibrary& lib = panelaid::PanelaidLibrary::Get();
        // A directory of serial lines in place of the machine's own (tests).
        const char* ports = std::getenv("HV_SERIAL_PORT_DIR");
        hwman::SystemPathResources resources(ports != nullptr ? ports : "");
        // The service test and start-stop parts are null here; the tests pass callbacks in their
        // place.
        hwman::HwmanWindow window(
            hwman::HwmanParts{lib.Db(), lib.Boxes(), lib.Launch(), lib.Windows(), resources, nullptr, nullptr});
        if (!window.Start()) return 0;
        return app.exec();
    });
}
