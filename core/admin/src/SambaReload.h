// Asks a running smbd to read its configuration again, so that a changed
// share include is served: "smbcontrol [-s <config>] smbd reload-config",
// started without a shell, its output discarded, given kReloadLimitMs to
// end (then killed). <config> is the REG_SZ value SambaConfig of the
// section "Shares" (HKLM\SOFTWARE\Vexa\Holdervane\Shares) when it names an
// absolute path; without it smbcontrol reads its own default configuration.
#pragma once

#include <string>

namespace hvadmin {

enum class ReloadResult {
    Asked,         // smbcontrol delivered the request
    NotInstalled,  // no smbcontrol: Samba is not installed
    NotRunning,    // smbcontrol failed (no smbd runs, as a rule)
    Failed,        // it could not be started, ended by a signal or ran too long
};

inline constexpr int kReloadLimitMs = 15000;

// The smbcontrol program found in the usual places; empty when none.
std::string SmbcontrolPath();
// The configuration the registry names; empty when none or unfit.
std::string SambaConfigPath();
// The configuration a reload makes smbd read: the registry's, else the one
// the installed smbcontrol reads by default; empty without smbcontrol.
std::string ReloadedConfigPath();

ReloadResult AskSambaToReload();

}  // namespace hvadmin
