/*
 * Fills the poll time, restart count and restart interval of an HV-init header from a file of
 * NAME=value lines. Each field starts at kDefault and is overwritten by every later line for its
 * name. Out-of-range values are then corrected, and the restart window is derived as interval
 * times count.
 */
#include "HvinitTunables.h"

#include "qdberr.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hvsvc {

void HvinitTunables::Load(const std::string& path, hvinit::HvinitHeader* h) {
    h->pollTime = kDefault;
    h->restartCount = kDefault;
    h->restartInterval = kDefault;
    FILE* f = std::fopen(path.c_str(), "re");
    if (f == nullptr) {
        pxm_err(6, 19002, __FILE__, __LINE__, 0, 0,
                "Default values for POLLTIME, RESTARTCNT, RESTARTTMI are set to 5 seconds, 5 times, and 5 seconds "
                "respectively.\n");
    } else {
        char line[2048];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            if (char* hash = std::strchr(line, '#')) *hash = '\0';
            // A line that began with '#' is empty after the cut above and is skipped here too, as
            // is one starting with a blank or '/'.
            if (std::strchr("\t\n /", line[0]) != nullptr) continue;  // also the empty line
            char* save = nullptr;
            const char* name = strtok_r(line, "= \t\r\n", &save);  // LF or CR LF lines
            // The sign may stand alone between blanks: it is skipped too.
            const char* value = strtok_r(nullptr, "= \t\r\n", &save);
            if (name == nullptr) continue;
            int v = 0;
            // A missing or non-numeric value gives 0, which the checks below turn back into
            // kDefault.
            if (value != nullptr && std::sscanf(value, "%d", &v) != 1) v = 0;
            if (std::strcmp(name, "POLLTIME") == 0) h->pollTime = v;
            else if (std::strcmp(name, "RESTARTCNT") == 0) h->restartCount = v;
            else if (std::strcmp(name, "RESTARTTMI") == 0) h->restartInterval = v;
            else
                pxm_err(3, 19003, __FILE__, __LINE__, 0, 0, "\"%s\" in file \"%s\" is not a known tunable name.\n",
                        name, path.c_str());
        }
        std::fclose(f);
    }
    if (h->pollTime < 1) h->pollTime = kDefault;
    if (h->restartCount < 0) h->restartCount = -1;
    else if (h->restartCount == 0) h->restartCount = kDefault;
    if (h->restartInterval < 1) h->restartInterval = kDefault;
    const long long window = static_cast<long long>(h->restartInterval) * h->restartCount;
    // A negative count gives a window of 0. Otherwise RESTARTCNT=3 and RESTARTTMI=10 give 30, and
    // products past INT_MAX are capped.
    h->restartWindow = h->restartCount < 0 ? 0 : window > INT_MAX ? INT_MAX : static_cast<int>(window);
}

}  // namespace hvsvc
