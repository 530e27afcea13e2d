// The JSON form of a screen file: every file comes back byte for byte, and
// JSON that breaks a rule is refused with its place.
#include "screen/screen_json.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "screen/json.h"
#include "screen/screen_file.h"

namespace kestrel {
namespace {

// Dump, load, compare; the JSON of the loaded file is the same JSON.
void expect_round_trip(const DocumentTables& doc) {
    const std::string json = screen_to_json(doc, "dt3");
    // back is built with kForOverwrite; same_tables then compares it with the source, and the
    // second dump must match the first string exactly, so any byte the JSON lost or invented shows
    // as a failure.
    DocumentTables back(kForOverwrite);
    const JsonLoad r = screen_from_json(json, back);
    // ASSERT leaves the helper on a refused load and prints the loader's error, so the comparisons
    // below never run on a partly loaded document.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(same_tables(doc, back));
    EXPECT_EQ(screen_to_json(back, "dt3"), json);
}

// Each case builds a document, most with one kind of damage, and must survive the round trip. When
// shows is not empty, the dump must also contain that piece of JSON, which proves the damage is
// written out and not dropped.
TEST(ScreenJson, EveryFileComesBackByteForByte) {
    struct Case {
        const char* what;
        std::function<void(DocumentTables&)> make;
        const char* shows;  // a part of the JSON the damage shows as, or ""
    };
    const std::vector<Case> cases = {
        {"the demo screen",
         [](DocumentTables& d) {
             // An ASSERT inside the lambda only returns from the lambda. The path is the
             // source-directory macro joined to a literal at compile time.
             ASSERT_EQ(read_dt3(KESTREL_SOURCE_DIR "/examples/demo.dt3", d), FileStatus::kOk);
         },
         ""},
        {"a current page out of range", [](DocumentTables& d) { d.current_page = -7; },
         R"("current_page":-7)"},
        {"bytes after a device number's NUL",
         [](DocumentTables& d) {
             // A lamp type keeps the slot from being free. The device number then holds "12", a
             // NUL and two more bytes; the expected JSON gives the text up to the NUL plus a hex
             // _bytes member holding every byte, including those after the NUL.
             TagRecord& t = d.tag(2, 3);
             t.tag_type = kTagLampRed;
             std::memcpy(t.out_dev_no, "12\0x9", 5);
         },
         R"("out_dev_no":"12","out_dev_no_bytes":"3132007839)"},
        {"a free slot holding fields", [](DocumentTables& d) { d.tag(0, 99).x = 40; },
         R"("tag_type":0,"type_name":"")"},
        {"a letter that is half a double-byte character",
         [](DocumentTables& d) {
             // The single byte cannot stand as text, so the dump must give it as
             // in_dev_letter_bytes "81".
             d.tag(1, 0).tag_type = kTagButton;
             d.tag(1, 0).in_dev_letter = '\x81';
         },
         R"("in_dev_letter_bytes":"81")"},
        {"a picture text without its NUL, and one of two codes for the same character",
         [](DocumentTables& d) {
             // The last picture of the last page fills all kTextBytes with 'a' and has no
             // terminator. The expected pic_text_bytes begins eeef00: the two bytes and then the
             // zero fill, kept beside the readable text.
             PictureRecord& p = d.picture(99, 99);
             p.pic_kind = kPicText;
             std::memset(p.pic_text, 'a', kTextBytes);
             PictureRecord& q = d.picture(5, 0);
             q.pic_kind = kPicText;
             std::memcpy(q.pic_text, "\xEE\xEF", 2);  // shows as U+2170, which is stored as FA 40
         },
         R"("pic_text":"ⅰ","pic_text_bytes":"eeef00)"},
        {"an empty comment with bytes behind its NUL, and one that is no CP932",
         [](DocumentTables& d) {
             // Comment 3 stays empty because its first byte is zero, but it has a 'z' further on;
             // its text_bytes must begin with zeros. Comment 4 starts with a byte that is not
             // valid alone, followed by a quote, a backslash, CR and LF, which must all come back
             // exactly.
             d.comments[3][200] = 'z';
             std::memcpy(d.comments[4].data(), "\x80\"\\\r\n", 5);
         },
         R"({"no":3,"text":"","text_bytes":"0000)"},
        {"every byte random",
         [](DocumentTables& d) {
             // A fixed seed makes the random document the same on every run, so a failure repeats.
             // The fill covers each byte of the three tables and of current_page.
             std::mt19937 rng(29);
             auto fill = [&rng](void* data, std::size_t n) {
                 auto* b = static_cast<unsigned char*>(data);
                 for (std::size_t i = 0; i < n; ++i)
                     b[i] = static_cast<unsigned char>(rng());
             };
             fill(d.tags.data(), d.tags.bytes());
             fill(d.comments.data(), d.comments.bytes());
             fill(d.pictures.data(), d.pictures.bytes());
             fill(&d.current_page, sizeof d.current_page);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh document for each case keeps one case's damage out of the next.
        DocumentTables doc;
        c.make(doc);
        expect_round_trip(doc);
        const std::string json = screen_to_json(doc, "dt3");
        // An empty shows string has a NUL as its first character, so the search is skipped; on a
        // miss the first 600 characters of the JSON are printed.
        if (*c.shows) {
            EXPECT_NE(json.find(c.shows), std::string::npos) << json.substr(0, 600);
        }
    }
}

// The demo file's JSON needs no _bytes member at all. Two members of page 0 slot 0 are then edited
// in the text, and the load must take both and change nothing else.
TEST(ScreenJson, CleanRecordsNeedNoBytesAndAnEditedValueIsTaken) {
    DocumentTables demo(kForOverwrite);
    ASSERT_EQ(read_dt3(KESTREL_SOURCE_DIR "/examples/demo.dt3", demo), FileStatus::kOk);
    std::string json = screen_to_json(demo, "dt3");
    EXPECT_EQ(json.find("_bytes"), std::string::npos);

    const std::string from = R"("page":0,"slot":0,"tag_type":1,)";
    ASSERT_NE(json.find(from), std::string::npos);
    // Searching from the start of that tag keeps each match inside its record. The replacement
    // lengths are the old texts: "x":12, is 7 characters and "in_dev_no":"000100" is 20.
    const std::size_t x = json.find(R"("x":12,)", json.find(from));
    json.replace(x, 7, R"("x":20,)");
    const std::size_t device = json.find(R"("in_dev_no":"000100")", json.find(from));
    json.replace(device, 20, R"("in_dev_no":"000210")");
    DocumentTables edited(kForOverwrite);
    ASSERT_TRUE(screen_from_json(json, edited).ok);
    EXPECT_EQ(+edited.tag(0, 0).x, 20);
    EXPECT_EQ(std::string(edited.tag(0, 0).in_dev_no, 6), "000210");
    // Putting the two edited members back from demo means that any remaining difference fails
    // same_tables.
    edited.tag(0, 0).x = demo.tag(0, 0).x;
    std::memcpy(edited.tag(0, 0).in_dev_no, demo.tag(0, 0).in_dev_no, kDevNoChars);
    EXPECT_TRUE(same_tables(edited, demo)) << "nothing else changed";
}

// Syntax errors must give a line and column, and screen rule errors a path such as tags[0].x. with
// replaces the first match of from, which must occur in tag, and wraps the tag in a document with
// no pictures or comments.
TEST(ScreenJson, RefusalsNameThePlaceAndTheRule) {
    // A whole tag of the given members, with one replaced.
    const std::string tag =
        R"({"page":3,"slot":15,"tag_type":4,"type_name":"PBL-緑","in_action":3,)"
        R"("in_dev_letter":"M","in_dev_no":"000200","out_action":1,"out_dev_letter":"M",)"
        R"("out_dev_no":"000200","auto_flag":0,"off_flag":0,"time_value":0,"page_flag":0,)"
        R"("page_no":0,"x":40,"y":48,"width":64,"height":32,"x2":104,"y2":80,)"
        R"("comment_no":0,"char_count":0})";
    auto with = [&tag](std::string_view from, std::string_view to) {
        std::string t = tag;
        t.replace(t.find(from), from.size(), to);
        return R"({"layout":"dt3","current_page":0,"tags":[)" + t +
               R"(],"pictures":[],"comments":[]})";
    };
    const std::string doc_head = R"({"layout":"dt3","current_page":0,)";
    struct Case {
        std::string json;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"{\"layout\":\"dt3\",", "line 1, column 17: a member name in quotes expected"},
        {"[1,\n 2,,3]", "line 2, column 4: a value expected"},
        {with(R"("x":40)", R"("x":4096.5)"), "tags[0].x: 4096.5 is not a whole number in"},
        {with(R"("x":40)", R"("x":2147483648)"),
         "tags[0].x: 2147483648 is not in -2147483648..2147483647"},
        {with(R"("x":40)", R"("x":"40")"), "tags[0].x: a number expected"},
        {with(R"("page":3)", R"("page":100)"), "tags[0].page: 100 is not in 0..99"},
        {with(R"("y":48,)", ""), "tags[0]: member \"y\" is missing"},
        {with(R"("y":48,)", R"("y":48,"z":1,)"), "tags[0].z: no such member here"},
        {with(R"("type_name":"PBL-緑")", R"("type_name":"PBL-赤")"),
         "tags[0].type_name: tag_type 4 is \"PBL-緑\"; change tag_type to change the type"},
        {with(R"("in_dev_no":"000200")", R"("in_dev_no":"0002000")"),
         "tags[0].in_dev_no: \"0002000\" is 7 bytes in CP932, at most 6"},
        {with(R"("in_dev_letter":"M")", R"("in_dev_letter":"😀")"),
         "tags[0].in_dev_letter: \"😀\" holds a character CP932 cannot store"},
        {with(R"("in_dev_no":"000200")", R"("in_dev_no":"¬")"),
         "tags[0].in_dev_no: \"¬\" is stored as \"￢\"; write that"},
        {with(R"("in_dev_no":"000200")", R"("in_dev_no":"0\u0000")"),
         "tags[0].in_dev_no: holds U+0000"},
        {with(R"("in_dev_no":"000200")",
              R"("in_dev_no":"000210","in_dev_no_bytes":"303030323030")"),
         "tags[0].in_dev_no: \"000210\" is not the text of in_dev_no_bytes (\"000200\")"},
        {with(R"("in_dev_no":"000200")", R"("in_dev_no":"000200","in_dev_no_bytes":"3030")"),
         "tags[0].in_dev_no_bytes: 12 hexadecimal digits expected"},
        {R"({"layout":"dt3","current_page":0,"tags":[)" + tag + "," + tag +
             R"(],"pictures":[],"comments":[]})",
         "tags[1]: page 3 slot 15 is given already by tags[0]"},
        {doc_head + R"("tags":[],"pictures":[],"comments":[{"no":3000,"text":"a"}]})",
         "comments[0].no: 3000 is not in 0..2999"},
        {doc_head + R"("tags":[],"pictures":[{"page":0,"slot":0,"pic_kind":1,"pic_text":")" +
             std::string(256, 'a') + R"(","x1":0,"y1":0,"x2":0,"y2":0}],"comments":[]})",
         "pictures[0].pic_text: \"aaa"},
        {doc_head + R"("tags":{},"pictures":[],"comments":[]})", "tags: an array […] expected"},
        {R"({"layout":"dt4","current_page":0,"tags":[],"pictures":[],"comments":[]})",
         "layout: \"dt3\", \"old30\" or \"old50\" expected"},
        {doc_head + R"("pictures":[],"comments":[]})", "the document: member \"tags\" is missing"},
        {std::string(100, '[') + std::string(100, ']'), "nested too deeply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.substr(0, 200));
        DocumentTables doc(kForOverwrite);
        const JsonLoad r = screen_from_json(c.json, doc);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
    DocumentTables good(kForOverwrite);
    // Replacing x:40 with itself yields the base tag. It must load, so each refusal above comes
    // from its one changed member.
    const JsonLoad ok = screen_from_json(with(R"("x":40)", R"("x":40)"), good);
    EXPECT_TRUE(ok.ok) << ok.error << " (the table's base tag itself is good)";
}

