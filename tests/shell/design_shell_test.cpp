// Designing through the shell: every change of drawing mode is one undo step
// (the design's own, an editor's registrations, the page commands), the menu
// names the step, the modified mark follows the history, and the history ends
// with its document.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "shell/file_commands.h"
#include "shell/plc_session.h"
#include "shell/run_screen.h"
#include "shell/shell.h"
#include "tests_common/fake_dialogs.h"
#include "tests_common/fake_shell_ui.h"
#include "tests_common/tag_builder.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

// Editors that store what the test tells them to, as the real ones do.
class StoringDialogs : public FakeDialogs {
  public:
    // Runs after the fake editor has recorded its opening, so a test can write into the document
    // as an editor session would, while the shell still counts the session as open.
    std::function<void()> on_edit;
    void edit_tag(DialogId editor) override {
        // The base call records the opened editor first, so dialogs.opened is right even when the
        // callback changes the document.
        FakeDialogs::edit_tag(editor);
        if (on_edit) on_edit();
    }
    void edit_picture() override {
        FakeDialogs::edit_picture();
        if (on_edit) on_edit();
    }
};

// Members are initialised in declaration order, so the document, settings, UI and dialogs exist
// before the session, run screen, file commands and shell that are built from them.
class DesignShellTest : public ::testing::Test {
  protected:
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    Settings settings;
    FakeShellUi ui;
    StoringDialogs dialogs;
    PlcSession session{settings, ui};
    RunScreen screen{*doc, session, ui};
    FileCommands files{*doc, ui};
    Shell shell{*doc, settings, ui, session, screen, files, dialogs};
    TempDir dir;

    // The raw bytes of the tag, comment and picture tables are joined, so a single string
    // comparison shows that undo or redo restored all three exactly.
    std::string tables() const {
        std::string b(reinterpret_cast<const char*>(doc->tags.data()), doc->tags.bytes());
        b.append(reinterpret_cast<const char*>(doc->comments.data()), doc->comments.bytes());
        b.append(reinterpret_cast<const char*>(doc->pictures.data()), doc->pictures.bytes());
        return b;
    }
    // Press and release at one point with the same modifiers, so the shell sees a click rather
    // than a drag.
    void click(int x, int y, PointerMods mods = {}) {
        shell.mouse_down(x, y, mods);
        shell.mouse_up(x, y, mods);
    }
    void drag(int x, int y, int to_x, int to_y) {
        shell.mouse_down(x, y);
        // One move halfway between press and release, so the shell sees a drag with movement.
        shell.mouse_move((x + to_x) / 2, (y + to_y) / 2);
        shell.mouse_up(to_x, to_y);
    }
    // Undoes until Undo is disabled and returns how many steps were taken.
    int undo_all() {
        int n = 0;
        for (; shell.is_enabled(kCmdUndo); ++n)
            shell.command(kCmdUndo);
        return n;
    }
};

