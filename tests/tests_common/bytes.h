// Byte strings for protocol tests: "10 02 F8" from hex, "5000..." as text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

using Bytes = std::vector<uint8_t>;

// Hex pairs, blanks ignored.
inline Bytes hex_bytes(std::string_view hex) {
    Bytes out;
    // -1 means no high digit is waiting. For example, "10 02 F8" gives 0x10, 0x02 and 0xF8, while
    // a final unpaired digit is dropped.
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            // The first digit of each pair is the high nibble.
            out.push_back(static_cast<uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

inline Bytes text_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes to_bytes(std::span<const uint8_t> s) {
    return Bytes(s.begin(), s.end());
}

// "10 02 F8" for failure messages.
inline std::string hex_text(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t b : bytes) {
        // A blank goes between bytes only, so there is no leading or trailing blank.
        if (!s.empty()) s += ' ';
        // The high nibble comes first, so 0xF8 prints as "F8".
        s += kDigits[b >> 4];
        s += kDigits[b & 15];
    }
    return s;
}

}  // namespace kestrel
