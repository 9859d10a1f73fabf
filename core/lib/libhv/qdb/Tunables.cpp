#include "ConfigFileOpen.h"
#include "QdbShmLayout.h"
#include "qdberr.h"
#include "qdbpaths.h"
#include "platform/WholeNumber.h"

#include <cstdarg>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {

unsigned pQdb_event_ign_period = 600;
unsigned pQdb_flagtimeout = 900;
short pQdb_fstspri = -30007;
char* pQdb_fsprioclass = nullptr;
unsigned pQdb_inittimeout = 300;
char* pQdb_mxrprioclass = nullptr;
short pQdb_mxrtspri = -30007;
short pQdb_mxrrtpri = -30007;
unsigned long pQdb_mxrrttqsecs = 1;
long pQdb_mxrrttqnsecs = 0;
long pQdb_logulim = 0;
char* pQdb_qdbprioclass = nullptr;
short pQdb_qdbtspri = -30007;
short pQdb_qdbrtpri = -30007;
unsigned long pQdb_qdbrttqsecs = 1;
long pQdb_qdbrttqnsecs = 0;
char* pQdb_othprioclass = nullptr;
short pQdb_othtspri = -30007;
short pQdb_othrtpri = -30007;
unsigned long pQdb_othrttqsecs = 1;
long pQdb_othrttqnsecs = 0;
int pQdb_remotetime = 180;
int pQdb_resrvtimeout = 600;
int pQdb_resrvaudtimeout = 1800;
int pQdb_resrvrectimeout = 60;
int pQdb_restoreretries = 12;
int pQdb_restoreretrysecs = 5;
char* pQdb_rsprioclass = nullptr;
unsigned pQdb_ovrhead = 10;
unsigned pQdb_shmmaxsiz = 1000000;
unsigned pQdb_waitformxr = 20;
unsigned pQdb_waitlocalmxr = 10;

}  // extern "C"

