#include "CommonCopiesLater.h"

#include "qdberr.h"
#include "qdbmes.h"
#include "ReplyWaitCap.h"

namespace cfgstore {

namespace {
thread_local CommonCopiesLater* t_keeper = nullptr;
}  // namespace

CommonCopiesLater::CommonCopiesLater() : before_(t_keeper) { t_keeper = this; }

CommonCopiesLater::~CommonCopiesLater() {
    if (t_keeper == this) t_keeper = before_;
}

bool CommonCopiesLater::Keep(const std::string& system, const std::string& text) {
    if (t_keeper == nullptr) return false;
    t_keeper->kept_.push_back({system, text});
    return true;
}

int CommonCopiesLater::Send(unsigned replyMs) {
    if (t_keeper == this) t_keeper = before_;
    std::vector<Copy> copies;
    copies.swap(kept_);
    const ReplyWaitCap cap(replyMs);
    int rc = 0;
    for (const Copy& c : copies) {
        if (qdbsendremote(nullptr, c.system.c_str(), 'E', 'f', "%s", c.text.c_str()) == 0) continue;
        rc = -1;
        hv_err(__FILE__, __LINE__, 3, 0, "the COMMON state copy for machine \"%s\" was not taken within %u ms: %s\n",
               c.system.c_str(), replyMs, Qdb_errbuf != nullptr ? Qdb_errbuf : "no answer");
        qdberrclr();
    }
    return rc;
}

}  // namespace cfgstore
