/*
 * Builds one line describing the link to another host: its state as one character, then, under the
 * database lock, each device's network state and failure count, then 0 or 1 from testing that
 * host's comm-down flag.
 */
#include "PathSummary.h"

#include "AutoQdbLock.h"
#include "ShmMgr.h"
#include "flg.h"
#include "network.h"
#include "qdberr.h"
#include "systems.h"

namespace linktest {

std::string PathSummary(const std::string& other, const std::vector<std::string>& devs) {
    std::string out(1, static_cast<char>(sys_getstate(nullptr, other.c_str())));
    {
        AUTO_QDB_LOCK(lk);
        lk.lock(-1);
        for (const std::string& dev : devs) {
            const network* n = network::getnet(ShmMgr::findDbMgr(nullptr, 0), other.c_str(), dev.c_str());
            out += " ";
            // Each device adds a space-separated "state/failures" field, or "none" when that host
            // has no network for the device.
            if (n) out.append(n->getstate()).append("/").append(std::to_string(n->getstat(MXRSTAT_FAILURES)));
            else out += "none";
        }
    }
    const std::string flag = std::string("!comm_down!").append(other);
    // Appends 1 when flg_test returns 0, else 0.
    out.append(" ").append(std::to_string(flg_test(nullptr, flag.c_str(), 0) == 0));
    qdberrclr();
    return out;
}

}  // namespace linktest
