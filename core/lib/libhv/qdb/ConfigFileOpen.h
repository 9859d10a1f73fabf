// Opening a configuration file (a table, the tunables) for reading, the same
// way for each: nothing in its place may block the reader, only a regular
// file is read (a symbolic link is followed to it), and an editor's UTF-8
// byte-order mark is told apart from the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cfgstore {

enum class ConfigOpen {
    Opened,      // *fd is the open file
    Missing,     // nothing at the path
    Dangling,    // a symbolic link whose target does not exist
    NotRegular,  // a FIFO, a device, a directory or a socket: *why names it
    Failed,      // open or fstat failed: *err holds the error number
};

// Opens path read-only without blocking. Only Opened leaves *fd open.
ConfigOpen OpenConfigFile(const std::string& path, int* fd, int* err, std::string* why);

// The UTF-8 byte-order mark, as editors write it at the start of a file.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether text starts with a byte-order mark.
inline bool StartsWithByteOrderMark(std::string_view text) { return text.substr(0, 3) == kByteOrderMark; }

}  // namespace cfgstore