namespace {

enum class Kind { Unsigned, Short, ULong, Long, Int, String, Ignored };

// Each string tunable keeps its text here; the exported pointer points into it.
struct StringValue {
    char** var;
    std::string text;
};
StringValue g_fsprio{&pQdb_fsprioclass, "RT"}, g_mxrprio{&pQdb_mxrprioclass, "RT"},
    g_qdbprio{&pQdb_qdbprioclass, "RT"}, g_othprio{&pQdb_othprioclass, "RT"}, g_rsprio{&pQdb_rsprioclass, "TS"};

struct Tunable {
    const char* name;
    Kind kind;
    void* var;           // the variable, or the StringValue of a string
    long withFile;       // default when the file omits the name
    long withoutFile;    // value when there is no file
    const char* textWithFile;
    const char* textWithoutFile;
    long long lo;        // a number read is clamped to [lo, hi]
    long long hi;
};

// Sane ranges: a time in seconds up to about eleven days (so that it can be
// turned into milliseconds anywhere), a priority as the 16-bit value it is,
// the other numbers as their type holds them.
constexpr long long kSecondsMax = 1000000;
constexpr long long kPriLo = SHRT_MIN, kPriHi = SHRT_MAX;

const Tunable kTunables[] = {
    {"EVENTIGNPERIOD", Kind::Unsigned, &pQdb_event_ign_period, 600, 60, nullptr, nullptr, 0, kSecondsMax},
    {"FLAGTIMEOUT", Kind::Unsigned, &pQdb_flagtimeout, 900, 900, nullptr, nullptr, 0, kSecondsMax},
    {"FSTSPRI", Kind::Short, &pQdb_fstspri, -30007, -30007, nullptr, nullptr, kPriLo, kPriHi},
    {"FSPRIOCLASS", Kind::String, &g_fsprio, 0, 0, "RT", "RT", 0, 0},
    {"INITTIMEOUT", Kind::Unsigned, &pQdb_inittimeout, 300, 300, nullptr, nullptr, 0, kSecondsMax},
    {"MXRPRIOCLASS", Kind::String, &g_mxrprio, 0, 0, "RT", "RT", 0, 0},
    {"MXRTSPRI", Kind::Short, &pQdb_mxrtspri, -30007, -30007, nullptr, nullptr, kPriLo, kPriHi},
    {"MXRRTPRI", Kind::Short, &pQdb_mxrrtpri, -30007, -30007, nullptr, nullptr, kPriLo, kPriHi},
    {"MXRRTTQSECS", Kind::ULong, &pQdb_mxrrttqsecs, 1, 1, nullptr, nullptr, 0, kSecondsMax},
    {"MXRRTTQNSECS", Kind::Long, &pQdb_mxrrttqnsecs, 0, 0, nullptr, nullptr, LONG_MIN, LONG_MAX},
    {"LOGULIM", Kind::Long, &pQdb_logulim, 0, 0, nullptr, nullptr, LONG_MIN, LONG_MAX},
    {"QDBPRIOCLASS", Kind::String, &g_qdbprio, 0, 0, "RT", "RT", 0, 0},
    {"QDBTSPRI", Kind::Short, &pQdb_qdbtspri, -30007, -30007, nullptr, nullptr, kPriLo, kPriHi},
    {"QDBRTPRI", Kind::Short, &pQdb_qdbrtpri, -30007, -30007, nullptr, nullptr, kPriLo, kPriHi},
    {"QDBRTTQSECS", Kind::ULong, &pQdb_qdbrttqsecs, 1, 1, nullptr, nullptr, 0, kSecondsMax},
    {"QDBRTTQNSECS", Kind::Long, &pQdb_qdbrttqnsecs, 0, 0, nullptr, nullptr, LONG_MIN, LONG_MAX},
    {"LOGFILE", Kind::Ignored, nullptr, 0, 0, nullptr, nullptr, 0, 0},
    {"OTHPRIOCLASS", Kind::String, &g_othprio, 0, 0, "RT", "RT", 0, 0},
    {"OTHTSPRI", Kind::Short, &pQdb_othtspri, -30007, -30007, nullptr, nullptr, kPriLo, kPriHi},
    {"OTHRTPRI", Kind::Short, &pQdb_othrtpri, -30007, -30007, nullptr, nullptr, kPriLo, kPriHi},
    {"OTHRTTQSECS", Kind::ULong, &pQdb_othrttqsecs, 1, 1, nullptr, nullptr, 0, kSecondsMax},
    {"OTHRTTQNSECS", Kind::Long, &pQdb_othrttqnsecs, 0, 0, nullptr, nullptr, LONG_MIN, LONG_MAX},
    {"REMOTETIMEOUT", Kind::Int, &pQdb_remotetime, 180, 300, nullptr, nullptr, 1, kSecondsMax},
    {"RESRVTIMEOUT", Kind::Int, &pQdb_resrvtimeout, 600, 600, nullptr, nullptr, 0, kSecondsMax},
    {"RESRVAUDTIMEOUT", Kind::Int, &pQdb_resrvaudtimeout, 1800, 1800, nullptr, nullptr, 0, kSecondsMax},
    {"RESRVRECTIMEOUT", Kind::Int, &pQdb_resrvrectimeout, 60, 60, nullptr, nullptr, 0, kSecondsMax},
    {"RESTORERETRIES", Kind::Int, &pQdb_restoreretries, 12, 12, nullptr, nullptr, 0, kSecondsMax},
    {"RESTORERETRYSECS", Kind::Int, &pQdb_restoreretrysecs, 5, 5, nullptr, nullptr, 0, kSecondsMax},
    {"RSPRIOCLASS", Kind::String, &g_rsprio, 0, 0, "TS", "TS", 0, 0},
    {"SENDOVRHEAD", Kind::Unsigned, &pQdb_ovrhead, 10, 10, nullptr, nullptr, 0, kSecondsMax},
    {"SHMMAXSIZ", Kind::Unsigned, &pQdb_shmmaxsiz, 1000000, 1000000, nullptr, nullptr, qdbshm::kMinSegmentSize,
     qdbshm::kMaxSegmentSize},
    {"WAITFORMXR", Kind::Unsigned, &pQdb_waitformxr, 20, 20, nullptr, nullptr, 0, kSecondsMax},
    {"WAITLOCALMXR", Kind::Unsigned, &pQdb_waitlocalmxr, 10, 10, nullptr, nullptr, 0, kSecondsMax},
};

void SetString(StringValue* s, const char* text) {
    s->text = text;
    *s->var = s->text.data();
}

void SetNumber(const Tunable& t, long long v) {
    switch (t.kind) {
    case Kind::Unsigned: *static_cast<unsigned*>(t.var) = static_cast<unsigned>(v); break;
    case Kind::Short: *static_cast<short*>(t.var) = static_cast<short>(v); break;
    case Kind::ULong: *static_cast<unsigned long*>(t.var) = static_cast<unsigned long>(v); break;
    case Kind::Long: *static_cast<long*>(t.var) = static_cast<long>(v); break;
    case Kind::Int: *static_cast<int*>(t.var) = static_cast<int>(v); break;
    case Kind::String:
    case Kind::Ignored: break;
    }
}

void SetDefault(const Tunable& t, bool fileExists) {
    if (t.kind == Kind::String)
        SetString(static_cast<StringValue*>(t.var), fileExists ? t.textWithFile : t.textWithoutFile);
    else
        SetNumber(t, fileExists ? t.withFile : t.withoutFile);
}

enum class Number { None, Read, Beyond64Bits };

// A number's text; one beyond even 64 bits is taken as the end of the 64-bit
// range on its side.
Number ReadNumber(std::string_view text, long long* out) {
    if (portlib::platform::ParseWholeNumber<long long>(text, LLONG_MIN, LLONG_MAX, out)) return Number::Read;
    const bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return Number::None;
    *out = negative ? LLONG_MIN : LLONG_MAX;
    return Number::Beyond64Bits;
}

// A line of the tunables file that is not taken as written: on the standard
// error and in the event log, where an administrator who edited the file
// looks (the daemon's standard error is a log file nobody reads).
__attribute__((format(printf, 1, 2))) void ReportBadLine(const char* format, ...) {
    char text[kQdbTextMax];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    pxm_err(3, 329, __FILE__, __LINE__, PXM_EVENTLOG, 0, "%s", text);
}

// Stores the value: a string as it is; a number clamped to the tunable's
// range, with a report when it had to be; anything else is reported and
// leaves the variable as it was.
void Store(const Tunable& t, const char* value, const char* path) {
    if (t.kind == Kind::Ignored) return;
    if (t.kind == Kind::String) {
        SetString(static_cast<StringValue*>(t.var), value);
        return;
    }
    long long v = 0;
    const Number read = ReadNumber(value, &v);
    if (read == Number::None) {
        ReportBadLine("\"%s\" of \"%s\" in file \"%s\" is not a whole number; the value is kept", value, t.name, path);
        return;
    }
    if (read == Number::Beyond64Bits || v < t.lo || v > t.hi) {
        const long long used = v < t.lo ? t.lo : v > t.hi ? t.hi : v;
        ReportBadLine("\"%s\" of \"%s\" in file \"%s\" is outside %lld to %lld; %lld is used", value, t.name, path,
                      t.lo, t.hi, used);
        v = used;
    }
    SetNumber(t, v);
}

const Tunable* Find(const char* name) {
    for (const Tunable& t : kTunables)
        if (std::strcmp(t.name, name) == 0) return &t;
    return nullptr;
}

// The strings hold their defaults before the file is read.
struct StringDefaults {
    StringDefaults() {
        for (const Tunable& t : kTunables)
            if (t.kind == Kind::String) SetDefault(t, true);
    }
} g_stringDefaults;

constexpr int kMaxLine = 2000;

void ReadLines(std::FILE* file, const char* path) {
    char line[kMaxLine + 2];
    for (bool first = true; std::fgets(line, sizeof line, file) != nullptr; first = false) {
        // An editor's UTF-8 byte-order mark is no part of the first name.
        if (first && cfgstore::StartsWithByteOrderMark(line)) std::memmove(line, line + 3, std::strlen(line + 3) + 1);
        std::size_t len = std::strlen(line);
        // The rest of an over-long line is part of that line, never a line of its own.
        if (len > 0 && line[len - 1] != '\n' && !std::feof(file)) {
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
        }
        if (char* hash = std::strchr(line, '#')) *hash = '\0';
        if (std::strchr("\t\n #/", line[0]) != nullptr) continue;  // also the empty line
        char* save = nullptr;
        // A line may end in CR LF as well as LF.
        char* name = ::strtok_r(line, "= \t\r\n", &save);
        if (name == nullptr) continue;
        char* value = ::strtok_r(nullptr, "= \t\r\n", &save);
        const Tunable* t = Find(name);
        if (t == nullptr) {
            ReportBadLine("\"%s\" in file \"%s\" is not a known tunable name", name, path);
            continue;
        }
        if (value == nullptr) continue;  // a name without a value changes nothing
        Store(*t, value, path);
    }
}

void PrintTunables() {
    hv_err(7, 0, "Qdb_resrvtimeout=%u\n", pQdb_resrvtimeout);
    hv_err(7, 0, "Qdb_resrvaudtimeout=%u\n", pQdb_resrvaudtimeout);
    hv_err(7, 0, "Qdb_resrvrectimeout=%u\n", pQdb_resrvrectimeout);
    hv_err(7, 0, "Qdb_event_ign_period=%u\n", pQdb_event_ign_period);
    hv_err(7, 0, "Qdb_flagtimeout=%u\n", pQdb_flagtimeout);
    hv_err(7, 0, "Qdb_ovrhead=%u\n", pQdb_ovrhead);
    hv_err(7, 0, "Qdb_inittimeout=%u\n", pQdb_inittimeout);
    hv_err(7, 0, "Qdb_waitformxr=%u\n", pQdb_waitformxr);
    hv_err(7, 0, "Qdb_waitlocalmxr=%u\n", pQdb_waitlocalmxr);
    hv_err(7, 0, "Qdb_remotetime=%d\n", pQdb_remotetime);
    hv_err(7, 0, "Qdb_mxrprioclass=%s\n", pQdb_mxrprioclass);
    hv_err(7, 0, "Qdb_qdbprioclass=%s\n", pQdb_qdbprioclass);
    hv_err(7, 0, "Qdb_othprioclass=%s\n", pQdb_othprioclass);
    hv_err(7, 0, "Qdb_fsprioclass=%s\n", pQdb_fsprioclass);
    hv_err(7, 0, "Qdb_rsprioclass=%s\n", pQdb_rsprioclass);
    hv_err(7, 0, "Qdb_fstspri=%hd\n", pQdb_fstspri);
    hv_err(7, 0, "Qdb_mxrtspri=%hd\n", pQdb_mxrtspri);
    hv_err(7, 0, "Qdb_qdbtspri=%hd\n", pQdb_qdbtspri);
    hv_err(7, 0, "Qdb_othtspri=%hd\n", pQdb_othtspri);
    hv_err(7, 0, "Qdb_mxrrtpri=%hd\n", pQdb_mxrrtpri);
    hv_err(7, 0, "Qdb_qdbrtpri=%hd\n", pQdb_qdbrtpri);
    hv_err(7, 0, "Qdb_othrtpri=%hd\n", pQdb_othrtpri);
    hv_err(7, 0, "Qdb_shmmaxsiz=%u\n", pQdb_shmmaxsiz);
    hv_err(7, 0, "Qdb_mxrrttqsecs=%lu\n", pQdb_mxrrttqsecs);
    hv_err(7, 0, "Qdb_qdbrttqsecs=%lu\n", pQdb_qdbrttqsecs);
    hv_err(7, 0, "Qdb_othrttqsecs=%lu\n", pQdb_othrttqsecs);
    hv_err(7, 0, "Qdb_mxrrttqnsecs=%ld\n", pQdb_mxrrttqnsecs);
    hv_err(7, 0, "Qdb_qdbrttqnsecs=%ld\n", pQdb_qdbrttqnsecs);
    hv_err(7, 0, "Qdb_othrttqnsecs=%ld\n", pQdb_othrttqnsecs);
    hv_err(7, 0, "Qdb_logulim=%ld\n", pQdb_logulim);
}

// The tunables file as a stream, or null when there is none to read. Opened
// without blocking: a FIFO or a device in its place is reported and not
// read (the defaults of a missing file hold), never waited on.
std::FILE* OpenTunables(const char* path) {
    int fd = -1;
    int err = 0;
    std::string kind;
    switch (cfgstore::OpenConfigFile(path, &fd, &err, &kind)) {
    case cfgstore::ConfigOpen::Opened: break;
    case cfgstore::ConfigOpen::Dangling:
        ReportBadLine("file \"%s\" is a symbolic link to nothing; it is not read", path);
        return nullptr;
    case cfgstore::ConfigOpen::NotRegular:
        ReportBadLine("file \"%s\" is no regular file; it is not read (%s)", path, kind.c_str());
        return nullptr;
    case cfgstore::ConfigOpen::Missing:
    case cfgstore::ConfigOpen::Failed: return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "r");
    if (file == nullptr) ::close(fd);
    return file;
}

}  // namespace

namespace cfgstore {

void ReadTunables() {
    const char* path = gps(kPathTunables);
    std::FILE* file = OpenTunables(path);
    for (const Tunable& t : kTunables) SetDefault(t, file != nullptr);
    if (file != nullptr) {
        ReadLines(file, path);
        std::fclose(file);
    }
    if (::access(gps(kPathReadTunablesMarker), F_OK) == 0) PrintTunables();
}

}  // namespace cfgstore
