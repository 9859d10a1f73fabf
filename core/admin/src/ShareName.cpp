/*
 * Compares share names one character at a time. NextCharacter decodes one UTF-8 character from
 * each name, and Upper maps it to upper case. SameShareName needs every pair to match and both
 * names to end together.
 */
#include "ShareName.h"

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>

namespace hvadmin {

namespace {

// The character at *at (advanced past it). A byte that starts no valid
// sequence stands for itself, above every character, so it matches only
// the same byte.
std::uint32_t NextCharacter(std::string_view s, std::size_t* at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(*at);
    int extra = 0;
    std::uint32_t c = lead;
    // Lead bytes C2-DF, E0-EF and F0-F4 start sequences of 1, 2 and 3 continuation bytes; C0, C1
    // and F5-FF start none.
    if (lead >= 0xC2 && lead <= 0xDF) extra = 1, c = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) extra = 2, c = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) extra = 3, c = lead & 0x07;
    if (lead >= 0x80 && extra == 0) return 0x110000u + byte((*at)++);
    // When fewer bytes are left than the sequence needs, only the lead byte is taken, and the
    // bytes after it are read on their own.
    if (s.size() - *at <= static_cast<std::size_t>(extra)) return 0x110000u + byte((*at)++);
    for (int i = 1; i <= extra; ++i) {
        if ((byte(*at + i) & 0xC0) != 0x80) return 0x110000u + byte((*at)++);
        c = c << 6 | (byte(*at + i) & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are no characters.
    const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (c < least[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return 0x110000u + byte((*at)++);
    *at += 1 + extra;
    return c;
}

locale_t Utf8Locale() {
    static const locale_t loc = [] {
        locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        // The locale is built once; when neither name exists it stays null, and Upper then changes
        // only ASCII letters.
        return l != static_cast<locale_t>(nullptr) ? l : ::newlocale(LC_CTYPE_MASK, "C.utf8", l);
    }();
    return loc;
}

std::uint32_t Upper(std::uint32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    // Values past FFFF, which include every lone byte NextCharacter returns, are left as they are.
    if (c > 0xFFFF) return c;
    const locale_t loc = Utf8Locale();
    return loc == static_cast<locale_t>(nullptr) ? c
                                                 : static_cast<std::uint32_t>(::towupper_l(static_cast<wint_t>(c), loc));
}

}  // namespace

bool SameShareName(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (Upper(NextCharacter(a, &i)) != Upper(NextCharacter(b, &j))) return false;
    // A name that is a prefix of the other ends the loop early and fails here, as "DAT" against
    // "DATA" does.
    return i == a.size() && j == b.size();
}

}  // namespace hvadmin
