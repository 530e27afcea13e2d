// Copy and paste of page items: the devices moved by offsets within their
// letters' ranges, the fresh comments of pasted labels, the free slots a paste
// needs, where pasted items land, and the clipboard's own format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "runtime/item_clipboard.h"
#include "runtime/offset_paste_model.h"
#include "runtime/tag_editor_model.h"
#include "runtime/tag_list.h"
#include "screen/cp932.h"
#include "tests_common/tag_builder.h"

namespace kestrel {
namespace {

constexpr int kPage = 3;

std::string in_text(const TagRecord& t) {
    return t.in_action == kInNone ? ""
                                  : device_display(DeviceField::make(t.in_dev_letter, t.in_dev_no));
}
std::string out_text(const TagRecord& t) {
    return t.out_action == kOutNone
               ? ""
               : device_display(DeviceField::make(t.out_dev_letter, t.out_dev_no));
}

void set_comment(ScreenDocument& doc, int k, const char* text) {
    doc.comments[static_cast<std::size_t>(k)].fill(0);
    std::strcpy(doc.comments[static_cast<std::size_t>(k)].data(), text);
}

// One tag copied and pasted with offsets; "" for a device the tag lacks, "refused"
// when the paste must refuse.
struct OffsetCase {
    const char* what;
    int32_t type;
    int32_t in_action;
    const char* in;
    int32_t out_action;
    const char* out;
    int32_t char_count;
    DeviceOffset offset;
    const char* new_in;
    const char* new_out;
};

TEST(ItemClipboard, OffsetsMoveEachDeviceByItsKindWithinItsRange) {
    const OffsetCase cases[] = {
        {"decimal word", kTagB5Input, kInB5, "D000100", 0, "", 0, {10, 99}, "D110", ""},
        {"decimal bits, word offset ignored",
         kTagPblGreen,
         kInOn,
         "M000100",
         kOutLampOn,
         "M000200",
         0,
         {5, 16},
         "M116",
         "M216"},
        {"hexadecimal X", kTagButton, kInSet, "X00001F", 0, "", 0, {0, 1}, "X20", ""},
        {"hexadecimal Y lamp", kTagLampRed, 0, "", kOutLampOn, "Y00000F", 0, {0, 0x11}, "", "Y20"},
        {"hexadecimal B", kTagButton, kInOn, "B0000FF", 0, "", 0, {0, 1}, "B100", ""},
        {"hexadecimal W", kTagH4Output, 0, "", kOutH4, "W0000FF", 0, {1, 0}, "", "W100"},
        {"double word at the end of D",
         kTagB10Output,
         0,
         "",
         kOutB10,
         "D016380",
         0,
         {2, 0},
         "",
         "D16382"},
        {"double word one past the end",
         kTagB10Output,
         0,
         "",
         kOutB10,
         "D016380",
         0,
         {3, 0},
         "",
         "refused"},
        {"numeric setting writes two words",
         kTagNumericSet,
         kInNumericSet,
         "D016383",
         0,
         "",
         0,
         {0, 0},
         "refused",
         ""},
        {"character output of 20 at the end",
         kTagCharOutput,
         0,
         "",
         kOutChar,
         "D016370",
         20,
         {4, 0},
         "",
         "D16374"},
        {"character output of 20 one past",
         kTagCharOutput,
         0,
         "",
         kOutChar,
         "D016370",
         20,
         {5, 0},
         "",
         "refused"},
        {"negative to 0", kTagLampGreen, 0, "", kOutLampOn, "M000010", 0, {0, -10}, "", "M0"},
        {"negative below 0", kTagB5Input, kInB5, "D000005", 0, "", 0, {-6, 0}, "refused", ""},
        {"X beyond its highest number",
         kTagButton,
         kInOn,
         "X001F9B",
         0,
         "",
         0,
         {0, 1},
         "refused",
         ""},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = make_screen_document();
        TagRecord& t = place_tag(*doc, kPage, 0, c.type, 8, 8, 48, 16);
        if (c.in_action != 0) set_in(t, c.in_action, c.in);
        if (c.out_action != 0) set_out(t, c.out_action, c.out);
        t.char_count = c.char_count;
        const ItemClip clip = copy_items(*doc, kPage, std::vector{ItemRef{ItemKind::kTag, 0}});
        const auto before = doc->tags;
        const PasteResult r = paste_items(*doc, 7, clip, c.offset);
        const bool refused =
            std::string(c.new_in) == "refused" || std::string(c.new_out) == "refused";
        if (refused) {
            EXPECT_NE(r.error.find("範囲外"), std::string::npos) << r.error;
            EXPECT_EQ(std::memcmp(before.data(), doc->tags.data(), before.bytes()), 0);
            continue;
        }
        ASSERT_EQ(r.error, "");
        ASSERT_EQ(r.placed.size(), 1u);
        const TagRecord& pasted = doc->tag(7, r.placed[0].slot);
        EXPECT_EQ(in_text(pasted), c.new_in);
        EXPECT_EQ(out_text(pasted), c.new_out);
    }
}

TEST(ItemClipboard, PastedLabelsGetNewCommentsSharedAsTheOriginalsShared) {
    auto doc = make_screen_document();
    set_comment(*doc, 0, "運転");
    set_comment(*doc, 1, "");  // empty, but the label of tag 3: not free
    set_comment(*doc, 3, "停止");
    place_tag(*doc, kPage, 0, kTagButton, 0, 0, 64, 32).comment_no = 0;
    place_tag(*doc, kPage, 1, kTagPblGreen, 64, 0, 64, 32).comment_no = 0;  // shares 運転
    place_tag(*doc, kPage, 2, kTagButton, 128, 0, 64, 32).comment_no = 3;
    place_tag(*doc, 9, 3, kTagButton, 0, 0, 8, 8).comment_no = 1;
    const std::vector<ItemRef> all{{ItemKind::kTag, 0}, {ItemKind::kTag, 1}, {ItemKind::kTag, 2}};
    const ItemClip clip = copy_items(*doc, kPage, all);

    const PasteResult r = paste_items(*doc, 5, clip);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.placed.size(), 3u);
    // Comments 2 and 4 are the first free ones (1 is a label, though empty).
    EXPECT_EQ(+doc->tag(5, r.placed[0].slot).comment_no, 2);
    EXPECT_EQ(+doc->tag(5, r.placed[1].slot).comment_no, 2);
    EXPECT_EQ(+doc->tag(5, r.placed[2].slot).comment_no, 4);
    EXPECT_EQ(comment_text(*doc, 2), "運転");
    EXPECT_EQ(comment_text(*doc, 4), "停止");
    // The copy's label is its own: renaming it leaves the original's.
    set_comment(*doc, 2, "寸動");
    EXPECT_EQ(comment_text(*doc, doc->tag(kPage, 0).comment_no), "運転");
}

// The paste, the tag editor's free comment and the tag list all count a
// comment as used when some tag on some page shows it as its label, as the
// page draws it: a tag without a label (or of an unknown code drawn without
// one) leaves its stale number free; a damaged code drawn with a label keeps
// it, so nothing hands out a label another tag still shows.
TEST(ItemClipboard, PasteEditorAndTagListCountTheSameCommentsAsUsed) {
    constexpr int32_t kDamagedWithLabel = 7;      // no type, below the keypads
    constexpr int32_t kDamagedWithoutLabel = 40;  // no type, among the keypads
    struct Case {
        int page, slot;
        int32_t type;
        int comment;
        bool used;
    };
    const Case cases[] = {
        {kPage, 0, kTagButton, 0, true},
        {9, 3, kTagPblGreen, 1, true},  // its label is empty, but it is its label
        {kPage, 1, kTagB5Output, 2, false},
        {4, 0, kDamagedWithLabel, 3, true},
        {4, 1, kDamagedWithoutLabel, 4, false},
    };
    auto doc = make_screen_document();
    for (const Case& c : cases) {
        place_tag(*doc, c.page, c.slot, c.type, 0, 0, 64, 32).comment_no = c.comment;
        set_comment(*doc, c.comment, "");
    }
    set_comment(*doc, 0, "RUN");
    set_comment(*doc, 3, "OLD LABEL");
    set_comment(*doc, 5, "deleted tag's");  // no tag: unused, but not empty

    const std::vector<bool> used = comments_in_use(*doc);
    const std::vector<TagListRow> rows = tag_list_rows(*doc);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.comment);
        EXPECT_EQ(used[static_cast<std::size_t>(c.comment)], c.used);
        const auto row = std::ranges::find_if(rows, [&](const TagListRow& r) {
            return r.kind == ItemKind::kTag && r.page == c.page && r.slot == c.slot;
        });
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->comment, c.used ? comment_text(*doc, c.comment) : "");
    }
    EXPECT_FALSE(used[5]);

    // The first free comment is the same to the editor and to a paste: 2, then 4, then 6.
    EXPECT_EQ(first_unused_comment(*doc, 0, 0), 2);
    // The tag being edited leaves its own comment free for itself.
    EXPECT_FALSE(comments_in_use(*doc, kPage, 0)[0]);
    EXPECT_TRUE(comments_in_use(*doc, kPage, 1)[0]);
    const ItemClip clip = copy_items(*doc, kPage, std::vector<ItemRef>{{ItemKind::kTag, 0}});
    for (int expected : {2, 4, 6}) {
        const PasteResult r = paste_items(*doc, 0, clip);
        ASSERT_EQ(r.error, "");
        ASSERT_EQ(r.placed.size(), 1u);
        EXPECT_EQ(+doc->tag(0, r.placed[0].slot).comment_no, expected);
        EXPECT_EQ(comment_text(*doc, expected), "RUN");
    }
    EXPECT_EQ(comment_text(*doc, 3), "OLD LABEL");
}

