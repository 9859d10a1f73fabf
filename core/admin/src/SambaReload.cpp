/*
 * Finds smbcontrol by checking a fixed list of paths for execute permission, reads the registry's
 * configuration path, and runs smbcontrol under a time limit to make smbd reload.
 * ReloadedConfigPath and AskSambaToReload look up the program and the registry value again on each
 * call; nothing is kept between calls.
 */
#include "SambaReload.h"

#include "RegHV.h"
#include "platform/BoundedChild.h"

#include <unistd.h>

namespace hvadmin {

namespace pf = portlib::platform;

namespace {

// Searched in this order; the first executable one is used.
constexpr const char* kSmbcontrolPlaces[] = {"/usr/bin/smbcontrol", "/usr/sbin/smbcontrol",
                                             "/usr/local/samba/bin/smbcontrol", "/usr/local/bin/smbcontrol"};
constexpr std::size_t kMaxConfigPath = 4095;

}  // namespace

std::string SmbcontrolPath() {
    for (const char* place : kSmbcontrolPlaces)
        if (::access(place, X_OK) == 0) return place;
    return {};
}

std::string ReloadedConfigPath() {
    const std::string program = SmbcontrolPath();
    if (program.empty()) return {};
    // A fit registry path wins, whichever smbcontrol was found.
    if (std::string config = SambaConfigPath(); !config.empty()) return config;
    // A build of Samba's own keeps its configuration below its prefix.
    return program.rfind("/usr/local/samba/", 0) == 0 ? "/usr/local/samba/etc/smb.conf" : "/etc/samba/smb.conf";
}

std::string SambaConfigPath() {
    char buf[kMaxConfigPath + 1];
    portlib::DWORD size = sizeof buf, type = 0;
    if (portlib::RegHVGetStr("Shares", "SambaConfig", buf, &size, &type) != 0 || type != portlib::HV_REG_SZ)
        return {};
    const std::string path = buf;
    // A relative path or any control byte rejects the value, as if none were set.
    if (path.empty() || path[0] != '/') return {};
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7f) return {};
    return path;
}

ReloadResult AskSambaToReload() {
    const std::string program = SmbcontrolPath();
    if (program.empty()) return ReloadResult::NotInstalled;
    pf::SpawnSpec spec;
    spec.program = program;
    spec.argv = {program};
    if (const std::string config = SambaConfigPath(); !config.empty()) {
        spec.argv.push_back("-s");
        spec.argv.push_back(config);
    }
    spec.argv.push_back("smbd");
    spec.argv.push_back("reload-config");
    spec.env = pf::ChangedEnvironment({});
    spec.redirects = {pf::StdRedirect::Of(pf::StdRedirect::kNull, 0), pf::StdRedirect::Of(pf::StdRedirect::kNull, 1),
                      pf::StdRedirect::Of(pf::StdRedirect::kNull, 2)};
    const pf::ChildEnd end = pf::RunWithin(spec, kReloadLimitMs);
    if (end.how != pf::ChildEnd::kExited) return ReloadResult::Failed;
    // Exit code 0 gives Asked and any other exit code NotRunning; failing to start, a signal or
    // the time limit give Failed.
    return end.code == 0 ? ReloadResult::Asked : ReloadResult::NotRunning;
}

}  // namespace hvadmin
