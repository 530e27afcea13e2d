/*
 * Tests the three keypad bitmaps, the digit arithmetic behind numeric entry, and how a click
 * becomes an entry. A click in page coordinates is made relative to the tag, turned into a key
 * code by keypad_key_at, and handed to numeric_key or char_key. Those update a KeypadEntries value
 * and draw the entry line on a Canvas, returning true only when CR is pressed. The KeypadPress
 * fixture keeps one recording canvas and one entries value for the whole test, so tests that run
 * several sequences reset both between them.
 */
#include "runtime/keypad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "tests_common/keypad_press.h"
#include "tests_common/keypad_sequences.h"
#include "tests_common/recording_canvas.h"

namespace kestrel {
namespace {

struct Point {
    int x;
    int y;
};

// The middle of the key with this code, relative to the tag.
Point key_centre(const KeypadLayout& layout, int code) {
    // Takes the integer midpoint of the key's area. With the strict hit test shown below, that
    // midpoint hits the key as long as the key spans more than one pixel each way.
    for (const KeypadKey& k : layout.keys) {
        if (k.code == code)
            return {(k.area.left + k.area.right) / 2, (k.area.top + k.area.bottom) / 2};
    }
    // A nonfatal failure: the test goes on with the origin, which the later checks then report as
    // the wrong key.
    ADD_FAILURE() << "no key " << code;
    return {0, 0};
}

TEST(KeypadGeometry, KeysLieInsideTheBitmapAndDoNotOverlap) {
    for (const KeypadLayout* layout : {&decimal_keypad(), &hex_keypad(), &char_keypad()}) {
        for (const KeypadKey& k : layout->keys) {
            EXPECT_GE(k.area.left, 0);
            EXPECT_GE(k.area.top, 0);
            // right and bottom are pixel indices, so even the edge itself must lie within width
            // and height.
            EXPECT_LT(k.area.right, layout->width);
            EXPECT_LT(k.area.bottom, layout->height);
            const Point c = key_centre(*layout, k.code);
            // Ties each key's stored area to what keypad_key_at reports for a point inside it.
            EXPECT_EQ(keypad_key_at(*layout, c.x, c.y), k.code) << k.legend;
        }
        // Every pixel hits at most one key, and the one whose area holds it.
        for (int y = 0; y < layout->height; ++y) {
            for (int x = 0; x < layout->width; ++x) {
                int hits = 0;
                for (const KeypadKey& k : layout->keys)
                    hits +=
                        k.area.left < x && x < k.area.right && k.area.top < y && y < k.area.bottom;
                // ASSERT stops this layout at the first overlapping pixel rather than reporting
                // every pixel of the overlap.
                ASSERT_LE(hits, 1) << x << "," << y;
            }
        }
    }
}

TEST(KeypadGeometry, HitAreasAreStrictlyInsideTheBounds) {
    struct Case {
        const KeypadLayout* layout;
        int x, y, code;
    };
    // Border pixels miss: on the decimal pad, y 149 is still CLR, y 151 is already '-', and the
    // shared border at y 150 is kKeyNone. Points in the entry window or between keys are kKeyNone
    // too.
    const Case cases[] = {
        {&decimal_keypad(), 4, 33, '1'},
        {&decimal_keypad(), 3, 40, kKeyNone},
        {&decimal_keypad(), 46, 40, kKeyNone},
        {&decimal_keypad(), 47, 40, kKeyNone},
        {&decimal_keypad(), 10, 64, kKeyNone},
        {&decimal_keypad(), 10, 65, kKeyNone},
        {&decimal_keypad(), 135, 165, kKeyMinus},
        {&decimal_keypad(), 100, 135, kKeyClr},
        {&decimal_keypad(), 100, 149, kKeyClr},
        {&decimal_keypad(), 100, 150, kKeyNone},
        {&decimal_keypad(), 100, 151, kKeyMinus},
        {&decimal_keypad(), 100, 166, kKeyNone},
        {&decimal_keypad(), 60, 10, kKeyNone},  // the entry window
        {&hex_keypad(), 94, 233, kKeyClr},
        {&hex_keypad(), 50, 220, kKeyCr},
        {&hex_keypad(), 20, 180, 'C'},
        {&hex_keypad(), 20, 234, kKeyNone},
        {&char_keypad(), 4, 33, '1'},
        {&char_keypad(), 290, 149, kKeyCr},
        {&char_keypad(), 31, 40, kKeyNone},
        {&char_keypad(), 280, 100, kKeyShift},
        {&char_keypad(), 230, 140, kKeyBs},
        {&char_keypad(), 260, 140, kKeySpace},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keypad_key_at(*c.layout, c.x, c.y), c.code) << c.x << "," << c.y;
}

TEST(KeypadArithmetic, DigitsStayWithinTheirFormats) {
    // A digit that would leave the word is refused; it never wraps.
    struct Case {
        // Each helper returns the new entry, or nullopt when the digit would leave the format's
        // range.
        std::optional<int32_t> (*after)(int32_t, int);
        int32_t entry;
        int digit;
        std::optional<int32_t> result;
    };
    // The digit is added to ten times the entry even when the entry is negative: -5 then 3 gives
    // -50 + 3 = -47. For b5, 3276 then 7 gives 32767 but 8 is refused, and -3277 then 0 (-32770)
    // is refused.
    const Case cases[] = {
        {b5_after_digit, 123, 4, 1234},
        {b5_after_digit, 3276, 7, 32767},
        {b5_after_digit, 3276, 8, std::nullopt},
        {b5_after_digit, 3276, 9, std::nullopt},
        {b5_after_digit, 3277, 0, std::nullopt},
        {b5_after_digit, 0, 0, 0},
        {b5_after_digit, -5, 3, -47},
        {b5_after_digit, -3276, 9, -32751},
        {b5_after_digit, -3277, 0, std::nullopt},
        {b10_after_digit, 214748363, 9, 2147483639},
        {b10_after_digit, 214748364, 7, 2147483647},
        {b10_after_digit, 214748364, 8, std::nullopt},
        {b10_after_digit, -214748364, 0, -2147483640},
        {b10_after_digit, -214748365, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.after(c.entry, c.digit), c.result) << c.entry << " " << c.digit;
    // h4 keeps the last four digits, h8 the last eight.
    EXPECT_EQ(h4_after_digit(0x1234, 5), 0x2345);
    // h4 shifts left one hex digit and keeps 16 bits: 0x1234 then 5 gives 0x12345, cut to 0x2345.
    EXPECT_EQ(h4_after_digit(0xFFFF, 0xF), 0xFFFF);
    EXPECT_EQ(h8_after_digit(0x12345678, 9), 0x23456789u);
    EXPECT_EQ(negate_entry(1234), -1234);
    // Negating INT32_MIN would overflow, so it is returned unchanged.
    EXPECT_EQ(negate_entry(INT32_MIN), INT32_MIN) << "no overflow";
}

// A click at (mouse_x, mouse_y) on a keypad tag at (tag_x, tag_y), as the page
// hands it on: the key under the mouse to the keypad's handler.
bool press_numeric_key(Canvas& c, KeypadEntries& e, ValueFormat format, int32_t tag_x,
                       int32_t tag_y, int mouse_x, int mouse_y) {
    // Both hex formats use the hex pad; every other format, kNone included, uses the decimal pad.
    const KeypadLayout& pad =
        format == ValueFormat::kH4 || format == ValueFormat::kH8 ? hex_keypad() : decimal_keypad();
    return numeric_key(c, e, format, tag_x, tag_y,
                       keypad_key_at(pad, int64_t{mouse_x} - tag_x, int64_t{mouse_y} - tag_y));
}
bool press_char_key(Canvas& c, KeypadEntries& e, int32_t tag_x, int32_t tag_y, int mouse_x,
                    int mouse_y, int32_t char_count) {
    return char_key(
        c, e, tag_x, tag_y,
        keypad_key_at(char_keypad(), int64_t{mouse_x} - tag_x, int64_t{mouse_y} - tag_y),
        char_count);
}
class KeypadPress : public ::testing::Test {
  protected:
    static constexpr int kTagX = 100, kTagY = 40;
    // Presses the keys given by code on a keypad at (kTagX, kTagY); returns the CR results.
    template <typename Press>
    std::string press(const KeypadLayout& layout, const std::vector<int>& codes, Press fn) {
        std::string results;
        for (int code : codes) {
            const Point c = key_centre(layout, code);
            // Each press adds '1' when it returned true (CR) and '0' otherwise, so "001" means
            // only the third key completed the entry.
            results += fn(kTagX + c.x, kTagY + c.y) ? '1' : '0';
        }
        return results;
    }
    RecordingCanvas canvas;
    KeypadEntries e;
};

// The last entry line drawn, beeps left out.
std::string last_line(const RecordingCanvas& canvas) {
    // Walks back from the newest call to the first "text " draw, skipping trailing beeps.
    for (auto it = canvas.calls.rbegin(); it != canvas.calls.rend(); ++it) {
        if (it->starts_with("text ")) return *it;
    }
    return "";
}

bool same_entry(const KeypadEntries& a, const KeypadEntries& b) {
    return a.b5 == b.b5 && a.h4 == b.h4 && a.b10 == b.b10 && a.h8 == b.h8 && a.text == b.text &&
           a.lower_case == b.lower_case;
}

TEST_F(KeypadPress, SequencesDrawTheEntryLineAndCrLeavesTheEntryForTheWrite) {
    // Where each format draws its line on a tag at (100, 40), and the line after CR.
    struct Line {
        ValueFormat format;
        const char* at;
        std::string empty;
    };
    // Where each format draws its line on a tag at (100, 40), and the blank line drawn after CR.
    // The blank is 30 spaces for character entry.
    const Line lines[] = {
        {ValueFormat::kB5, "text 150,46 ", "+00000"},
        {ValueFormat::kH4, "text 150,46 ", "0000"},
        {ValueFormat::kB10, "text 130,46 ", "+0000000000"},
        {ValueFormat::kH8, "text 120,46 ", "00000000"},
        {ValueFormat::kNone, "text 105,46 ", std::string(30, ' ')},
    };
    for (const KeypadSequence& s : keypad_sequences()) {
        SCOPED_TRACE(s.what);
        const Line& line = *std::find_if(std::begin(lines), std::end(lines),
                                         [&](const Line& l) { return l.format == s.format; });
        auto key = [&](int mx, int my) {
            return s.format == ValueFormat::kNone
                       ? press_char_key(canvas, e, kTagX, kTagY, mx, my, 4)
                       : press_numeric_key(canvas, e, s.format, kTagX, kTagY, mx, my);
        };
        e = KeypadEntries{};
        canvas.calls.clear();
        // None of the sequence's keys is CR, so every press must return false.
        EXPECT_EQ(press(sequence_layout(s), s.keys, key), std::string(s.keys.size(), '0'));
        EXPECT_EQ(last_line(canvas), line.at + ("\"" + s.line + "\""));
        // The last call is a beep exactly when the sequence holds a refused key.
        EXPECT_EQ(canvas.calls.back() == "beep", s.beeps) << "a refused key beeps, no more";
        const KeypadEntries typed = e;
        EXPECT_EQ(press(sequence_layout(s), {kKeyCr}, key), "1");
        // CR leaves the typed value in place; only the drawn line is blanked.
        EXPECT_TRUE(same_entry(e, typed)) << "the caller writes the entry, then resets it";
        EXPECT_EQ(canvas.calls.back(), line.at + ("\"" + line.empty + "\""));
    }
}

TEST_F(KeypadPress, APressOnTheEntryWindowOnlyRedrawsTheLine) {
    auto b5 = [&](int mx, int my) {
        return press_numeric_key(canvas, e, ValueFormat::kB5, kTagX, kTagY, mx, my);
    };
    press(decimal_keypad(), {'1', '2'}, b5);
    canvas.calls.clear();
    // (60, 10) relative to the tag is the entry window, which is no key: the value stays 12 and
    // only the line is redrawn.
    EXPECT_FALSE(
        press_numeric_key(canvas, e, ValueFormat::kB5, kTagX, kTagY, kTagX + 60, kTagY + 10));
    EXPECT_EQ(e.b5, 12);
    EXPECT_EQ(canvas.calls, std::vector<std::string>{"text 150,46 \"+00012\""});
}

TEST_F(KeypadPress, BackspaceFromTheKeyboardTakesTheLastDigitOff) {
    auto b5 = [&](int mx, int my) {
        return press_numeric_key(canvas, e, ValueFormat::kB5, kTagX, kTagY, mx, my);
    };
    press(decimal_keypad(), {'3', '2', '7', '6', '7'}, b5);
    // The numeric keypads have no key for it.
    ASSERT_EQ(keypad_key_typed(decimal_keypad(), kKeyBs), kKeyBs);
    ASSERT_EQ(keypad_key_typed(hex_keypad(), kKeyBs), kKeyBs);
    EXPECT_FALSE(numeric_key(canvas, e, ValueFormat::kB5, kTagX, kTagY, kKeyBs));
    EXPECT_EQ(e.b5, 3276);
    EXPECT_EQ(canvas.calls.back(), "text 150,46 \"+03276\"");
    press(decimal_keypad(), {kKeyMinus}, b5);
    EXPECT_FALSE(numeric_key(canvas, e, ValueFormat::kB5, kTagX, kTagY, kKeyBs));
    // Backspace divides by ten: -3276 becomes -327, not -328.
    EXPECT_EQ(e.b5, -327) << "truncated toward zero";
    EXPECT_EQ(press(decimal_keypad(), {kKeyCr}, b5), "1");
    EXPECT_EQ(e.b5, -327);

    // For h8, F then E gives 0xFE, and backspace drops one hex digit, leaving 0xF.
    EXPECT_FALSE(numeric_key(canvas, e, ValueFormat::kH8, kTagX, kTagY, 'F'));
    EXPECT_FALSE(numeric_key(canvas, e, ValueFormat::kH8, kTagX, kTagY, 'E'));
    EXPECT_FALSE(numeric_key(canvas, e, ValueFormat::kH8, kTagX, kTagY, kKeyBs));
    EXPECT_EQ(e.h8, 0xFu);
}

TEST_F(KeypadPress, FullCharacterEntryTakesOnlyBackspaceAndCr) {
    auto ch = [&](int mx, int my) { return press_char_key(canvas, e, kTagX, kTagY, mx, my, 4); };
    // SH switches to lower case, so W is entered as w. With a count of 4, "Qw 7" fills the entry.
    press(char_keypad(), {'Q', kKeyShift, 'W', kKeySpace, '7'}, ch);
    EXPECT_EQ(entry_text(e), "Qw 7");
    EXPECT_EQ(canvas.calls.back(), "text 105,46 \"Qw 7\"");

    canvas.calls.clear();
    // With the entry full, letters, SH and SPACE are all refused without a draw, and SH keeps its
    // state.
    EXPECT_EQ(press(char_keypad(), {'A', kKeyShift, kKeySpace}, ch), "000");
    EXPECT_EQ(entry_text(e), "Qw 7");
    EXPECT_TRUE(e.lower_case) << "SH is ignored while the entry is full";
    EXPECT_TRUE(canvas.calls.empty()) << "a full entry is not redrawn";

    press(char_keypad(), {kKeyBs}, ch);
    EXPECT_EQ(entry_text(e), "Qw ");
    // Backspace draws a blank line first, then the shortened text over it.
    EXPECT_EQ(canvas.calls,
              (std::vector<std::string>{"text 105,46 \"" + std::string(30, ' ') + "\"",
                                        "text 105,46 \"Qw \""}));
    // Lower case is still on from the earlier SH, so Z is entered as z.
    press(char_keypad(), {'Z'}, ch);
    EXPECT_EQ(entry_text(e), "Qw z");
    EXPECT_EQ(press(char_keypad(), {kKeyCr}, ch), "1");
    EXPECT_EQ(canvas.calls.back(), "text 105,46 \"" + std::string(30, ' ') + "\"");
}

TEST_F(KeypadPress, CharacterCountFromABadRecordNeverOverrunsTheEntry) {
    // The count clamps into 0..20: no count lets the entry grow past 20.
    const struct {
        int32_t count;
        std::size_t typed;
    } cases[] = {{0, 0}, {-1, 0}, {1, 1}, {21, 20}, {1000, 20}, {INT32_MAX, 20}};
    for (const auto& c : cases) {
        e = KeypadEntries{};
        // 300 presses of K, far beyond 20, so any count that was not clamped would show as a
        // longer entry.
        for (int i = 0; i < 300; ++i) {
            const Point k = key_centre(char_keypad(), 'K');
            press_char_key(canvas, e, kTagX, kTagY, kTagX + k.x, kTagY + k.y, c.count);
        }
        EXPECT_EQ(entry_text(e), std::string(c.typed, 'K')) << c.count;
    }
    // A tag far off the page: the press misses without overflowing.
    EXPECT_FALSE(press_numeric_key(canvas, e, ValueFormat::kB5, INT32_MIN, INT32_MAX, 10, 10));
}

}  // namespace
}  // namespace kestrel
