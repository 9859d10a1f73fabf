// Share names as the file server compares them: UTF-8 text, each character
// of the basic multilingual plane taken in its upper case (so "ärger" and
// "ÄRGER", or "ıpc$" and "IPC$", are one name); other characters, and bytes
// that are no UTF-8, compare as they are.
#pragma once

#include <string_view>

namespace hvadmin {

bool SameShareName(std::string_view a, std::string_view b);

}  // namespace hvadmin
