// The service as a systemd unit: where the unit "hvsvc" is enabled, systemd
// runs the service, and a start by hand goes through systemctl (a service
// started beside systemd holds the control pipe, and systemd's own start then
// fails while systemd thinks it stopped).
#pragma once

#include <string>

namespace hvsvc {

class SystemdUnit {
public:
    static constexpr const char* kName = "hvsvc";
    // How long systemctl may take to start the unit: beyond the unit's
    // start time-out (90 s), so its own failure is what is told.
    static constexpr int kStartLimitMs = 120000;

    // The systemctl on PATH (the first executable one), or "" without one.
    static std::string Systemctl();
    // True when "systemctl is-enabled hvsvc" says so within a few seconds.
    static bool Enabled(const std::string& systemctl);
    // "systemctl start hvsvc": its exit code as a shell tells it (-1 when it
    // did not run or was killed at the bound).
    static int Start(const std::string& systemctl);
};

}  // namespace hvsvc
