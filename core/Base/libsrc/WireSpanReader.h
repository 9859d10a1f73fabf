// Bytes of the binary form held in one piece, read field by field as the
// field readers read them through a controller's window (BasePktCtrl's
// MoveWireCount and MoveWireBits, MxrMoveText): one bound check a field and
// no call. A field that does not lie whole in the bytes is not read (false),
// and the position stays where it was.
#pragma once

#include <climits>
#include <cstdint>
#include <string_view>

#include "WireCount.h"

class WireSpanReader {
public:
    WireSpanReader(const char* bytes, long count)
        : start(reinterpret_cast<const unsigned char*>(bytes)), cur(start), end(start + (count > 0 ? count : 0)) {}

    // A variable-length count: seven bits a byte, low first, at most five.
    bool Count(std::uint32_t* value) {
        if (cur == end) return false;
        if ((cur[0] & 0x80) == 0) {
            *value = cur[0];
            ++cur;
            return true;
        }
        const int took = ReadWireCount(cur, end - cur, value);
        cur += took;
        return took != 0;
    }
    // A 4-byte integer, little-endian, sign-extended.
    bool Int32(long* value) {
        if (end - cur < 4) return false;
        const std::uint32_t bits = static_cast<std::uint32_t>(cur[0]) | static_cast<std::uint32_t>(cur[1]) << 8 |
                                   static_cast<std::uint32_t>(cur[2]) << 16 | static_cast<std::uint32_t>(cur[3]) << 24;
        *value = static_cast<std::int32_t>(bits);
        cur += 4;
        return true;
    }
    // A 2-byte unsigned integer, little-endian.
    bool Uint16(unsigned short* value) {
        if (end - cur < 2) return false;
        *value = static_cast<unsigned short>(cur[0] | cur[1] << 8);
        cur += 2;
        return true;
    }
    // A text: its count, then its bytes in place. An empty text leaves the
    // field as the class's factory made it (emptyAs).
    bool Text(std::string_view emptyAs, std::string_view* text) {
        const unsigned char* const at = cur;
        std::uint32_t count = 0;
        if (!Count(&count) || count > static_cast<std::uint32_t>(INT32_MAX)) {
            cur = at;
            return false;
        }
        if (count == 0) {
            *text = emptyAs;
            return true;
        }
        if (static_cast<std::uint64_t>(end - cur) < count) {
            cur = at;
            return false;
        }
        *text = std::string_view(reinterpret_cast<const char*>(cur), count);
        cur += count;
        return true;
    }
    // The bytes read so far.
    int Used() const { return static_cast<int>(cur - start); }

private:
    const unsigned char* start;
    const unsigned char* cur;
    const unsigned char* end;
};