TEST_F(DesignShellTest, EveryChangeIsOneStepAndUndoingAllGivesTheStartBack) {
    const std::string start = tables();
    EXPECT_FALSE(shell.is_enabled(kCmdUndo));
    // With an empty history the menu text names no step.
    EXPECT_EQ(shell.command_text(kCmdUndo), "元に戻す(&U)");
    // One editor session storing twice (登録, then 次 that stores): two steps.
    dialogs.on_edit = [&] {
        // Placed and named with document_changed; the lamp placed after it becomes a second step
        // when the session ends, so done() is 2.
        place_tag(*doc, 0, 0, kTagButton, 40, 40, 64, 32).comment_no = 3;
        std::strcpy(doc->comments[3].data(), "RUN");
        shell.document_changed("登録");
        place_tag(*doc, 0, 1, kTagLampGreen, 200, 40, 32, 32);
    };
    // Opens the bit I/O editor, which runs on_edit.
    shell.command(kCmdBitIo);
    dialogs.on_edit = nullptr;
    EXPECT_EQ(shell.history().done(), 2u);
    EXPECT_TRUE(doc->modified);
    EXPECT_EQ(shell.command_text(kCmdUndo), "元に戻す(&U) 登録");

    // (50,50) lies inside the button at (40,40) of size 64×32, so the click selects it and the
    // status shows its type, slot, position and size.
    click(50, 50);
    EXPECT_EQ(ui.status[kStatusMaker], "BUTTON TAG 0 (40,40) 64×32");
    // The pointer moves by 20 and 10, but the tag moves from (40,40) to (56,48), that is by 16 and
    // 8.
    drag(50, 50, 70, 60);  // 20, 10: one grid step each way, snapped towards zero
    EXPECT_EQ(+doc->tag(0, 0).x, 56);
    EXPECT_EQ(+doc->tag(0, 0).y, 48);
    EXPECT_EQ(shell.command_text(kCmdUndo), "元に戻す(&U) 移動 (1 個)");
    // true means the key was handled; Down moves y from 48 to 56.
    EXPECT_TRUE(shell.design_key(DesignKey::kDown));
    EXPECT_EQ(+doc->tag(0, 0).y, 56);
    // With Shift held, Left moves x by one, from 56 to 55.
    shell.key_down(Key::kShift);
    shell.design_key(DesignKey::kLeft);
    shell.key_up(Key::kShift);
    EXPECT_EQ(+doc->tag(0, 0).x, 55);

    shell.command(kCmdSelectAll);
    EXPECT_EQ(ui.status[kStatusMaker], "2 個選択");
    EXPECT_TRUE(shell.is_enabled(kCmdAlignTop));
    EXPECT_FALSE(shell.is_enabled(kCmdDistributeH)) << "three items needed";
    // The lamp is already the topmost item at y 40 and keeps that y.
    shell.command(kCmdAlignTop);
    EXPECT_EQ(+doc->tag(0, 1).y, 40);
    // Copying the page and changing the page change no tables, so neither is a step.
    shell.command(kCmdPageCopy);
    shell.command(kCmdNextPage);
    EXPECT_TRUE(shell.design().selection().empty()) << "another page, no selection";
    shell.command(kCmdPagePaste);
    EXPECT_EQ(+doc->tag(1, 1).tag_type, kTagLampGreen);
    // (210,50) hits the lamp pasted at (200,40) on page 1.
    click(210, 50);
    shell.command(kCmdDeleteItems);
    EXPECT_EQ(+doc->tag(1, 1).tag_type, kTagFree);
    // Deleting the page also frees the button pasted into slot 0.
    shell.command(kCmdPageDelete);
    EXPECT_EQ(+doc->tag(1, 0).tag_type, kTagFree);
    const std::string edited = tables();

    // Nine steps: the two from the editor session, the drag, Down, Shift+Left, the alignment, the
    // page paste, the item delete and the page delete.
    EXPECT_EQ(undo_all(), 9);
    EXPECT_TRUE(tables() == start);
    EXPECT_FALSE(doc->modified) << "back to the document as it was";
    // Undoing the editor steps brings back page 0, where they were made.
    EXPECT_EQ(doc->current_page, 0) << "undo shows the page of each step";
    // Redoing everything gives the edited bytes, the modified mark and page 1 of the last step
    // back.
    while (shell.is_enabled(kCmdRedo))
        shell.command(kCmdRedo);
    EXPECT_TRUE(tables() == edited);
    EXPECT_TRUE(doc->modified);
    EXPECT_EQ(doc->current_page, 1);
}

TEST_F(DesignShellTest, TheModifiedMarkFollowsTheHistoryAcrossASave) {
    place_tag(*doc, 0, 5, kTagButton, 80, 80, 32, 32);
    shell.document_changed("登録");
    click(90, 90);
    shell.design_key(DesignKey::kRight);
    const std::string path = (dir.path() / "a.dt3").string();
    ui.chosen_files.push_back(path);
    // Saving records where the history stands, so the modified mark can follow undo and redo.
    shell.command(kCmdSaveAs);
    ASSERT_FALSE(doc->modified);
    EXPECT_EQ(ui.status[kStatusFileName], path);
    EXPECT_TRUE(shell.is_enabled(kCmdUndo)) << "a save keeps the history";
    shell.command(kCmdUndo);
    EXPECT_TRUE(doc->modified);
    // Undoing past the save point sets the flag, and the status file name gets kModifiedMark.
    EXPECT_EQ(ui.status[kStatusFileName], path + kModifiedMark);
    shell.command(kCmdRedo);
    EXPECT_FALSE(doc->modified);
    EXPECT_EQ(ui.status[kStatusFileName], path);
    // An edit that changes nothing is no step.
    shell.design_key(DesignKey::kEscape);
    // Escape left nothing selected, so this delete changes nothing.
    shell.command(kCmdDeleteItems);
    // Still the two steps: the placement and the move to the right.
    EXPECT_EQ(shell.history().done(), 2u);
}

