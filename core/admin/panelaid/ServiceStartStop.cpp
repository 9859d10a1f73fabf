/*
 * Runs the service's start or stop program quietly, with the progress box open while the pump
 * waits for it to end; returns 1 on success and 0 otherwise.
 */
#include "ServiceStartStop.h"

#include "SpawnedChild.h"

namespace panelaid {

int ServiceStartStop::Run(bool start, ProgressBox& box) {
    SpawnSpec spec;
    spec.argv.push_back(db_.RootDir() + (start ? "/bin/hvstart.exe" : "/bin/hvstop.exe"));
    spec.quiet = true;
    SpawnedChild child;
    if (child.Start(spec, nullptr) != 0) {
        boxes_.Ask({"", start ? "Failed To create process to start Holdervane."
                              : "Failed To create process to stop Holdervane.",
                    BoxIcon::None, BoxButtons::Ok});
        // Returns before the progress box opens, so there is nothing to close.
        return 0;
    }
    box.Open(start);
    pump_.WaitUntilDone(child);
    box.Close();
    // No box here: only a run that ended and failed is reported.
    if (child.End().how == portlib::platform::ChildEnd::kLost) return 0;  // its end could not be read
    if (child.End().Succeeded()) return 1;
    boxes_.Ask({"", start ? "Failed To start Holdervane.\nOpen Event Viewer tool for detailed error messages."
                          : "Failed To stop Holdervane.\nOpen Event Viewer tool for detailed error messages.",
                BoxIcon::Error, BoxButtons::Ok});
    return 0;
}

}  // namespace panelaid
