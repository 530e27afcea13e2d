// Mouse jobs through the shell: an editor hands one over, the mouse carries it
// out in drawing mode and the editor of the work copy opens again.
#include <gtest/gtest.h>

#include <cstring>

#include "tests_common/real_shell.h"
#include "tests_common/tag_builder.h"

namespace kestrel {
namespace {

// The editor closes, handing `job` over.
void hand_over(RealShell& s, DialogId editor, MouseJob job) {
    s.doc->editing.request.job = job;
    s.doc->editing.request.job_editor = TagEditor::kBitIo;
    s.shell.open_dialog(editor);
}

TEST(MouseJob, TheEditorOfTheWorkCopyOpensAgainWithTheResult) {
    const struct {
        int32_t tag_type;  // 0: a picture job
        MouseJob job;
        DialogId opened, reopened;
    } cases[] = {
        {kTagButton, MouseJob::kPlaceTag, DialogId::kBitIoEditor, DialogId::kBitIoEditor},
        {kTagB5Output, MouseJob::kMoveTag, DialogId::kNumericIoEditor, DialogId::kNumericIoEditor},
        {kTagCharOutput, MouseJob::kPlaceTag, DialogId::kCharIoEditor, DialogId::kCharIoEditor},
        {kTagNumericSet, MouseJob::kMoveTag, DialogId::kNumericSetEditor,
         DialogId::kNumericSetEditor},
        // A tag still without a type goes back to the editor that handed it over.
        {kTagFree, MouseJob::kPlaceTag, DialogId::kBitIoEditor, DialogId::kBitIoEditor},
        {0, MouseJob::kDrawPicture, DialogId::kPictureEditor, DialogId::kPictureEditor},
    };
    for (const auto& c : cases) {
        RealShell s;
        s.doc->editing.tag_work.tag_type = c.tag_type;
        s.doc->editing.picture_work.pic_kind = kPicBox;
        hand_over(s, c.opened, c.job);
        EXPECT_TRUE(s.shell.mouse_editing().waiting());
        s.shell.mouse_down(13, 21);
        s.shell.mouse_move(60, 40);
        s.shell.timer_tick();  // the picture preview comes with the timer
        s.shell.mouse_up(60, 40);
        ASSERT_EQ(s.dialogs.opened.size(), 2u) << int(c.job);
        EXPECT_EQ(s.dialogs.opened[1], c.reopened) << int(c.job);
        EXPECT_FALSE(s.shell.mouse_editing().active());
        EXPECT_EQ(s.doc->editing.request.tag_start, EditorStart::kWorkCopy);
    }
}

TEST(MouseJob, OnlyAJobTakesTheMouseAndEscapeEndsIt) {
    RealShell s;
    s.doc->editing.tag_work.tag_type = kTagButton;
    s.doc->editing.tag_work.x = 96;
    hand_over(s, DialogId::kBitIoEditor, MouseJob::kMoveTag);
    s.shell.mouse_down(100, 100);
    s.shell.mouse_move(140, 100);
    s.shell.key_down(Key::kEscape);
    EXPECT_EQ(int32_t{s.doc->editing.tag_work.x}, 96);
    ASSERT_EQ(s.dialogs.opened.size(), 2u);  // opened again on the work copy as it was
    // No job: Escape and the mouse do nothing of the kind.
    s.shell.key_down(Key::kEscape);
    s.shell.mouse_down(100, 100);
    s.shell.mouse_up(140, 100);
    EXPECT_EQ(s.dialogs.opened.size(), 2u);
    EXPECT_EQ(int32_t{s.doc->editing.tag_work.x}, 96);
}

// Bit入出力 > マウス, then 実行 > OFF-LINE: the click on a switch once started a
// placement and opened the editor outside drawing mode.
TEST(MouseJob, AModeChangeEndsAWaitingJob) {
    for (const CommandId to : {kCmdOffline, kCmdDrawingMode}) {
        SCOPED_TRACE(to);
        RealShell s;
        set_in(place_tag(*s.doc, 0, 0, kTagButton, 0, 0, 64, 32), kInSet, "M000001");
        s.doc->editing.tag_work = TagRecord{.tag_type = kTagButton, .x = 96};
        hand_over(s, DialogId::kBitIoEditor, MouseJob::kPlaceTag);
        ASSERT_TRUE(s.shell.mouse_editing().waiting());
        s.shell.command(to);
        EXPECT_FALSE(s.shell.mouse_editing().active());
        EXPECT_EQ(int32_t{s.doc->editing.tag_work.x}, 96) << "the work copy as it was";
        s.shell.mouse_down(10, 10);
        s.shell.mouse_up(10, 10);
        EXPECT_EQ(s.dialogs.opened.size(), 1u) << "no editor opened by the click";
        s.shell.command(kCmdDrawingMode);
    }
}

}  // namespace
}  // namespace kestrel