// A refusal quotes what the file holds: control characters come out escaped,
// so that a file cannot drive the terminal, and a long text is cut short.
TEST(ScreenJson, RefusalsQuoteTheFileSafelyAndShort) {
    const std::string doc_head = R"({"layout":"dt3","current_page":0,)";
    const std::string tail = R"(,"x1":0,"y1":0,"x2":0,"y2":0}],"comments":[]})";
    const auto picture = [&](const std::string& text) {
        return doc_head + R"("tags":[],"pictures":[{"page":0,"slot":0,"pic_kind":1,"pic_text":")" +
               text + "\"" + tail;
    };
    struct Case {
        std::string json;
        const char* error;
    };
    // Escape sequences appear in member names and at the start of a text. The size case uses a 1
    // << 20 byte text, which gives the 1048576 in its message. Other cases use a page number of
    // 100000 digits and a member name of 1 << 20 bytes after as many spaces. Each message must
    // still quote its place while staying short.
    const std::vector<Case> cases = {
        {R"({"\u001b[2J":1,"\u001b[2J":2})", "member \"\\u001b[2J\" given twice"},
        {R"({"\u001b]0;x\u0007\u009b":1})", "\\u001b]0;x\\u0007\\u009b: no such member here"},
        {picture("\\u001b[31m" + std::string(300, 'a')), "\"\\u001b[31maaa"},
        {picture(std::string(1 << 20, 'a')), "aaa…\" is 1048576 bytes in CP932, at most 255"},
        {doc_head + R"("tags":[],"pictures":[{"page":)" + std::string(100000, '9') + "}]}",
         "pictures[0].page: 999"},
        {"{" + std::string(1 << 20, ' ') + "\"" + std::string(1 << 20, 'n') + "\":1}",
         ": no such member here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json.substr(0, 80));
        DocumentTables doc(kForOverwrite);
        const JsonLoad r = screen_from_json(c.json, doc);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        // Each error must stay under 300 bytes and hold no byte below 0x20 and no DEL.
        EXPECT_LT(r.error.size(), 300u) << r.error.substr(0, 300);
        for (const char ch : r.error)
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << r.error;
    }
}

TEST(Json, StringsAndNumbers) {
    // The escapes, including a surrogate pair, must decode to UTF-8 text. -0 reads as the integer
    // 0. A number written with an exponent gives no integer even when its value is whole.
    const JsonParse p = parse_json(R"([" \u00e9\ud83d\ude00\n", -0, 12, 1.5e3, true, null])");
    ASSERT_TRUE(p.value) << p.error;
    EXPECT_EQ(p.value->items[0].text, " é😀\n");
    EXPECT_EQ(p.value->items[1].integer(), 0);
    EXPECT_EQ(p.value->items[2].integer(), 12);
    EXPECT_FALSE(p.value->items[3].integer());
    // A duplicate is found at once however many members come before it (the
    // members were compared pairwise, which took minutes here).
    std::string many = "{";
    // 200000 distinct members come before a repeat of the first one. The same prefix must still
    // parse when the last name is new.
    for (int i = 0; i < 200000; ++i)
        many += "\"m" + std::to_string(i) + "\":0,";
    const JsonParse twice = parse_json(many + "\"m0\":1}");
    EXPECT_NE(twice.error.find("member \"m0\" given twice"), std::string::npos) << twice.error;
    EXPECT_TRUE(parse_json(many + "\"last\":1}").value);
    // The values are counted, so that a file of empty arrays cannot take
    // gigabytes (each value costs some 90 bytes); a full screen file's JSON
    // holds fewer than half a million.
    std::string values = "[";
    // kMaxJsonValues - 2 zeros, the final 0 and the array itself make exactly kMaxJsonValues
    // values, which is accepted. One more zero goes over the limit, and the message names it as
    // 1000000.
    for (int i = 0; i < kMaxJsonValues - 2; ++i)  // and the array itself
        values += "0,";
    EXPECT_TRUE(parse_json(values + "0]").value);
    EXPECT_NE(parse_json(values + "0,0]").error.find("more than 1000000 values"),
              std::string::npos);
    // A byte-order mark that an editor put before the text is passed over,
    // and columns count from after it.
    EXPECT_TRUE(parse_json("\xEF\xBB\xBF[1]").value);
    // Counted from after the mark, column 4 is the second comma of [1,,2].
    EXPECT_EQ(parse_json("\xEF\xBB\xBF[1,,2]").error, "line 1, column 4: a value expected");
    // The refused inputs are a lone high surrogate, a bare continuation byte, a two-byte overlong
    // form, a leading zero, a number ending in a dot, a repeated member, a raw tab in a string,
    // text after the value, and empty input.
    for (const char* bad : {"\"\\ud800\"", "\"\x80\"", "\"\xC0\xAF\"", "01", "1.",
                            "{\"a\":1,\"a\":2}", "\"a\tb\"", "[1] x", ""})
        EXPECT_FALSE(parse_json(bad).value) << bad;
}

}  // namespace
}  // namespace kestrel
