// The undo history: any edits undone give the file back byte for byte and
// redone give the edited file; the saved state and the memory cap.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/design.h"
#include "runtime/undo_history.h"
#include "screen/screen_file.h"

namespace kestrel {
namespace {

// Every Editing session loads this example as a DT3 file, and the "insert file" edit reads it a
// second time, so each script starts from the same document.
const std::filesystem::path kDemo = KESTREL_SOURCE_DIR "/examples/demo.dt3";

// What a save writes: the records are the file's blocks byte for byte.
std::string file_bytes(const DocumentTables& doc) {
    // The blocks go in a fixed order: tags, comments, the current page number, then pictures. Two
    // documents match here only if every block matches byte for byte, so current_page counts as
    // much as any record.
    std::string bytes;
    const auto add = [&](const void* data, std::size_t n) {
        bytes.append(static_cast<const char*>(data), n);
    };
    add(doc.tags.data(), doc.tags.bytes());
    add(doc.comments.data(), doc.comments.bytes());
    add(&doc.current_page, sizeof doc.current_page);
    add(doc.pictures.data(), doc.pictures.bytes());
    return bytes;
}

// One editing session: the loaded document, a DesignModel that selects and drags as the pointer
// would, and an UndoHistory whose baseline is the document as loaded.
struct Editing {
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    DesignModel design;
    UndoHistory history;
    Editing() {
        // The reset must come after the load so that undoing everything returns to the file as
        // read. The true flag makes that baseline the saved state, which the saved-state test
        // relies on.
        EXPECT_EQ(load_screen_file(kDemo, FileLayout::kDt3, *doc), FileStatus::kOk);
        history.reset(*doc, true);
    }
    ScreenDocument& d() { return *doc; }
    std::vector<ItemRef> items() { return page_items(*doc, doc->page()); }
    // Selects the page's items from index `from` on, `count` of them.
    void select(std::size_t from, std::size_t count) {
        const std::vector<ItemRef> all = items();
        std::vector<ItemRef> chosen;
        // Takes at most count items. If the page holds fewer than from + count, the selection is
        // shorter, and it is empty when from is past the end.
        for (std::size_t i = from; i < all.size() && chosen.size() < count; ++i)
            chosen.push_back(all[i]);
        design.set_selection(chosen);
    }
    void drag(int32_t dx, int32_t dy, bool from_handle) {
        // Needs a non-empty selection. For a resize it grabs the first item's last handle;
        // otherwise, or when that item has no handles, it grabs the centre of the item's box.
        const ItemRef first = design.selection().front();
        int32_t x = 0, y = 0;
        const std::vector<HandlePoint> handles = item_handles(*doc, doc->page(), first);
        if (from_handle && !handles.empty()) {
            x = handles.back().x;
            y = handles.back().y;
        } else {
            const PixelBox b = item_box(*doc, doc->page(), first);
            x = b.x + b.width / 2;
            y = b.y + b.height / 2;
        }
        // Press, a move halfway, then release. For example, with dx 37 and dy 21 from (100, 50),
        // the move goes to (118, 60) and the release to (137, 71).
        design.press(*doc, x, y, {});
        design.move(*doc, x + dx / 2, y + dy / 2, {});
        design.release(*doc, x + dx, y + dy, {});
    }
};

using Edit = std::function<void(Editing&)>;

// The edits a user makes in drawing mode, each recorded as the shell records it.
const std::map<std::string, Edit>& edits() {
    // Built once and looked up by name with at(), so a misspelt name in a script throws instead of
    // silently making no edit.
    static const std::map<std::string, Edit> all{
        {"nudge all",
         [](Editing& e) {
             e.design.select_all(e.d());
             e.design.nudge(e.d(), 8, 0);
         }},
        {"nudge one px",
         [](Editing& e) {
             e.select(1, 1);
             e.design.nudge(e.d(), 0, -1);
         }},
        {"drag two",
         [](Editing& e) {
             e.select(0, 2);
             e.drag(37, 21, false);
         }},
        {"resize",
         [](Editing& e) {
             e.select(2, 1);
             e.drag(-24, 17, true);
         }},
        {"delete two",
         [](Editing& e) {
             e.select(1, 2);
             e.design.delete_selection(e.d());
         }},
        {"align left",
         [](Editing& e) {
             e.select(0, 4);
             e.design.align(e.d(), AlignOp::kLeft);
         }},
        {"align bottom",
         [](Editing& e) {
             e.select(1, 3);
             e.design.align(e.d(), AlignOp::kBottom);
         }},
        {"same width",
         [](Editing& e) {
             e.select(0, 5);
             e.design.align(e.d(), AlignOp::kSameWidth);
         }},
        {"distribute",
         [](Editing& e) {
             e.select(0, 5);
             e.design.align(e.d(), AlignOp::kDistributeV);
         }},
        {"register a tag with its comment",
         [](Editing& e) {
             // The new tag takes the page's first free slot and the document's first empty
             // comment, so two runs of this edit in one script land in different slots.
             const int slot = first_free_tag_slot(e.d(), e.d().page());
             TagRecord& t = e.d().tag(e.d().page(), slot);
             t.tag_type = kTagButton;
             t.x = 400;
             t.y = 400;
             t.width = 32;
             t.height = 32;
             t.comment_no = first_empty_comment(e.d());
             std::strcpy(e.d().comments[t.comment_no].data(), "NEW");
         }},
        {"edit a comment",
         [](Editing& e) { std::strcpy(e.d().comments[1].data(), "\x83\x7c\x83\x93\x83\x76"); }},
        {"page paste",
         [](Editing& e) {
             // Copies the shown page to the clipboard and pastes it onto page 7. This also changes
             // current_page, which the undo test has to put back by hand.
             copy_page(e.d(), e.d().editing.page_clipboard);
             e.d().current_page = 7;
             paste_page(e.d(), e.d().editing.page_clipboard);
         }},
        {"page delete", [](Editing& e) { clear_page(e.d()); }},
        {"insert file",
         [](Editing& e) {
             DocumentTables added(kForOverwrite);
             ASSERT_EQ(read_dt3(kDemo, added), FileStatus::kOk);
             insert_document(e.d(), added);
         }},
    };
    return all;
}

TEST(UndoHistory, UndoAllGivesTheFileBackAndRedoAllTheEditedOne) {
    const std::vector<std::vector<std::string>> scripts{
        {"nudge all", "drag two", "nudge one px"},
        {"resize", "delete two", "align left", "align bottom"},
        {"same width", "distribute", "register a tag with its comment", "edit a comment"},
        {"page paste", "drag two", "page delete", "nudge all"},
        {"insert file", "delete two", "edit a comment", "resize"},
        {"delete two", "delete two", "delete two", "register a tag with its comment"},
    };
    for (const auto& script : scripts) {
        SCOPED_TRACE(script.front() + ", ...");
        Editing e;
        const int first_page = e.d().current_page;
        const std::string original = file_bytes(e.d());
        int made = 0;
        for (const std::string& name : script) {
            edits().at(name)(e);
            // commit returns false when nothing changed, so made counts only the steps that were
            // recorded.
            made += e.history.commit(e.d(), name, e.d().page()) ? 1 : 0;
        }
        ASSERT_GT(made, 0);
        const int last_page = e.d().current_page;
        const std::string edited = file_bytes(e.d());
        ASSERT_NE(edited, original);
        // The page shown is where undo took the user; it is no edit of its own.
        while (e.history.undo(e.d()) != nullptr) {
        }
        // Undo can leave another page shown, and current_page is part of file_bytes. It is set
        // back to the page of the start before comparing, and to the last edited page after redo.
        e.d().current_page = first_page;
        EXPECT_TRUE(file_bytes(e.d()) == original);
        EXPECT_TRUE(e.history.at_saved());
        while (e.history.redo(e.d()) != nullptr) {
        }
        e.d().current_page = last_page;
        EXPECT_TRUE(file_bytes(e.d()) == edited);
        EXPECT_FALSE(e.history.at_saved());
    }
}

TEST(UndoHistory, AStepHoldsOnlyTheRecordsItChanged) {
    Editing e;
    e.select(0, 3);
    e.design.nudge(e.d(), 8, 8);
    ASSERT_TRUE(e.history.commit(e.d(), "移動 (3 個)", 0));
    // A commit with no change since the last one records nothing.
    EXPECT_FALSE(e.history.commit(e.d(), "nothing", 0));
    const UndoStep* step = e.history.undo(e.d());
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->tags.size() + step->pictures.size(), 3u);
    EXPECT_TRUE(step->comments.empty());
    EXPECT_EQ(step->label, "移動 (3 個)");
    // After the only step is undone, its label moves to redo and nothing is left to undo.
    EXPECT_EQ(e.history.redo_label(), "移動 (3 個)");
    EXPECT_EQ(e.history.undo_label(), "");
    // Ten thousand moves of one tag take a few megabytes, not ten thousand documents.
    e.history.redo(e.d());
    e.select(0, 1);
    for (int i = 0; i < 10000; ++i) {
        e.design.nudge(e.d(), i % 2 == 0 ? 1 : -1, 0);
        // Each commit is told to look only at page 0 and to skip the comments, so each of these
        // steps holds just the one moved tag.
        e.history.commit(e.d(), "移動 (1 個)", 0, {.page = 0, .comments = false});
    }
    // The first nudge plus the ten thousand here make 10001 steps, all kept because they stay
    // under the cap of 8 << 20 bytes, that is 8 MiB.
    EXPECT_EQ(e.history.steps(), 10001u);
    EXPECT_LT(e.history.bytes(), std::size_t{8} << 20);
}

TEST(UndoHistory, TheSavedStateFollowsUndoRedoAndNewSteps) {
    Editing e;
    auto edit = [&](int dx) {
        e.select(0, 1);
        e.design.nudge(e.d(), dx, 0);
        return e.history.commit(e.d(), "移動", 0);
    };
    ASSERT_TRUE(edit(8));
    EXPECT_FALSE(e.history.at_saved());
    // The saved mark moves from the loaded state to state 1, so state 0 stops counting as saved.
    e.history.mark_saved();  // saved after one step
    ASSERT_TRUE(edit(8));
    e.history.undo(e.d());
    EXPECT_TRUE(e.history.at_saved());
    e.history.undo(e.d());
    EXPECT_FALSE(e.history.at_saved());
    e.history.redo(e.d());
    EXPECT_TRUE(e.history.at_saved());
    // A new step from before the saved state: the saved state cannot come back.
    e.history.undo(e.d());
    // Committing at state 0 drops the redo branch that held the saved state 1, so no later undo or
    // redo can reach a saved state.
    ASSERT_TRUE(edit(16));
    EXPECT_FALSE(e.history.can_redo());
    e.history.undo(e.d());
    EXPECT_FALSE(e.history.at_saved());
    EXPECT_FALSE(e.history.undo(e.d()));
    // A document that is not its file's (an old-file import) is never "saved".
    e.history.reset(e.d(), false);
    EXPECT_FALSE(e.history.at_saved());
    EXPECT_FALSE(e.history.can_undo());
}

TEST(UndoHistory, TheOldestStepsGoWhenTheMemoryIsFull) {
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    // A history capped at 16 KiB, so only part of the 200 one-tag steps below can fit.
    UndoHistory history(16 * 1024);
    history.reset(*doc, true);
    for (int i = 1; i <= 200; ++i) {
        doc->tag(0, 0).x = i;
        ASSERT_TRUE(history.commit(*doc, "移動", 0));
        EXPECT_LE(history.bytes(), std::size_t{16} * 1024);
    }
    EXPECT_LT(history.steps(), 200u);
    EXPECT_GT(history.steps(), 10u);
    while (history.undo(*doc) != nullptr) {
    }
    // Back as far as the history reaches: the oldest steps are gone.
    EXPECT_EQ(+doc->tag(0, 0).x, 200 - static_cast<int>(history.steps()));
    EXPECT_FALSE(history.at_saved());
    // A step larger than the cap is still kept: it is the one the user wants back.
    clear_page(*doc);
    for (int i = 0; i < kSlotsPerPage; ++i)
        doc->picture(0, i).pic_kind = kPicBox;
    // Clearing the page and changing every picture slot makes one step larger than the cap. It is
    // still kept, and every older step goes to make room.
    ASSERT_TRUE(history.commit(*doc, "ページ貼付", 0));
    EXPECT_EQ(history.steps(), 1u);
    history.undo(*doc);
    EXPECT_EQ(+doc->picture(0, 5).pic_kind, kPicFree);
}

}  // namespace
}  // namespace kestrel