TEST_F(DesignShellTest, TheHistoryEndsWhenAnotherDocumentIsMadeCurrent) {
    place_tag(*doc, 0, 5, kTagButton, 80, 80, 32, 32);
    shell.document_changed("登録");
    // No answer is queued, so this New changes nothing and the history stays.
    shell.command(kCmdNew);  // the save question cancelled
    EXPECT_TRUE(shell.is_enabled(kCmdUndo));
    ui.three_way_answers.push_back(Answer::kNo);
    ui.chosen_files.push_back((dir.path() / "new.dt3").string());
    // With No and a new name, New replaces the document, and its history goes with it.
    shell.command(kCmdNew);
    EXPECT_FALSE(shell.is_enabled(kCmdUndo));
    EXPECT_EQ(+doc->tag(0, 5).tag_type, kTagFree);
}

TEST_F(DesignShellTest, DesignAndUndoBelongToDrawingModeOnly) {
    place_tag(*doc, 0, 5, kTagButton, 80, 80, 32, 32);
    shell.document_changed("登録");
    click(90, 90);
    ASSERT_EQ(shell.design().selection().size(), 1u);
    // Leaving drawing mode clears the selection and disables Undo.
    shell.command(kCmdOffline);
    EXPECT_TRUE(shell.design().selection().empty());
    EXPECT_FALSE(shell.is_enabled(kCmdUndo));
    // Undo has no effect outside drawing mode: the button stays.
    shell.command(kCmdUndo);
    EXPECT_EQ(+doc->tag(0, 5).tag_type, kTagButton);
    click(90, 90);
    EXPECT_TRUE(shell.design().selection().empty());
    // Design keys report false and move nothing outside drawing mode.
    EXPECT_FALSE(shell.design_key(DesignKey::kRight));
    EXPECT_EQ(+doc->tag(0, 5).x, 80);
    shell.command(kCmdDrawingMode);
    // Back in drawing mode the kept history can be undone again.
    EXPECT_TRUE(shell.is_enabled(kCmdUndo));
}

TEST_F(DesignShellTest, ADoubleClickOpensTheItemsOwnEditorOnItsSlot) {
    place_tag(*doc, 0, 7, kTagB5Input, 300, 100, 140, 170);
    place_tag(*doc, 0, 9, kTagPblRed, 40, 40, 64, 32);
    place_picture(*doc, 0, 4, kPicLine, 10, 300, 200, 300);
    shell.document_changed("登録");
    const struct {
        int x, y;
        DialogId editor;
        int slot;
    } cases[] = {{310, 110, DialogId::kNumericIoEditor, 7},
                 {50, 50, DialogId::kBitIoEditor, 9},
                 {100, 301, DialogId::kPictureEditor, 4}};
    // Each case double-clicks on one item and expects exactly one editor, chosen by the item's
    // kind, opened on that item's slot.
    for (const auto& c : cases) {
        dialogs.opened.clear();
        shell.mouse_double_click(c.x, c.y);
        ASSERT_EQ(dialogs.opened, std::vector<DialogId>{c.editor});
        if (c.editor == DialogId::kPictureEditor) {
            EXPECT_EQ(doc->current_pic_no, c.slot);
            EXPECT_EQ(doc->editing.request.picture_start, EditorStart::kWorkCopy);
        } else {
            EXPECT_EQ(doc->current_tag_no, c.slot);
            // The tag editor works on a copy of the tag in tag_work, and the request asks it to
            // start from that copy.
            EXPECT_EQ(+doc->editing.tag_work.tag_type, +doc->tag(0, c.slot).tag_type);
            EXPECT_EQ(doc->editing.request.tag_start, EditorStart::kWorkCopy);
        }
    }
    dialogs.opened.clear();
    // The last double-click left the picture selected, so Edit opens the picture editor.
    shell.command(kCmdEditItem);  // Enter on the one selected item
    EXPECT_EQ(dialogs.opened, std::vector<DialogId>{DialogId::kPictureEditor});
    // A double-click on empty space opens no editor.
    shell.mouse_double_click(600, 500);  // nothing there
    EXPECT_EQ(dialogs.opened.size(), 1u);
}

