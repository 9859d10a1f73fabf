// appstat: the application status console.
#include "AppstatConsole.h"
#include "ConsoleProgram.h"
#include "PanelaidLibrary.h"

#include <QApplication>

int main(int argc, char** argv) {
    const panelaid::ConsoleProgram program{
        "appstat", appstat::kConsoleTitle,
        "each protected application of this system,\nits protection and its state here and on its backup system"};
    return panelaid::RunConsole(program, argc, argv, [](QApplication& app) {
        panelaid::PanelaidLibrary& lib = panelaid::PanelaidLibrary::Get();
        appstat::AppstatConsole console(
            panelaid::ShellServices{lib.Db(), lib.Boxes(), lib.Launch(), nullptr, nullptr}, lib.Windows());
        // When Start refuses (another console on the display, or the service check fails), the
        // program ends with 0 without entering the event loop.
        if (!console.Start()) return 0;
        return app.exec();
    });
}
