// The variable-length count of the binary form (SpclSerialInt's): seven bits
// a byte, low first, at most five bytes.
#pragma once

#include <cstdint>

// Reads a count from the left bytes at at; returns the bytes it took, or 0
// when the count does not end inside them (or within five bytes).
inline int ReadWireCount(const unsigned char* at, long left, std::uint32_t* value) {
    const int most = left < 5 ? static_cast<int>(left) : 5;
    std::uint32_t read = 0;
    for (int n = 0; n < most; ++n) {
        read |= static_cast<std::uint32_t>(at[n] & 0x7F) << (7 * n);
        if ((at[n] & 0x80) == 0) {
            *value = read;
            return n + 1;
        }
    }
    return 0;
}