TEST(ItemClipboard, NothingIsPastedWithoutEnoughFreeSlotsOrComments) {
    auto doc = make_screen_document();
    place_tag(*doc, kPage, 0, kTagButton, 0, 0, 64, 32).comment_no = 0;
    place_tag(*doc, kPage, 1, kTagB5Output, 0, 40, 48, 16);
    place_picture(*doc, kPage, 0, kPicBox, 0, 0, 100, 100);
    const ItemClip clip = copy_items(
        *doc, kPage,
        std::vector<ItemRef>{{ItemKind::kTag, 0}, {ItemKind::kTag, 1}, {ItemKind::kPicture, 0}});
    ASSERT_EQ(clip.items.size(), 3u);

    // A page with one free tag slot.
    for (int i = 0; i < kSlotsPerPage - 1; ++i)
        place_tag(*doc, 6, i, kTagB5Output, 0, 0, 48, 16);
    auto before = doc->tags;
    PasteResult r = paste_items(*doc, 6, clip);
    EXPECT_NE(r.error.find("タグ: 空き 1 (貼り付け 2)"), std::string::npos) << r.error;
    EXPECT_TRUE(r.placed.empty());
    EXPECT_EQ(std::memcmp(before.data(), doc->tags.data(), before.bytes()), 0);

    // Every comment taken.
    for (int k = 0; k < kComments; ++k)
        set_comment(*doc, k, "x");
    before = doc->tags;
    r = paste_items(*doc, 7, clip);
    EXPECT_NE(r.error.find("コメント番号に空きが足りません"), std::string::npos) << r.error;
    EXPECT_EQ(std::memcmp(before.data(), doc->tags.data(), before.bytes()), 0);
}

