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

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using hvadmin::SambaShareFile;
using hvadmin::ShareStore;

constexpr std::size_t kMaxConfigBytes = 16u << 20;

constexpr const char* kNameError = "\nError converting share name multi byte string to wide character string";
constexpr const char* kPathError = "\nError converting share path multi byte string to wide character string";
constexpr const char* kRemarkError = "\nError converting share remark multi byte string to wide character string";

// The wide form must exist in the locale and fit 260 wide characters.
bool ConvertsToWide(const std::string& text) {
    const std::size_t n = std::mbstowcs(nullptr, text.c_str(), 0);
    return n != static_cast<std::size_t>(-1) && n < 260;
}

// A field the file server's configuration cannot carry fails as one that
// does not convert, with the reason after the message.
bool Servable(const hvadmin::ShareRecord& rec) {
    struct Refused {
        SambaShareFile::Field field;
        const char* message;
        const char* name;
    };
    static constexpr Refused kRefused[] = {{SambaShareFile::Field::Name, kNameError, "name"},
                                           {SambaShareFile::Field::Path, kPathError, "path"},
                                           {SambaShareFile::Field::Remark, kRemarkError, "remark"}};
    std::string reason;
    const SambaShareFile::Field field = SambaShareFile::Refusal(rec, &reason);
    for (const Refused& r : kRefused) {
        if (r.field != field) continue;
        std::fputs(r.message, stderr);
        std::fprintf(stderr, "\nThe share %s %s, which the file server cannot take", r.name, reason.c_str());
        return false;
    }
    return true;
}

// One share added, or replaced when one of that name exists. False after the
// message when it failed; *changed set when the shares changed.
bool PublishShare(const hvadmin::ShareDefinition& def, bool* changed) {
    if (!ConvertsToWide(def.name)) {
        std::fputs(kNameError, stderr);
        return false;
    }
    if (!ConvertsToWide(def.path)) {
        std::fputs(kPathError, stderr);
        return false;
    }
    if (!ConvertsToWide(def.remark)) {
        std::fputs(kRemarkError, stderr);
        return false;
    }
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
    const int rc = ShareStore::AddOrReplace(rec);
    if (rc != 0) {
        std::fprintf(stderr, "\nShare %s could not be added: error %d", rec.name.c_str(), rc);
        return false;
    }
    *changed = true;
    if (const std::string nobody = hvadmin::MapShareAccess(rec.descriptor).nobody; !nobody.empty())
        std::fprintf(stderr, "\nShare %s is served to nobody: %s", rec.name.c_str(), nobody.c_str());
    return true;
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
    for (;;) {
        const auto got = reader.Next(&def);
        if (got == hvadmin::ShareDefinitionReader::Result::End) break;
        if (got == hvadmin::ShareDefinitionReader::Result::BadField) {
            std::fprintf(stderr, "\nBad %s field in a share of %s (missing, malformed or too long)",
                         reader.BadFieldName(), argv[1]);
            failed = true;
            break;
        }
        if (!PublishShare(def, &changed)) {
            failed = true;
            break;
        }
    }
    if (failed) std::fprintf(stderr, "\nUnable to add/Update File Share %s information", argv[1]);
    std::fclose(in);
    // The shares added before a failure are served as well. No smbd, or no
    // Samba at all, is no failure: smbd reads the include when it starts.
    if (changed) {
        (void)hvadmin::AskSambaToReload();
        CheckTheInclude();
    }
    return failed ? 1 : 0;
}
