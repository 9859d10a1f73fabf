#include "ConsoleDatabase.h"

#include "platform/SplitFields.h"

namespace panelaid {

std::vector<std::string> SplitRecord(const std::string& record, char separator) {
    std::string_view text(record);
    // A record may also end its last field with a newline.
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    std::vector<std::string> fields;
    for (std::string_view field : portlib::platform::SplitFields(text, separator)) fields.emplace_back(field);
    return fields;
}

}  // namespace panelaid
