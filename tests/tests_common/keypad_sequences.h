// Key sequences on the keypads with what each layer shows of them: the keypad
// its entry line, input the write at CR. One table for the keypad and the input
// tests, so a sequence is written once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/keypad.h"
#include "screen/tag_types.h"

namespace kestrel {

// Pairs each key sequence with what the keypad layer should draw and what the input layer should
// write at CR, so the keypad and input tests read the same rows. keypad_sequences builds the table
// once, on its first call, and hands out the same vector after that. sequence_layout picks the
// keypad a row's keys are clicked on from the row's format alone. A row whose typed list is empty
// is typed on the keyboard with its key codes.
struct KeypadSequence {
    const char* what;
    // Besides choosing decimal or hex digits, the format picks the keypad through sequence_layout,
    // where kNone and any unlisted value fall to the character keypad.
    ValueFormat format;      // kNone: the character keypad (4 characters)
    std::vector<int> keys;   // clicked, by key code, before CR
    // Set only where keyboard input differs from the clicked codes, as in "H4 CLR, either case",
    // where 'a' and 'c' are typed for A and C.
    std::vector<int> typed;  // the same keys from the keyboard; empty: the key codes
    std::string line;        // the entry line last drawn
    // True when the final key was refused: in "B5 digit past the top", 3276 then 9 would give
    // 32769, above 32767, so the 9 is refused and the line stays +03276.
    bool beeps;              // the last key was refused
    // Words are four hex digits of the 16-bit two's complement, double words eight: "B5 minus"
    // gives -1234, and 65536 - 1234 = 64302 = FB2E; "B10 minus" gives -98 as FFFFFF9E.
    std::string written;     // what CR writes, after the device
};

inline const std::vector<KeypadSequence>& keypad_sequences() {
    // A local static, so the rows are built once and the returned reference stays valid for the
    // whole run.
    static const std::vector<KeypadSequence> sequences = {
        {"B5 minus",
         ValueFormat::kB5,
         {'1', '2', '3', '4', kKeyMinus},
         {},
         "-01234",
         false,
         "word FB2E"},
        {"B5 digit past the top",
         ValueFormat::kB5,
         {'3', '2', '7', '6', '9'},
         {},
         "+03276",
         true,
         "word 0CCC"},
        {"B5 up to the top",
         ValueFormat::kB5,
         {'3', '2', '7', '6', '7', '1'},
         {},
         "+32767",
         true,
         "word 7FFF"},
        {"B5 3277 takes no digit",
         ValueFormat::kB5,
         {'3', '2', '7', '7', '9'},
         {},
         "+03277",
         true,
         "word 0CCD"},
        {"B5 CLR then past the top",
         ValueFormat::kB5,
         {'3', '2', '7', '7', kKeyClr, '3', '2', '7', '6', '8'},
         {},
         "+03276",
         true,
         "word 0CCC"},
        {"B5 two refused",
         ValueFormat::kB5,
         {'3', '2', '7', '6', '8', '9'},
         {},
         "+03276",
         true,
         "word 0CCC"},
        {"B5 CLR", ValueFormat::kB5, {'9', kKeyClr, '7'}, {}, "+00007", false, "word 0007"},
        {"H4 keeps four digits",
         ValueFormat::kH4,
         {'1', '2', '3', '4', '5'},
         {},
         "2345",
         false,
         "word 2345"},
        {"H4 CLR, either case",
         ValueFormat::kH4,
         {'A', 'B', kKeyClr, 'C', 'F'},
         {'a', 'B', kKeyClr, 'c', 'f'},
         "00CF",
         false,
         "word 00CF"},
        {"B10 minus",
         ValueFormat::kB10,
         {'9', '8', kKeyMinus},
         {},
         "-0000000098",
         false,
         "dword FFFFFF9E"},
        {"B10 six digits",
         ValueFormat::kB10,
         {'1', '2', '3', '4', '5', '6', kKeyMinus},
         {},
         "-0000123456",
         false,
         "dword FFFE1DC0"},
        {"B10 lowest but one",
         ValueFormat::kB10,
         {'2', '1', '4', '7', '4', '8', '3', '6', '4', '7', kKeyMinus},
         {},
         "-2147483647",
         false,
         "dword 80000001"},
        {"B10 digit past the top",
         ValueFormat::kB10,
         {'2', '1', '4', '7', '4', '8', '3', '6', '4', '8'},
         {},
         "+0214748364",
         true,
         "dword 0CCCCCCC"},
        {"H8 keeps eight digits",
         ValueFormat::kH8,
         {'F', 'E', 'D', 'C', 'B', 'A', '9', '8', '7'},
         {},
         "EDCBA987",
         false,
         "dword EDCBA987"},
        {"H8 letters and digits",
         ValueFormat::kH8,
         {'A', 'B', 'C', 'D', '1', '2', '3', '4'},
         {},
         "ABCD1234",
         false,
         "dword ABCD1234"},
        {"H8 lower case typed",
         ValueFormat::kH8,
         {'D', 'E', 'A', 'D', '0', 'B', 'E', 'E', 'F'},
         {'d', 'e', 'a', 'd', '0', 'b', 'e', 'e', 'f'},
         "EAD0BEEF",
         false,
         "dword EAD0BEEF"},
        {"character SH and SP",
         ValueFormat::kNone,
         {'Q', kKeyShift, 'W', kKeySpace, '7'},
         {},
         "Qw 7",
         false,
         "text Qw 7"},
        {"character full, then BS",
         ValueFormat::kNone,
         {'A', 'B', 'C', 'D', 'E', kKeySpace, kKeyBs, 'F'},
         {},
         "ABCF",
         false,
         "text ABCF"},
        {"character BS after SH",
         ValueFormat::kNone,
         {'Q', kKeyShift, 'W', kKeySpace, '5', 'E', kKeyBs, 'Z'},
         {'q', kKeyShift, 'W', ' ', '5', 'e', '\b', 'z'},
         "Qw z",
         false,
         "text Qw z"},
    };
    return sequences;
}

// B5 and B10 share the decimal keypad, and H4 and H8 the hex one.
inline const KeypadLayout& sequence_layout(const KeypadSequence& s) {
    switch (s.format) {
        case ValueFormat::kB5:
        case ValueFormat::kB10:
            return decimal_keypad();
        case ValueFormat::kH4:
        case ValueFormat::kH8:
            return hex_keypad();
        case ValueFormat::kNone:
            break;
    }
    return char_keypad();
}

}  // namespace kestrel
