// sharepublish <fileName>: re-creates the system's file shares from a
// share-definition file, replacing a share of the same name. The shares are
// kept in the share store and served by Samba through the include the store
// writes; a running smbd is asked to read it again after a change. Messages
// go to the standard error stream; exit 0 when every share was added, 1
// otherwise.
#include "HelpOption.h"
#include "SambaAccess.h"
#include "SambaReload.h"
#include "SambaShareFile.h"
#include "SecurityDescriptor.h"
#include "ShareDefinition.h"
#include "ShareStore.h"
#include "platform/AtomicFileWrite.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using hvadmin::SambaShareFile;
using hvadmin::ShareStore;

constexpr std::size_t kMaxConfigBytes = 16u << 20;

constexpr const char* kNameError = "\nError converting share name multi byte string to wide character string";
constexpr const char* kPathError = "\nError converting share path multi byte string to wide character string";
constexpr const char* kRemarkError = "\nError converting share remark multi byte string to wide character string";

// The text as it can be shown on one line, escaped as the share store keeps it.
std::string Shown(const std::string& text) { return ShareStore::Escaped(text); }

// The wide form must exist in the locale: false after the message, which
// says what the text is.
bool ConvertsToWide(const std::string& text, const char* message, const char* what) {
    const std::size_t n = std::mbstowcs(nullptr, text.c_str(), 0);
    if (n != static_cast<std::size_t>(-1) && n < 260) return true;
    std::fputs(message, stderr);
    std::fprintf(stderr, ": the %s \"%s\" is not text of this system's character set", what, Shown(text).c_str());
    return false;
}

// A field the file server's configuration cannot carry: false after a
// message that names the field and says what is wrong with it.
bool Servable(const hvadmin::ShareRecord& rec) {
    std::string reason;
    switch (SambaShareFile::Refusal(rec, &reason)) {
        case SambaShareFile::Field::None: return true;
        case SambaShareFile::Field::Name:
            std::fprintf(stderr, "\nThe share name \"%s\" cannot be served: it %s", Shown(rec.name).c_str(),
                         reason.c_str());
            break;
        case SambaShareFile::Field::Path:
            std::fprintf(stderr, "\nThe path \"%s\" of share %s cannot be served: it %s", Shown(rec.path).c_str(),
                         rec.name.c_str(), reason.c_str());
            break;
        case SambaShareFile::Field::Remark:
            std::fprintf(stderr, "\nThe remark of share %s cannot be served: it %s", rec.name.c_str(), reason.c_str());
            break;
    }
    return false;
}

// A share is published whether or not its path exists (the volume may come
// later), but clients cannot use it until it does: say so.
void WarnAboutThePath(const hvadmin::ShareRecord& rec) {
    struct stat st {};
    if (::stat(rec.path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            std::fprintf(stderr, "\nShare %s: its path %s does not exist; clients cannot use the share until it does",
                         rec.name.c_str(), rec.path.c_str());
        else
            std::fprintf(stderr, "\nShare %s: its path %s cannot be checked (%s)", rec.name.c_str(), rec.path.c_str(),
                         std::strerror(errno));
    } else if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "\nShare %s: its path %s is not a directory; clients cannot use the share",
                     rec.name.c_str(), rec.path.c_str());
    }
}

// One share added, or replaced when one of that name exists. False after the
// message when it failed; on success *stored is every share as stored now.
bool PublishShare(const hvadmin::ShareDefinition& def, std::vector<hvadmin::ShareRecord>* stored) {
    if (!ConvertsToWide(def.name, kNameError, "name") || !ConvertsToWide(def.path, kPathError, "path") ||
        !ConvertsToWide(def.remark, kRemarkError, "remark"))
        return false;
    hvadmin::ShareRecord rec;
    rec.name = def.name;
    rec.type = def.type;
    rec.permissions = def.permissions;
    rec.maxUses = def.maxUses;
    rec.path = def.path;
    rec.remark = def.remark;
    if (!Servable(rec)) return false;
    if (def.descriptor != "NONE") {
        if (!hvadmin::HexToBytes(def.descriptor, &rec.descriptor)) {
            std::fputs("\nError converting security descriptor string to byte string", stderr);
            return false;
        }
        if (!hvadmin::IsValidSelfRelativeDescriptor(rec.descriptor)) {
            std::fputs("\nGiven command line argument for security descriptor is invalid", stderr);
            return false;
        }
    }
    const int rc = ShareStore::AddOrReplace(rec, stored);
    if (rc != 0) {
        std::fprintf(stderr, "\nShare %s could not be added: error %d", rec.name.c_str(), rc);
        return false;
    }
    WarnAboutThePath(rec);
    return true;
}

// Every stored share nobody may connect to, whichever run stored it (a
// descriptor damaged in the store is found only here).
void ReportSharesServedToNobody(const std::vector<hvadmin::ShareRecord>& stored) {
    for (const hvadmin::ShareRecord& share : stored)
        if (const std::string why = SambaShareFile::ServedToNobody(share); !why.empty())
            std::fprintf(stderr, "\nShare %s is served to nobody: %s", Shown(share.name).c_str(), why.c_str());
}

// Samba serves the shares only through the include as the last line of the
// configuration it reloads: say so when it is not.
void CheckTheInclude() {
    const std::string config = hvadmin::ReloadedConfigPath();
    if (config.empty()) return;  // no Samba
    std::string text;
    if (const int rc = portlib::platform::ReadWholeFile(config, &text, kMaxConfigBytes); rc != 0) {
        std::fprintf(stderr, "\nThe Samba configuration %s cannot be read (%s): the shares are not served",
                     config.c_str(), std::strerror(rc));
        return;
    }
    if (const std::string wrong = SambaShareFile::IncludePlacement(text); !wrong.empty())
        std::fprintf(stderr, "\nThe Samba configuration %s is not as the shares need: %s", config.c_str(),
                     wrong.c_str());
}

constexpr const char* kUsage = "\nUsage : sharepublish <fileName>\n";

}  // namespace

int main(int argc, char** argv) {
    if (portlib::AsksForHelp(argc, argv)) return portlib::PrintHelp(kUsage, "");
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    std::setlocale(LC_CTYPE, "");
    std::FILE* in = std::fopen(argv[1], "r");
    if (in == nullptr) {
        std::fprintf(stderr, "\nError opening the input file %s", argv[1]);
        return 1;
    }
    hvadmin::ShareDefinitionReader reader(in);
    hvadmin::ShareDefinition def;
    bool failed = false;
    bool changed = false;
    std::vector<hvadmin::ShareRecord> stored;
    for (;;) {
        const auto got = reader.Next(&def);
        if (got == hvadmin::ShareDefinitionReader::Result::End) break;
        if (got == hvadmin::ShareDefinitionReader::Result::BadField) {
            std::fprintf(stderr, "\nBad %s field in a share of %s (missing, malformed or too long)",
                         reader.BadFieldName(), argv[1]);
            failed = true;
            break;
        }
        if (!PublishShare(def, &stored)) {
            failed = true;
            break;
        }
        changed = true;
    }
    if (failed) std::fprintf(stderr, "\nUnable to add/Update File Share %s information", argv[1]);
    std::fclose(in);
    // The shares added before a failure are served as well. No smbd, or no
    // Samba at all, is no failure: smbd reads the include when it starts.
    if (changed) {
        ReportSharesServedToNobody(stored);
        (void)hvadmin::AskSambaToReload();
        CheckTheInclude();
    }
    return failed ? 1 : 0;
}
