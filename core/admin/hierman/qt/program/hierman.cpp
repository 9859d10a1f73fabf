// hierman: the hierarchy administration console.
#include "ConsoleProgram.h"
#include "HiermanConsole.h"
#include "QtConsoleInstance.h"

#include <QApplication>

int main(int argc, char** argv) {
    const panelaid::ConsoleProgram program{
        "hierman", hierman::kConsoleTitle,
        "the resource hierarchies of each system of the\ncluster, their dependencies and their service, as trees"};
    return panelaid::RunConsole(program, argc, argv, [](QApplication& app) {
        // One console per display: a second start brings the first forward.
        panelaid::QtConsoleInstance instance;
        if (instance.Claim("HIERMAN") == panelaid::ConsoleInstance::Claim::OtherRaised) return 0;
        hierman::HiermanConsole console(panelaid::PanelaidLibrary::Get());
        instance.SetWindow(&console.Window());
        if (!console.Start()) return 0;
        return app.exec();
    });
}