TEST(ItemClipboard, PastedOntoItsOwnPageItStepsOffTheOriginals) {
    auto doc = make_screen_document();
    place_tag(*doc, kPage, 0, kTagB5Output, 40, 40, 48, 16);
    place_picture(*doc, kPage, 0, kPicLine, 200, 100, 100, 150);  // drawn right to left
    const ItemClip clip =
        copy_items(*doc, kPage, std::vector<ItemRef>{{ItemKind::kTag, 0}, {ItemKind::kPicture, 0}});

    PasteResult r = paste_items(*doc, kPage, clip);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(+doc->tag(kPage, 1).x, 48);
    EXPECT_EQ(+doc->tag(kPage, 1).y2, 64);
    EXPECT_EQ(+doc->picture(kPage, 1).x1, 208);
    EXPECT_EQ(+doc->picture(kPage, 1).x2, 108);
    // Again: past the first copy as well.
    r = paste_items(*doc, kPage, clip);
    EXPECT_EQ(+doc->tag(kPage, 2).x, 56);
    // Onto another page: where they were.
    r = paste_items(*doc, 8, clip);
    EXPECT_EQ(+doc->tag(8, 0).x, 40);
    // At the page's edge it stays rather than leave the page.
    auto edge = make_screen_document();
    place_tag(*edge, kPage, 0, kTagB5Output, 832, 544, 48, 16);
    const ItemClip at_edge = copy_items(*edge, kPage, std::vector{ItemRef{ItemKind::kTag, 0}});
    r = paste_items(*edge, kPage, at_edge, {}, 880, 560);
    EXPECT_EQ(+edge->tag(kPage, 1).x, 832);
}

