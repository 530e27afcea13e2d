// Differences between two screen documents, in words.
#include "screen/screen_diff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kestrel {
namespace {

// The demo-like start of every pair: a push button with lamp, a box and a comment.
void base(DocumentTables& d) {
    // Page 3, slot 15 is the tag every pair starts from; the expected lines name it "page 3 TAG
    // 15" after its type.
    TagRecord& t = d.tag(3, 15);
    t = TagRecord{.in_action = kInSet,
                  .in_dev_letter = 'M',
                  .out_action = 1,
                  .out_dev_letter = 'M',
                  .tag_type = kTagPblGreen,
                  .x = 40,
                  .y = 48,
                  .width = 64,
                  .height = 32,
                  .comment_no = 11};
    // The device numbers are six bytes with no NUL; with the letter M, "000200" shows as M200,
    // without its leading zeros.
    std::memcpy(t.in_dev_no, "000200", 6);
    std::memcpy(t.out_dev_no, "000200", 6);
    d.picture(7, 2) = PictureRecord{.pic_kind = kPicBox, .x1 = 40, .y1 = 40, .x2 = 200, .y2 = 120};
    // Comment 11 in CP932 bytes; the tag's comment_no of 11 refers to it.
    std::strcpy(d.comments[11].data(), "\x89\x5e\x93\x5d\x8f\x80\x94\xf5");  // 運転準備
}

TEST(ScreenDiff, EachDifferenceIsOneLineInWords) {
    struct Pair {
        const char* what;
        std::function<void(DocumentTables&)> change;
        std::vector<std::string> lines;
    };
    const std::vector<Pair> pairs = {
        {"the same", [](DocumentTables&) {}, {}},
        {"a device and a position",
         [](DocumentTables& d) {
             // Both changes to one tag make one line, the input first and then x.
             std::memcpy(d.tag(3, 15).in_dev_no, "000210", 6);
             d.tag(3, 15).x = 48;
         },
         {"page 3 TAG 15 PBL-緑: input M200 → M210, x 40 → 48"}},
        {"a type and a comment number",
         [](DocumentTables& d) {
             d.tag(3, 15).tag_type = kTagPblRed;
             d.tag(3, 15).comment_no = 12;
         },
         {"page 3 TAG 15 PBL-緑: type PBL-緑 → PBL-赤, comment 11 → 12"}},
        {"a tag added and one removed",
         [](DocumentTables& d) {
             d.tag(0, 1) = TagRecord{.out_dev_letter = 'Y',
                                     .tag_type = kTagLampRed,
                                     .x = 8,
                                     .y = 16,
                                     .width = 32,
                                     .height = 32};
             std::memcpy(d.tag(0, 1).out_dev_no, "000010", 6);
             // A default TagRecord counts as a free slot, so clearing slot 15 is reported as a
             // removal that lists what the tag held.
             d.tag(3, 15) = TagRecord{};
         },
         {"page 0 TAG 1 added: LAMP赤 output Y10, (8,16) 32×32",
          "page 3 TAG 15 removed: PBL-緑 input M200, output M200, (40,48) 64×32"}},
        {"a picture changed, one added",
         [](DocumentTables& d) {
             d.picture(7, 2).x2 = 208;
             d.picture(7, 3) = PictureRecord{.pic_kind = kPicText, .x1 = 8, .y1 = 8};
             // The CR LF in the text is shown escaped, so a text with line breaks still takes one
             // line.
             std::strcpy(d.picture(7, 3).pic_text, "A\r\nB");
         },
         {"page 7 picture 2 ＢＯＸ: x2 200 → 208",
          "page 7 picture 3 added: 文字 (8,8) \"A\\r\\nB\""}},
        {"comments changed, added and removed",
         [](DocumentTables& d) {
             std::strcpy(d.comments[11].data(), "\x89\x5e\x93\x5d");  // 運転
             std::strcpy(d.comments[12].data(), "new");
         },
         {"comment 11: 運転準備 → 運転", "comment 12 added: new"}},
        {"bytes no field shows, and the current page",
         [](DocumentTables& d) {
             // Cutting the number to "00020" changes what it shows, M20, so it is reported as a
             // field change.
             d.tag(3, 15).in_dev_no[5] = 0;  // "00020" shows as M20: a real change
             // A byte past the NUL changes no shown text, so only "bytes changed" can report it.
             d.comments[11][100] = 'x';      // behind the NUL
             // A nonzero byte in a free slot is reported the same way, naming the slot "(free)".
             d.tag(9, 9).y = 1;              // a free slot
             d.current_page = 4;
         },
         {"current page: 0 → 4", "page 3 TAG 15 PBL-緑: input M200 → M20",
          "page 9 TAG 9 (free): bytes changed", "comment 11: bytes changed"}},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.what);
        DocumentTables a, b;
        base(a);
        base(b);
        p.change(b);
        // The lines must come in the order given: current page, then the tags, then the comments.
        EXPECT_EQ(describe_differences(a, b), p.lines);
        // The reverse direction is compared by count only, since added and removed trade places
        // and each arrow turns round.
        EXPECT_EQ(describe_differences(b, a).size(), p.lines.size()) << "and the other way";
    }
}

}  // namespace
}  // namespace kestrel