TEST_F(DesignShellTest, CutCopyAndPasteAreOneStepEachAndTheLabelCopyIsItsOwn) {
    const std::string start = tables();
    // set_out gives the lamp its output device M000100; together with the box picture it makes two
    // items.
    set_out(place_tag(*doc, 0, 0, kTagLampGreen, 40, 40, 32, 32), kOutLampOn, "M000100");
    doc->tag(0, 0).comment_no = 0;
    std::strcpy(doc->comments[0].data(), "RUN");
    place_picture(*doc, 0, 0, kPicBox, 0, 0, 200, 100);
    shell.document_changed("登録");
    EXPECT_FALSE(shell.is_enabled(kCmdCopyItems)) << "nothing selected";

    shell.command(kCmdSelectAll);
    shell.command(kCmdCopyItems);
    // The copy also puts a tab-separated text row on the clipboard: type, x, y, width, height,
    // output device and comment text; the device M000100 appears as M100.
    EXPECT_NE(ui.clipboard_text.find("LAMP緑\t40\t40\t32\t32\t出M100\tRUN"), std::string::npos)
        << ui.clipboard_text;
    shell.command(kCmdPasteItems);
    EXPECT_EQ(shell.command_text(kCmdUndo), "元に戻す(&U) 貼り付け (2 個)");
    // Pasted on the same page, the copy is shifted from x 40 to x 48.
    EXPECT_EQ(+doc->tag(0, 1).x, 48) << "one grid step off the original";
    // The copy gets its own comment slot, 1, holding the same text.
    EXPECT_EQ(+doc->tag(0, 1).comment_no, 1);
    EXPECT_EQ(comment_text(*doc, 1), "RUN");
    EXPECT_EQ(ui.status[kStatusMaker], "2 個選択") << "the pasted items are the selection";

    // The offset paste: the dialog's offsets, or nothing when it is cancelled.
    shell.command(kCmdOffsetPaste);
    EXPECT_EQ(dialogs.opened.back(), DialogId::kOffsetPaste);
    EXPECT_EQ(+doc->tag(0, 2).tag_type, kTagFree);
    dialogs.offset = DeviceOffset{0, 16};
    shell.command(kCmdOffsetPaste);
    // With DeviceOffset{0, 16} the pasted lamp's device goes from 000100 to 000116.
    EXPECT_EQ(std::string(doc->tag(0, 2).out_dev_no, 6), "000116");

    // Cut: the items go to the clipboard and off the page, as one step.
    shell.command(kCmdSelectAll);
    shell.command(kCmdCutItems);
    EXPECT_EQ(+doc->tag(0, 0).tag_type, kTagFree);
    // Select All takes six items: the two originals, the two pasted and the two offset-pasted.
    EXPECT_EQ(shell.command_text(kCmdUndo), "元に戻す(&U) 切り取り (6 個)");
    shell.command(kCmdNextPage);
    shell.command(kCmdPasteItems);
    // On another page the paste keeps the original position, x 40.
    EXPECT_EQ(+doc->tag(1, 0).x, 40) << "on another page where they were";

    // Five steps: the placement, the paste, the offset paste, the cut and the paste on page 1.
    EXPECT_EQ(undo_all(), 5);
    EXPECT_TRUE(tables() == start);

    // A paste that cannot be: a message, no step.
    ui.clipboard_items_ = "not ours";
    shell.command(kCmdPasteItems);
    EXPECT_EQ(ui.told.back().text, "クリップボードに貼り付けられるタグ・絵画がありません。");
    // The refused paste adds no step, so Undo stays disabled after undo_all.
    EXPECT_FALSE(shell.is_enabled(kCmdUndo));
}

TEST_F(DesignShellTest, APagePastedWithOffsetsMovesEveryDeviceOrIsNotPasted) {
    set_in(place_tag(*doc, 0, 0, kTagB5Input, 0, 0, 140, 170), kInB5, "D000100");
    set_out(place_tag(*doc, 0, 1, kTagLampRed, 200, 0, 32, 32), kOutLampOn, "X00000F");
    // The devices are D000100 in and X00000F out.
    shell.command(kCmdPageCopy);
    shell.command(kCmdNextPage);
    dialogs.offset = DeviceOffset{10, 1};
    // With DeviceOffset{10, 1} the devices become 000110 and 000010 on the pasted page, and the
    // whole page paste is one step.
    shell.command(kCmdPageOffsetPaste);
    EXPECT_EQ(std::string(doc->tag(1, 0).in_dev_no, 6), "000110");
    EXPECT_EQ(std::string(doc->tag(1, 1).out_dev_no, 6), "000010");
    EXPECT_EQ(shell.command_text(kCmdUndo), "元に戻す(&U) ページ貼付");
    EXPECT_TRUE(doc->modified);
}

}  // namespace
}  // namespace kestrel
