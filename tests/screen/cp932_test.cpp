#include "screen/cp932.h"

#include <gtest/gtest.h>

#include <array>

namespace kestrel {
namespace {

// Both ways: the characters where CP932 differs from plain Shift-JIS, the
// extension characters, half-width katakana and ordinary kana/kanji.
TEST(Cp932, ConvertsBothWays) {
    struct Row {
        const char* utf8;
        const char* cp932;
    };
    for (const Row r : {
             Row{"～", "\x81\x60"},  // U+FF5E
             Row{"－", "\x81\x7C"},  // U+FF0D
             Row{"\\", "\x5C"},
             Row{"~", "\x7E"},
             Row{"①", "\x87\x40"},   // NEC special characters
             Row{"髙", "\xFB\xFC"},  // IBM extension
             Row{"ｱｲｳﾞ", "\xB1\xB2\xB3\xDE"},
             Row{"あ漢字", "\x82\xA0\x8A\xBF\x8E\x9A"},
             Row{"A\r\nb", "A\r\nb"},
         }) {
        EXPECT_EQ(utf8_to_cp932(r.utf8), r.cp932) << r.utf8;
        EXPECT_EQ(cp932_to_utf8(r.cp932), r.utf8) << r.utf8;
        EXPECT_EQ(cp932_to_utf8_lossy(r.cp932), r.utf8) << r.utf8;
    }
}

// A few characters have no CP932 code of their own and are stored as their
// nearest full-width form; they come back as that form, which stores the same.
TEST(Cp932, StoresNearestFormsThatComeBackAsThemselves) {
    for (const char* text : {"\u00A2", "\u00A3", "\u00AC"}) {  // cent, pound, not
        const auto stored = utf8_to_cp932(text);
        ASSERT_TRUE(stored.has_value()) << text;
        EXPECT_EQ(stored->size(), 2u) << text;
        const auto shown = cp932_to_utf8(*stored);
        ASSERT_TRUE(shown.has_value()) << text;
        EXPECT_EQ(utf8_to_cp932(*shown), stored) << text;
    }
}

TEST(Cp932, ReportsWhatItCannotConvert) {
    for (const char* utf8 : {"€", "😀", "a\xFF"})  // no CP932 code; not UTF-8
        EXPECT_FALSE(utf8_to_cp932(utf8).has_value()) << utf8;
    struct Row {
        const char* cp932;
        const char* lossy;
    };
    for (const Row r : {
             Row{"a\x80z", "a\uFFFDz"}, Row{"\xA0", "\uFFFD"},
             Row{"\xFD\xFE\xFF", "\uFFFD\uFFFD\uFFFD"},
             Row{"x\x82", "x\uFFFD"},       // lead byte cut off at the end
             Row{"\x81\x39z", "\uFFFD9z"},  // lead byte with a bad trail
         }) {
        EXPECT_FALSE(cp932_to_utf8(r.cp932).has_value()) << r.lossy;
        EXPECT_EQ(cp932_to_utf8_lossy(r.cp932), r.lossy);
    }
}

TEST(Cp932, PrefixNeverSplitsADoubleByteCharacter) {
    const std::string a254(254, 'a');
    EXPECT_EQ(cp932_prefix(a254 + "\x82\xA0", 255), a254);
    EXPECT_EQ(cp932_prefix(a254.substr(1) + "\x82\xA0", 255).size(), 255u);
    EXPECT_EQ(cp932_prefix("\xB1\xB2\xB3", 2), "\xB1\xB2") << "half-width kana are one byte";
    EXPECT_EQ(cp932_prefix("\x82\xA0\x82\xA2", 3), "\x82\xA0");
    // A 5C or 7E trail byte is part of its character, not a character of its own.
    EXPECT_EQ(cp932_prefix("\x95\x5C\x83\x7E", 3), "\x95\x5C");
}

TEST(Cp932, StoresTextIntoAFieldCutAt255BytesWithItsNul) {
    std::array<char, 256> field;
    field.fill('#');
    // 127 two-byte characters and one more do not fit: 254 bytes are kept.
    std::string text;
    for (int i = 0; i < 128; ++i)
        text += "表";  // 95 5C
    EXPECT_EQ(store_text_field(text, field), StoreText::kTruncated);
    EXPECT_EQ(std::string(field.data()).size(), 254u);
    EXPECT_EQ(field[254], '\0');
    EXPECT_EQ(field[255], '\0') << "the rest of the field is cleared";
    EXPECT_EQ(text_field_utf8(field), text.substr(0, 127 * 3));

    EXPECT_EQ(store_text_field("1行目\n2行目\r\n3", field), StoreText::kStored);
    EXPECT_EQ(std::string(field.data()), "1\x8D\x73\x96\xDA\r\n2\x8D\x73\x96\xDA\r\n3")
        << "lines are stored separated by CR LF";

    const std::array<char, 256> before = field;
    EXPECT_EQ(store_text_field("price €5", field), StoreText::kUnmappable);
    EXPECT_EQ(field, before) << "an unstorable text leaves the field as it was";
}

TEST(Cp932, ReadsAFieldWithoutItsNulOnlyUpToTheLastByteButOne) {
    std::array<char, 256> field;
    field.fill('a');
    EXPECT_EQ(text_field_utf8(field), std::string(255, 'a'));
    field[3] = '\x80';
    field[4] = '\0';
    EXPECT_EQ(text_field_utf8(field), "aaa\uFFFD");
}

}  // namespace
}  // namespace kestrel
