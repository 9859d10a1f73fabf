// The fields of one record at a one-character separator: n separators give
// n + 1 fields, an empty text one empty field. The views point into text.
// Every reader of separated records (table files, address records, database
// answers) splits the same way.
#pragma once

#include <string_view>
#include <vector>

namespace portlib::platform {

inline std::vector<std::string_view> SplitFields(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        const std::size_t sep = text.find(separator, at);
        if (sep == std::string_view::npos) {
            fields.push_back(text.substr(at));
            return fields;
        }
        fields.push_back(text.substr(at, sep - at));
        at = sep + 1;
    }
}

}  // namespace portlib::platform