TEST(ItemClipboard, OwnFormatReadsBackAndRefusesWhatIsNoWholeClip) {
    auto doc = make_screen_document();
    set_comment(*doc, 7, utf8_to_cp932("ﾗﾝﾌﾟ")->c_str());
    TagRecord& t = place_tag(*doc, kPage, 4, kTagPblRed, 16, 24, 64, 32);
    set_in(t, kInOn, "M000010");
    t.comment_no = 7;
    place_picture(*doc, kPage, 9, kPicText, 0, 0, 80, 16, utf8_to_cp932("題")->c_str());
    const ItemClip clip =
        copy_items(*doc, kPage, std::vector<ItemRef>{{ItemKind::kPicture, 9}, {ItemKind::kTag, 4}});
    const std::string bytes = encode_clip(clip);
    const std::optional<ItemClip> back = decode_clip(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->items.size(), 2u);
    EXPECT_EQ(encode_clip(*back), bytes);
    EXPECT_EQ(text_field_utf8(back->items[0].comment), "ﾗﾝﾌﾟ");

    struct Broken {
        const char* what;
        std::string bytes;
    } broken[] = {
        {"empty", ""},
        {"cut short", bytes.substr(0, bytes.size() - 1)},
        {"a byte too many", bytes + '\0'},
        {"other text", "page\tslot\n"},
        {"unknown kind",
         [&] {
             std::string b = bytes;
             b[16 + 4] = 7;
             return b;
         }()},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.what);
        EXPECT_FALSE(decode_clip(b.bytes));
    }

    // The text beside it: one row per item for a spreadsheet.
    EXPECT_EQ(clip_text(clip),
              "page\tslot\tkind\tx\ty\twidth\theight\tdevices\tcomment\r\n"
              "3\t4\tPBL-赤\t16\t24\t64\t32\t入M10\tﾗﾝﾌﾟ\r\n"
              "3\t9\t文字\t0\t0\t80\t16\t\t題\r\n");
}

TEST(OffsetPasteModel, PreviewListsEveryDeviceAndRefusesThoseOutOfRange) {
    auto doc = make_screen_document();
    TagRecord& a = place_tag(*doc, kPage, 0, kTagPblGreen, 0, 0, 64, 32);
    set_in(a, kInOn, "M000100");
    set_out(a, kOutLampOn, "M000101");
    set_out(place_tag(*doc, kPage, 1, kTagB10Output, 0, 40, 88, 16), kOutB10, "D016000");
    OffsetPasteModel model(
        copy_items(*doc, kPage, std::vector<ItemRef>{{ItemKind::kTag, 0}, {ItemKind::kTag, 1}}));

    EXPECT_TRUE(model.set_texts("100", " -100 "));
    ASSERT_EQ(model.rows().size(), 3u);
    EXPECT_EQ(model.rows()[0].item, "TAG 0 PBL-緑");
    EXPECT_EQ(model.rows()[0].direction, "入力");
    EXPECT_EQ(model.rows()[0].after, "M0");
    EXPECT_EQ(model.rows()[2].after, "D16100");
    ASSERT_TRUE(model.offset());
    EXPECT_EQ(model.offset()->bit, -100);

    EXPECT_TRUE(model.set_texts("400", "0"));
    EXPECT_TRUE(model.rows()[2].refused);
    EXPECT_EQ(model.rows()[2].after, "範囲外");
    EXPECT_FALSE(model.offset());
    EXPECT_NE(model.status().find("TAG 1 B10数出 出力 D16000"), std::string::npos)
        << model.status();

    for (const char* bad : {"1.5", "abc", "99999999", "--1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(model.set_texts(bad, "0"));
        EXPECT_FALSE(model.offset());
    }
}

}  // namespace
}  // namespace kestrel
