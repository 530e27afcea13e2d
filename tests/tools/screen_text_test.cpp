/*
 * Checks the screen text parser on three kinds of input: a sample text that fills tags, comments
 * and a picture, a set of one-line mistakes, and the demo file shipped with the sources. Each test
 * makes its own document with make_screen_document and hands it by reference to parse_screen_text.
 * The parser fills the document and returns a ParseResult whose ok, line and message report the
 * first failure.
 */
#include "screen_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "screen/cp932.h"
#include "tests_common/file_text.h"

namespace kestrel::demo {
namespace {

// Tags and pictures land on the page named by the last page line (3), not on current_page (2).
// Derived sizes are traced below. Tag 4 has x=20 and w=80, which gives x2 of 100; y=30 with no h
// gives y2 of 62 through a default height of 32. Tag 6 with chars=5 gets a width of 40 at 8 pixels
// a character.
TEST(ScreenText, TagsPicturesAndCommentsFromTheirLines) {
    auto doc = make_screen_document();
    const char* text =
        "# a comment line\n"
        "current_page 2\n"
        "comment 7 \"運転\\n中\"\n"
        "page 3\n"
        "tag 4 type=pbl_green x=20 y=30 w=80 in=on:X1F out=off:M100 comment=7 page=5\n"
        "tag 5 type=b5_in x=1 y=2 in=D100\n"
        "tag 6 type=char_out x=0 y=0 out=R20 chars=5\r\n"
        "tag 7 type=numeric_set in=W10 value=65535\n"
        "picture 9 kind=text x1=1 y1=2 x2=300 y2=40 text=\"見出し 1\"\n";
    const ParseResult r = parse_screen_text(text, *doc);
    ASSERT_TRUE(r.ok) << r.line << ": " << r.message;
    EXPECT_EQ(doc->current_page, 2);
    // The \n escape inside the quoted comment is stored as a CR LF pair. It shows once the stored
    // CP932 bytes are turned back into UTF-8.
    EXPECT_EQ(cp932_to_utf8(doc->comments[7].data()), "運転\r\n中");

    const TagRecord& pbl = doc->tag(3, 4);
    EXPECT_EQ(+pbl.tag_type, kTagPblGreen);
    EXPECT_EQ(+pbl.in_action, kInOn);
    // in=on:X1F splits into an action and a device. The device is read as seven characters
    // starting at in_dev_letter: the letter, then the number zero-padded to six digits.
    EXPECT_EQ(std::string(&pbl.in_dev_letter, 7), "X00001F");
    EXPECT_EQ(+pbl.out_action, kOutLampOff);
    EXPECT_EQ(std::string(&pbl.out_dev_letter, 7), "M000100");
    EXPECT_EQ(+pbl.x2, 100);
    EXPECT_EQ(+pbl.y2, 62) << "default height 32";
    // A page= key sets page_flag to 1 and stores the number in page_no.
    EXPECT_EQ(+pbl.page_flag, 1);
    EXPECT_EQ(+pbl.page_no, 5);

    const TagRecord& keypad = doc->tag(3, 5);
    // The b5_in keypad gets a fixed 140 by 170 size even though the line gives no w or h.
    EXPECT_EQ(+keypad.in_action, kInB5);
    EXPECT_EQ(+keypad.width, 140);
    EXPECT_EQ(+keypad.height, 170);
    EXPECT_EQ(+doc->tag(3, 6).width, 40) << "8 pixels per character";
    EXPECT_EQ(+doc->tag(3, 6).out_action, kOutChar);
    // The value= key of a numeric_set tag is kept in time_value.
    EXPECT_EQ(+doc->tag(3, 7).time_value, 65535);
    EXPECT_EQ(+doc->tag(3, 7).in_action, kInNumericSet);
    EXPECT_EQ(cp932_to_utf8(doc->picture(3, 9).pic_text), "見出し 1");
}

TEST(ScreenText, MistakesNameTheirLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"tag 0 type=button colour=red", "unknown key 'colour'"},
        {"tag 0 type=lamp_green out=Q100", "not a device: 'Q100'"},
        {"tag 0 type=lamp_green out=M100", "out= needs on: or off: for this type"},
        {"tag 0 type=lamp_green in=set:M100", "this type takes no input"},
        {"tag 100 type=button", "out of range 0..99: 100"},
        {"tag 0 type=knob", "unknown tag type 'knob'"},
        {"comment 1 \"open", "unterminated quote"},
        {"picture 0 kind=circle", "picture needs kind=text, line or box"},
        {"frobnicate", "unknown line 'frobnicate'"},
    };
    for (const Case& c : cases) {
        auto doc = make_screen_document();
        const ParseResult r = parse_screen_text(std::string("page 0\n\n") + c.text, *doc);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.line, 3) << c.text;
        EXPECT_EQ(r.message, c.message) << c.text;
    }
}

TEST(ScreenText, TheDemoShowsEveryTagTypeAndPictureKind) {
    const std::string text = read_file(KESTREL_SOURCE_DIR "/examples/demo.txt");
    auto doc = make_screen_document();
    const ParseResult r = parse_screen_text(text, *doc);
    ASSERT_TRUE(r.ok) << r.line << ": " << r.message;
    std::set<int32_t> types, kinds;
    // The loop collects the type and kind of every slot on page 0, including slots the demo leaves
    // unset. An equal set therefore means each listed type and kind appears and no other does.
    for (int i = 0; i < kSlotsPerPage; ++i) {
        types.insert(+doc->tag(0, i).tag_type);
        kinds.insert(+doc->picture(0, i).pic_kind);
    }
    EXPECT_EQ(types,
              (std::set<int32_t>{0, 1, 2, 3, 4, 5, 21, 22, 23, 24, 25, 26, 27, 28, 31, 32, 51}));
    EXPECT_EQ(kinds, (std::set<int32_t>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace kestrel::demo
