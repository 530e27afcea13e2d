/*
 * Tests for the screen document model. A new document is empty and unmodified. The first-free
 * searches return the last slot or comment when everything is taken. clear_slot and the page
 * clipboards act only on the current page. Page and slot numbers out of range are clamped, so no
 * call reads or writes outside the flat tables.
 */
#include "screen/screen_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace kestrel {
namespace {

class ScreenModelTest : public ::testing::Test {
  protected:
    // Each TEST_F gets its own document from this member, so no state carries between tests.
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
};

TEST_F(ScreenModelTest, StartsEmpty) {
    EXPECT_EQ(doc->current_page, 0);
    EXPECT_FALSE(doc->modified);
    EXPECT_TRUE(doc->untitled);
    EXPECT_EQ(first_free_tag_slot(*doc, 0), 0);
    EXPECT_EQ(first_free_picture_slot(*doc, 0), 0);
    EXPECT_EQ(first_empty_comment(*doc), 0);
}

TEST_F(ScreenModelTest, FirstFreeScansAtTheirLimits) {
    for (int n = 0; n < kSlotsPerPage; ++n)
        doc->tag(7, n).tag_type = kTagButton;
    EXPECT_EQ(first_free_tag_slot(*doc, 7), 99) << "all defined gives the last slot";
    doc->tag(7, 42).tag_type = kTagFree;
    doc->tag(7, 60).tag_type = kTagFree;
    EXPECT_EQ(first_free_tag_slot(*doc, 7), 42) << "lowest free wins";
    // Page 250 is clamped to page 99, which holds no tags yet, so slot 0 is free.
    EXPECT_EQ(first_free_tag_slot(*doc, 250), 0) << "page above 99 is taken as 99";

    for (int n = 0; n < kSlotsPerPage; ++n)
        doc->picture(99, n).pic_kind = kPicBox;
    EXPECT_EQ(first_free_picture_slot(*doc, 99), 99);
    // Page 1000 is clamped to page 99, which is full, so the search answers with the last slot.
    EXPECT_EQ(first_free_picture_slot(*doc, 1000), 99);

    for (int k = 0; k < 5; ++k)
        doc->comments[k][0] = 'a';
    EXPECT_EQ(first_empty_comment(*doc), 5);
    for (auto& c : doc->comments)
        c[0] = 'a';
    // With all 3000 comments in use, the answer is the last index.
    EXPECT_EQ(first_empty_comment(*doc), 2999);
}

TEST_F(ScreenModelTest, ClearSlotClearsTagAndPictureOfTheCurrentPage) {
    doc->current_page = 3;
    // Designated initializers must follow member order; the rest of the record stays zero, so the
    // memcmp below sees only what clear_slot leaves.
    doc->tag(3, 7) = TagRecord{.in_action = 1, .tag_type = kTagButton, .comment_no = 9};
    doc->picture(3, 7).pic_kind = kPicText;
    std::strcpy(doc->picture(3, 7).pic_text, "abc");
    doc->tag(4, 7).tag_type = kTagButton;
    clear_slot(*doc, 7);
    const TagRecord zero_tag{};
    const PictureRecord zero_pic{};
    EXPECT_EQ(std::memcmp(&doc->tag(3, 7), &zero_tag, sizeof zero_tag), 0);
    EXPECT_EQ(std::memcmp(&doc->picture(3, 7), &zero_pic, sizeof zero_pic), 0);
    EXPECT_EQ(doc->tag(4, 7).tag_type, kTagButton) << "other pages untouched";
}

TEST_F(ScreenModelTest, PageCopyAndPasteCarryTagsAndPicturesAndClipboardsStayApart) {
    doc->current_page = 2;
    doc->tag(2, 5).tag_type = kTagLampRed;
    doc->picture(2, 99).pic_kind = kPicLine;
    copy_page(*doc, doc->editing.key_page_clipboard);

    doc->current_page = 10;
    paste_page(*doc, doc->editing.page_clipboard);  // the other clipboard is still empty
    EXPECT_EQ(doc->tag(10, 5).tag_type, kTagFree);
    paste_page(*doc, doc->editing.key_page_clipboard);
    EXPECT_EQ(doc->tag(10, 5).tag_type, kTagLampRed);
    EXPECT_EQ(doc->picture(10, 99).pic_kind, kPicLine);
    EXPECT_EQ(doc->tag(2, 5).tag_type, kTagLampRed) << "source page kept";
}

// The expected indices show the tables are flat, page times 100 plus slot: tags[99] is page 0's
// last slot and tags[100] page 1's first.
TEST_F(ScreenModelTest, OutOfRangeNumbersNeverIndexOutsideTheTables) {
    doc->current_page = 12345;
    EXPECT_EQ(doc->page(), 99);
    doc->current_page = -4;
    EXPECT_EQ(doc->page(), 0);
    // A slot past the page clears the page's last slot, nothing else.
    for (const auto& [page, slot] : {std::pair{0, 0}, {0, 98}, {0, 99}, {1, 0}}) {
        doc->tag(page, slot).tag_type = kTagButton;
        doc->picture(page, slot).pic_kind = kPicBox;
    }
    clear_slot(*doc, 500);
    EXPECT_EQ(doc->tags[99].tag_type, kTagFree);
    EXPECT_EQ(doc->pictures[99].pic_kind, kPicFree);
    for (const int kept : {0, 98}) {
        EXPECT_EQ(doc->tags[kept].tag_type, kTagButton) << kept;
        EXPECT_EQ(doc->pictures[kept].pic_kind, kPicBox) << kept;
    }
    EXPECT_EQ(doc->tags[100].tag_type, kTagButton) << "the next page's first slot";
    EXPECT_EQ(doc->pictures[100].pic_kind, kPicBox);
    clear_slot(*doc, -3);
    EXPECT_EQ(doc->tags[0].tag_type, kTagFree) << "a slot before the page clears slot 0";
    EXPECT_EQ(doc->pictures[0].pic_kind, kPicFree);
    EXPECT_EQ(doc->tags[98].tag_type, kTagButton);
    EXPECT_EQ(comment_text(*doc, 3000), "");
    EXPECT_EQ(comment_text(*doc, -1), "");
    std::memset(doc->comments[4].data(), 'x', kTextBytes);  // no terminator, as in a damaged file
    // With no terminator, the length is still capped at 255.
    EXPECT_EQ(comment_text(*doc, 4).size(), 255u);
}

}  // namespace
}  // namespace kestrel
