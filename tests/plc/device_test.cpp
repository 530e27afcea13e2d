/*
 * Checks the PLC device helpers on fields of a letter and six digits: reading the number in the
 * letter's base, finding a device's word and bit in the image, stepping and advancing without
 * leaving the numbering, fitting ranges to the image, parsing typed addresses, and each letter's
 * codes. Each case builds its field with field() and compares the result through text().
 */
#include "plc/device.h"

#include <gtest/gtest.h>

#include "tests_common/device_fields.h"

namespace kestrel {
namespace {

// D and M read in decimal, W, X and B in hex: W000100 is 0x100 = 256. DFFFFFF gives 0 because
// decimal reading stops at the first F.
TEST(Device, NumberIsReadInTheLettersNumbering) {
    const struct {
        const char* field;
        int32_t number;
    } cases[] = {
        {"D000100", 100},   {"W000100", 256}, {"X00001F", 31}, {"M000015", 15},
        {"D00001A", 1},  // decimal reading stops at the first non-digit
        {"B003FFF", 16383}, {"X0000ff", 255}, {"DFFFFFF", 0},  {"XFFFFFF", 0xFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(device_number(field(c.field)), c.number) << c.field;
}

// Word devices have mask 0. A bit device packs 16 bits to a word: M100 is 6×16+4, so word 6 with
// bit 4, and X1FFF is 8191 = 511×16+15, so word 511 with mask 0x8000.
TEST(Device, ImagePlaceOfBitAndWordDevices) {
    const struct {
        const char* field;
        uint32_t word;
        uint16_t mask;
    } cases[] = {
        {"D000100", 100, 0},      {"M000100", 6, 1u << 4}, {"X000100", 16, 1},
        {"X001FFF", 511, 0x8000}, {"R016383", 16383, 0},
    };
    for (const auto& c : cases) {
        const auto place = image_place(field(c.field));
        ASSERT_TRUE(place) << c.field;
        EXPECT_EQ(place->word_index, c.word) << c.field;
        EXPECT_EQ(place->bit_mask, c.mask) << c.field;
    }
    // Beyond the image or unknown: no place at all.
    for (const char* f : {"D099999", "D016384", "XFFFFFF", "Z000001"})
        EXPECT_FALSE(image_place(field(f))) << f;
}

// Up and down stop at the ends of the range, and D099999, which lies beyond D's image, steps to
// its top, D016383. D00001A reads as 1 and steps to 2. Advancing by 16 moves X to 0x10 but M to
// 16, and normalizing drops the part after the first non-digit and uppercases hex digits. Z is
// left unchanged by every operation.
TEST(Device, SteppingAdvancingAndNormalizing) {
    enum Op { kUp, kDown, kAdvance1, kAdvance16, kNormalize };
    const struct {
        const char* before;
        Op op;
        const char* after;
    } cases[] = {
        {"X00001F", kUp, "X000020"},        {"M000015", kUp, "M000016"},
        {"M000000", kDown, "M000000"},      {"R016383", kUp, "R016383"},
        {"Y001F9B", kUp, "Y001F9B"},        {"X002000", kDown, "X001F9B"},
        {"D099999", kUp, "D016383"},        {"B003FFF", kUp, "B003FFF"},
        {"D00001A", kUp, "D000002"},        {"W00000F", kUp, "W000010"},
        {"X000000", kAdvance16, "X000010"}, {"M000000", kAdvance16, "M000016"},
        {"D000009", kAdvance1, "D000010"},  {"W00000F", kAdvance1, "W000010"},
        {"D00001A", kNormalize, "D000001"}, {"X0000ff", kNormalize, "X0000FF"},
        {"Z000001", kUp, "Z000001"},        {"Z000001", kDown, "Z000001"},
        {"Z000001", kAdvance16, "Z000001"}, {"Z00001A", kNormalize, "Z00001A"},
    };
    for (const auto& c : cases) {
        DeviceField f = field(c.before);
        switch (c.op) {
            case kUp:
            case kDown:
                step_device_field(f, c.op == kUp);
                break;
            case kAdvance1:
            case kAdvance16:
                advance_device_field(f, c.op == kAdvance1 ? 1 : 16);
                break;
            case kNormalize:
                normalize_device_field(f);
                break;
        }
        EXPECT_EQ(f.text(), c.after) << c.before << " op " << c.op;
    }
}

// An advance that would leave 0 to 999999 for D, or 0 to FFFFFF for W, is refused rather than
// wrapped, including INT64 extremes and steps beyond the int32 range. A refused advance leaves the
// field unchanged.
TEST(Device, AdvancingNeverWrapsPastTheNumbering) {
    const struct {
        const char* before;
        int64_t step;
        const char* after;  // nullptr: refused, the field unchanged
    } cases[] = {
        {"D999998", 1, "D999999"},
        {"D999999", 1, nullptr},
        {"D000000", -1, nullptr},
        {"D000005", -5, "D000000"},
        {"WFFFFFE", 1, "WFFFFFF"},
        {"WFFFFFF", 1, nullptr},
        {"M000000", INT64_MAX, nullptr},
        {"M999999", INT64_MIN, nullptr},
        {"D000001", int64_t{INT32_MAX} + 2, nullptr},
        {"Z000001", 1, nullptr},
    };
    for (const auto& c : cases) {
        DeviceField f = field(c.before);
        const bool moved = advance_device_field(f, c.step);
        EXPECT_EQ(moved, c.after != nullptr) << c.before << " + " << c.step;
        EXPECT_EQ(f.text(), c.after ? c.after : c.before) << c.before << " + " << c.step;
    }
}

// D's image ends at word 16383, so D016370 with 14 words reaches 16383 and fits, but 15 words do
// not. M262143 is bit 15 of word 16383, and X020000 (0x20000) is already past X's image. Zero
// words and an unknown letter never fit.
TEST(Device, ImageRangesEndAtTheImage) {
    const struct {
        const char* head;
        uint32_t words;
        bool fits;
    } cases[] = {
        {"D016383", 1, true},  {"D016383", 2, false}, {"D016370", 14, true}, {"D016370", 15, false},
        {"D999999", 1, false}, {"M262128", 1, true},  {"M262143", 1, true},  {"M262143", 2, false},
        {"X01FFF0", 1, true},  {"X020000", 1, false}, {"D000000", 0, false}, {"Q000000", 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(image_range_fits(field(c.head), c.words), c.fits) << c.head << " x" << c.words;
}

// Typed addresses are padded to six digits and uppercased. A hex digit in a decimal device, a
// seventh digit or a sign are refused.
TEST(Device, ParsesTypedAddressesAndRefusesBadOnes) {
    EXPECT_EQ(parse_device("D100")->text(), "D000100");
    EXPECT_EQ(parse_device("x1f")->text(), "X00001F");
    EXPECT_EQ(parse_device("W000100")->text(), "W000100");
    for (const char* bad : {"", "D", "Q100", "D1A", "D1234567", "M-1"})
        EXPECT_FALSE(parse_device(bad)) << bad;
}

// device_info is dereferenced here only for letters the table knows.
TEST(Device, LettersAndCodes) {
    EXPECT_TRUE(is_bit_device('X'));
    EXPECT_TRUE(is_bit_device('B'));
    EXPECT_FALSE(is_bit_device('D'));
    EXPECT_FALSE(is_bit_device('Z'));
    EXPECT_EQ(device_info('W')->binary_code, 0xB4);
    EXPECT_STREQ(device_info('R')->ascii_code, "R*");
    EXPECT_EQ(device_info('Y')->image_words, 8192u);
}

}  // namespace
}  // namespace kestrel
