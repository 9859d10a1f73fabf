/*
 * Builds the single library object on the real parts, lets a test swap in its own, and rebuilds
 * the logic objects on the parts in use. real_ points at the owned real objects and parts_ at the
 * ones in use. Build must follow every change to parts_, because the advisor, queries, service
 * test, status stack and window settings are bound to the parts present when they were built.
 */
#include "PanelaidLibrary.h"

#include "DesktopLauncher.h"
#include "PipeServiceControl.h"
#include "QdbConsoleDatabase.h"
#include "QtMessageBoxes.h"
#include "QtWaitPump.h"
#include "RegistrySettingsStore.h"

namespace panelaid {

PanelaidLibrary& PanelaidLibrary::Get() {
    // A function-local static is created on the first Get and lives to program exit.
    static PanelaidLibrary library;
    return library;
}

PanelaidLibrary::PanelaidLibrary()
    : realDb_(std::make_unique<QdbConsoleDatabase>()),
      realBoxes_(std::make_unique<QtMessageBoxes>()),
      realSettings_(std::make_unique<RegistrySettingsStore>()),
      realService_(std::make_unique<PipeServiceControl>()),
      realPump_(std::make_unique<QtWaitPump>()) {
    // The launcher is made in the body because it needs the database built in the initialiser
    // list.
    realLauncher_ = std::make_unique<DesktopLauncher>(*realDb_);
    real_ = {realDb_.get(), realBoxes_.get(), realSettings_.get(), realService_.get(), realLauncher_.get(),
             realPump_.get()};
    parts_ = real_;
    Build();
}

void PanelaidLibrary::UseParts(const LibraryParts& parts) {
    // A null member falls back to the real part, not to the part set by an earlier call. Passing
    // only boxes after passing a database therefore brings back the real database.
    parts_.db = parts.db != nullptr ? parts.db : real_.db;
    parts_.boxes = parts.boxes != nullptr ? parts.boxes : real_.boxes;
    parts_.settings = parts.settings != nullptr ? parts.settings : real_.settings;
    parts_.service = parts.service != nullptr ? parts.service : real_.service;
    parts_.launcher = parts.launcher != nullptr ? parts.launcher : real_.launcher;
    parts_.pump = parts.pump != nullptr ? parts.pump : real_.pump;
    Build();
}

void PanelaidLibrary::ShowKitHelp(const std::string& file, int context, const std::string& caption) {
    Launch().ShowHelp(file, context, [caption](const std::string& why) {
        // The box is reached through Get() when the failure arrives, so it uses whichever boxes
        // are in use then.
        Get().Boxes().Ask({caption, why, BoxIcon::Error, BoxButtons::Ok});
    });
}

void PanelaidLibrary::Build() {
    advisor_ = std::make_unique<Advisor>(*parts_.db, *parts_.boxes);
    hierarchy_ = std::make_unique<HierarchyQueries>(*parts_.db);
    serviceTest_ = std::make_unique<ServiceTest>(*parts_.service);
    ConsoleDatabase* db = parts_.db;
    status_ = std::make_unique<StatusStack>(
        [db] { return db->Initializing() ? std::string("Holdervane Initializing ...") : std::string("Ready"); });
    windows_ = std::make_unique<WindowSettings>(*parts_.settings, *parts_.boxes);
}

}  // namespace panelaid
