/*
 * Tests the file commands against a fake UI that hands out queued file choices and answers and
 * records each file dialog, question and message. A test queues a path with choose() and the
 * answers before calling FileCommands::run(); the comments treat a dialog with no queued choice as
 * cancelled. saved_file() writes a real .dt3 into a temporary folder, and edit() makes a change
 * the tests look for afterwards. Each test then checks the document's tables, file_name and the
 * modified and untitled flags, and the files on disk.
 */
#include "shell/file_commands.h"

#include <gtest/gtest.h>

#include <iterator>

#include <cstring>
#include <fstream>

#include "shell/plc_session.h"
#include "shell/run_screen.h"
#include "tests_common/fake_dialogs.h"
#include "tests_common/fake_shell_ui.h"
#include "tests_common/file_dialog_rows.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so a test can show that a file it was told would not be
// written is byte-for-byte the same.
std::vector<char> read_file_bytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FileCommandsTest : public ::testing::Test {
  protected:
    std::string path(const char* name) const { return (dir.path() / name).string(); }
    // A saved file whose tag 0 of page 0 has the given x.
    std::string saved_file(const char* name, int32_t x, int32_t page = 0) {
        // A separate document is saved, so the fixture's own document is untouched; the stored
        // current_page lets the Open test check that the page comes back.
        auto other = make_screen_document();
        other->tag(0, 0) = TagRecord{.tag_type = kTagButton, .x = x};
        other->current_page = page;
        EXPECT_EQ(save_dt3(path(name), *other), FileStatus::kOk);
        return path(name);
    }
    void choose(std::optional<std::string> p) { ui.chosen_files.push_back(std::move(p)); }
    // Tag (1,1) starts free, so a green lamp there shows whether this edit survived a command or
    // was replaced by a new or loaded document.
    void edit() {
        doc->tag(1, 1).tag_type = kTagLampGreen;
        doc->modified = true;
    }
    // rfind at position 0 tests that the text starts with the error headline, so a detail line
    // such as the size mismatch may follow it; caption, owned and icon must match as well.
    bool told_file_error() const {
        return !ui.told.empty() && ui.told.back().text.rfind("ﾌｧｲﾙが開けません", 0) == 0 &&
               ui.told.back().caption == "ﾌｧｲﾙｴﾗｰ" && !ui.told.back().owned &&
               ui.told.back().icon == MessageIcon::kWarning;
    }

    // Members are built in declaration order and destroyed in reverse, so doc and ui exist before
    // the FileCommands that is given them, and the folder outlives everything that writes into it.
    TempDir dir;
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    FakeShellUi ui;
    FileCommands files{*doc, ui};
};

TEST_F(FileCommandsTest, EachCommandShowsItsOwnDialog) {
    const std::pair<CommandId, FileDialogKind> commands[] = {
        {kCmdNew, FileDialogKind::kNew},
        {kCmdOpen, FileDialogKind::kOpen},
        {kCmdSaveAs, FileDialogKind::kSaveAs},
        {kCmdSave, FileDialogKind::kSaveAs},  // a document without a name yet
        {kCmdImportOld30, FileDialogKind::kImportOld30},
        {kCmdImportOld50, FileDialogKind::kImportOld50},
        {kCmdInsertFile, FileDialogKind::kInsert},
    };
    // Save on an untitled document shows the Save as dialog, so both commands expect the kSaveAs
    // row.
    for (const auto& [id, kind] : commands) {
        SCOPED_TRACE(id);
        const FileDialogRow& r = file_dialog_row(kind);
        ui.file_dialogs.clear();
        // Nothing was edited, so no save question comes before the dialog and exactly one dialog
        // is recorded.
        files.run(id);  // every dialog is cancelled
        ASSERT_EQ(ui.file_dialogs.size(), 1u);
        const FileDialogOptions& s = ui.file_dialogs[0];
        EXPECT_EQ(s.kind, kind);
        EXPECT_STREQ(s.title, r.title);
        EXPECT_STREQ(s.default_name, r.default_name);
        EXPECT_STREQ(s.filters[0].text, r.filter_text);
        EXPECT_STREQ(s.filters[0].pattern, r.pattern);
        // Every dialog's second filter is the all-files one, whatever its first.
        EXPECT_STREQ(s.filters[1].text, "ALLFile(*.*)");
        EXPECT_STREQ(s.filters[1].pattern, "*.*");
        EXPECT_EQ(s.save, r.save);
    }
    EXPECT_TRUE(ui.asked_three_way.empty()) << "nothing was modified";
}

TEST_F(FileCommandsTest, SaveQuestionAnswers) {
    // An unmodified document returns true without asking anything.
    EXPECT_TRUE(files.save_question()) << "no question when nothing changed";
    EXPECT_TRUE(ui.asked_three_way.empty());

    edit();
    ui.three_way_answers = {Answer::kCancel};
    EXPECT_FALSE(files.save_question());
    ui.three_way_answers = {Answer::kNo};
    EXPECT_TRUE(files.save_question());
    EXPECT_TRUE(doc->modified) << "No goes on without saving";
    // Only the Cancel and No rounds asked; the first call did not.
    ASSERT_EQ(ui.asked_three_way.size(), 2u);
    EXPECT_EQ(ui.asked_three_way[0], "保存しますか?");

    // Yes on an untitled document goes through Save as; with no file queued that dialog is
    // cancelled, so the question returns false and the flag stays set.
    ui.three_way_answers = {Answer::kYes};  // untitled: Save asks for a name, which is cancelled
    EXPECT_FALSE(files.save_question());
    EXPECT_TRUE(doc->modified);
    EXPECT_EQ(ui.file_dialogs.back().kind, FileDialogKind::kSaveAs);

    ui.three_way_answers = {Answer::kYes};
    choose(path("yes.dt3"));
    EXPECT_TRUE(files.save_question());
    EXPECT_FALSE(doc->modified);
    // The answer Yes writes a full file of kDt3FileSize bytes and clears the flag.
    EXPECT_EQ(fs::file_size(path("yes.dt3")), kDt3FileSize);
}

TEST_F(FileCommandsTest, CancelledSaveQuestionAbandonsNewOpenAndImports) {
    // Each round edits again, so the save question is always asked and cancelled; file_dialogs is
    // never cleared, so it must stay empty across all four commands.
    for (const CommandId id : {kCmdNew, kCmdOpen, kCmdImportOld30, kCmdImportOld50}) {
        edit();
        ui.three_way_answers = {Answer::kCancel};
        files.run(id);
        EXPECT_TRUE(ui.file_dialogs.empty()) << id;
        EXPECT_EQ(+doc->tag(1, 1).tag_type, kTagLampGreen) << "the document is kept";
    }
}

TEST_F(FileCommandsTest, NewClearsTheDocumentAndNamesIt) {
    edit();
    doc->current_page = 5;
    doc->current_tag_no = 8;
    ui.three_way_answers = {Answer::kNo};
    // No file is queued, so the New dialog is cancelled after the No answer and the edit and the
    // untitled flag remain.
    files.run(kCmdNew);  // cancelled
    EXPECT_EQ(+doc->tag(1, 1).tag_type, kTagLampGreen);
    EXPECT_TRUE(doc->untitled);

    ui.three_way_answers = {Answer::kNo};
    choose(path("new.dt3"));
    // A completed New clears the tables, resets the page and tag number to 0 and takes the chosen
    // name, yet writes nothing yet.
    files.run(kCmdNew);
    EXPECT_EQ(+doc->tag(1, 1).tag_type, kTagFree);
    EXPECT_EQ(doc->current_page, 0);
    EXPECT_EQ(doc->current_tag_no, 0);
    EXPECT_EQ(doc->file_name, path("new.dt3"));
    EXPECT_FALSE(doc->modified);
    EXPECT_FALSE(doc->untitled);
    EXPECT_FALSE(fs::exists(path("new.dt3"))) << "no file until the first save";
}

// New names a file that its first save writes: an existing file of that name
// (chosen in a dialog that lists the files as Open does) would be replaced by
// the empty screen without a word, so New asks first and いいえ changes nothing.
TEST_F(FileCommandsTest, NewOnAnExistingFileAsksAndNoKeepsTheDocument) {
    const std::string existing = saved_file("there.dt3", 77);
    const std::vector<char> before = read_file_bytes(existing);
    edit();
    // Clearing the flag skips the save question, so the overwrite question is the only one asked.
    doc->modified = false;
    for (const bool answer : {false, true}) {
        choose(existing);
        ui.answers = {answer};
        ui.asked.clear();
        files.run(kCmdNew);
        ASSERT_EQ(ui.asked,
                  (std::vector<std::string>{"there.dt3 は既に存在します。\n上書きしますか?"}));
        // Round false keeps the lamp and the old name; round true clears the document and takes
        // the existing file's name.
        EXPECT_EQ(+doc->tag(1, 1).tag_type, answer ? kTagFree : kTagLampGreen) << answer;
        EXPECT_EQ(doc->file_name == existing, answer) << answer;
        // Neither answer touches the existing file, because New writes nothing.
        EXPECT_EQ(read_file_bytes(existing), before) << "nothing is written before a save";
    }
}

// As in Save as, a new screen's name typed without an extension becomes
// NAME.dt3, so its first save shows under the *.dt3 filter; the question about
// an existing file is asked of that name.
TEST_F(FileCommandsTest, NewAddsDt3ToANameWithoutExtension) {
    const std::string existing = saved_file("line1.dt3", 77);
    const struct {
        std::string typed;
        std::string named;
        bool asked;
    } cases[] = {
        {path("line2"), path("line2.dt3"), false},
        {path("line1"), existing, true},
        {path("line3.DAT"), path("line3.DAT"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        choose(c.typed);
        ui.asked.clear();
        files.run(kCmdNew);
        EXPECT_EQ(!ui.asked.empty(), c.asked);
        EXPECT_EQ(doc->file_name, c.named);
    }
}

TEST_F(FileCommandsTest, OpenReadsTheFileAndItsPage) {
    // Saved with tag (0,0) at x 77 and page 6.
    const std::string f = saved_file("a.dt3", 77, 6);
    edit();
    ui.three_way_answers = {Answer::kNo};
    choose(f);
    files.run(kCmdOpen);
    // The loaded file replaces the whole document: its x comes in, the lamp from edit() is gone,
    // and the page, name and flags come from the open.
    EXPECT_EQ(+doc->tag(0, 0).x, 77);
    EXPECT_EQ(+doc->tag(1, 1).tag_type, kTagFree);
    EXPECT_EQ(doc->current_page, 6);
    EXPECT_EQ(doc->file_name, f);
    EXPECT_FALSE(doc->modified);
    EXPECT_FALSE(doc->untitled);
}

TEST_F(FileCommandsTest, OpenOfAFileOfTheWrongSizeKeepsDocumentAndName) {
    const std::string good = saved_file("good.dt3", 1);
    // Opening good first gives the document a name, so the failures below can be shown to keep it.
    ASSERT_TRUE(files.open_file(good));
    edit();
    // "too short" is 9 bytes, the size the expected message reports.
    std::ofstream(path("short.dt3")) << "too short";
    saved_file("long.dt3", 2);
    // A full .dt3 of 4308004 bytes plus 1 << 20 = 1048576 appended bytes gives the 5356580 in the
    // message.
    std::ofstream(path("long.dt3"), std::ios::app) << std::string(1 << 20, 'x');
    struct Case {
        std::string path;
        std::string text;
    } cases[] = {
        {path("short.dt3"),
         "ﾌｧｲﾙが開けません\nshort.dt3: 大きさが 9 バイトで、.dt3 の 4308004 バイトと違います"},
        {path("long.dt3"),
         "ﾌｧｲﾙが開けません\nlong.dt3: 大きさが 5356580 バイトで、.dt3 の 4308004 バイトと違います"},
        {path("missing.dt3"), "ﾌｧｲﾙが開けません"},
    };
    for (const auto& [bad, text] : cases) {
        ui.three_way_answers = {Answer::kNo};
        choose(bad);
        files.run(kCmdOpen);
        EXPECT_TRUE(told_file_error()) << bad;
        EXPECT_EQ(ui.told.back().text, text);
        EXPECT_EQ(+doc->tag(1, 1).tag_type, kTagLampGreen);
        // The failed open keeps the earlier name, so Save still writes to good.dt3.
        EXPECT_EQ(doc->file_name, good) << "a later Save must not write over " << bad;
        EXPECT_TRUE(doc->modified);
    }
}

TEST_F(FileCommandsTest, SaveAsFromUntitledLeavesItUntitledSoSaveAsksAgain) {
    edit();
    // Nothing queued, so Save as is cancelled and the document keeps no name.
    files.run(kCmdSaveAs);  // cancelled
    EXPECT_TRUE(doc->modified);
    EXPECT_TRUE(doc->file_name.empty());

    choose(path("first.dt3"));
    files.run(kCmdSaveAs);
    EXPECT_FALSE(doc->modified);
    EXPECT_EQ(doc->file_name, path("first.dt3"));
    // Save as writes the file and takes its name but leaves the document untitled.
    EXPECT_TRUE(doc->untitled);

    ui.file_dialogs.clear();
    choose(path("second.dt3"));
    // Because it is still untitled, Save shows the Save as dialog and writes the newly chosen
    // file.
    files.run(kCmdSave);
    ASSERT_EQ(ui.file_dialogs.size(), 1u) << "Save asks for a name again";
    EXPECT_EQ(doc->file_name, path("second.dt3"));
    EXPECT_TRUE(fs::exists(path("second.dt3")));
}

TEST_F(FileCommandsTest, SaveWritesToTheOpenedFileWithoutAsking) {
    ASSERT_TRUE(files.open_file(saved_file("a.dt3", 1)));
    edit();
    // A document that was opened has a name and is not untitled, so Save writes there with no
    // dialog.
    files.run(kCmdSave);
    EXPECT_TRUE(ui.file_dialogs.empty());
    EXPECT_FALSE(doc->modified);
    auto back = make_screen_document();
    // Reloading the file shows that the lamp from edit() was written.
    ASSERT_EQ(load_screen_file(path("a.dt3"), FileLayout::kDt3, *back), FileStatus::kOk);
    EXPECT_EQ(+back->tag(1, 1).tag_type, kTagLampGreen);
}

TEST_F(FileCommandsTest, FailedSaveKeepsTheModifiedFlagAndTheOldFile) {
    const std::string good = saved_file("good.dt3", 5);
    ASSERT_TRUE(files.open_file(good));
    edit();
    std::ofstream(path("plain")) << "x";
    // A path below a regular file cannot be created, so the save fails.
    choose(path("plain") + "/under-a-file.dt3");
    files.run(kCmdSaveAs);
    EXPECT_TRUE(told_file_error());
    EXPECT_TRUE(doc->modified);
    // The failed Save as keeps both the modified flag and the old name.
    EXPECT_EQ(doc->file_name, good);

    // The close question: Yes, and the save fails: the window stays.
    fs::remove(good);
    // With a folder at the document's path, Save through the question also fails.
    fs::create_directory(good);  // the target is now a folder: it cannot be written
    ui.three_way_answers = {Answer::kYes};
    // Yes with a failed save returns false, so a caller asking before close would not go on.
    EXPECT_FALSE(files.save_question());
    EXPECT_TRUE(told_file_error());
    EXPECT_TRUE(doc->modified);
}

// A legacy file of the right size with one tag at page 2, slot 29.
std::string legacy_file(const fs::path& p, FileLayout layout) {
    // The file is all zeros except one TagRecord, written at record index 2 * slots_per_page + 29
    // from the start, which the test reads back as tag (2,29).
    const LayoutInfo info = layout_info(layout);
    std::string bytes(info.file_size(), '\0');
    TagRecord t{.tag_type = kTagButton, .x = 123};
    std::memcpy(&bytes[(2 * info.slots_per_page + 29) * sizeof t], &t, sizeof t);
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

TEST_F(FileCommandsTest, LegacyImportReplacesTheDocumentOnlyWithAConvertedFile) {
    ASSERT_TRUE(files.open_file(saved_file("current.dt3", 9)));
    const TagRecord before = doc->tag(0, 0);
    ASSERT_NE(+before.tag_type, kTagFree);
    // A cancel, a missing file and one too short for its layout change nothing:
    // not the tables, not the name, not the mark.
    const std::optional<std::string> choices[] = {
        std::nullopt, path("none.dat"), legacy_file(dir.path() / "old30.dat", FileLayout::kOld30)};
    for (const std::optional<std::string>& chosen : choices) {
        SCOPED_TRACE(chosen.value_or("cancelled"));
        ui.told.clear();
        choose(chosen);
        files.run(kCmdImportOld50);
        // Only a chosen file brings the error message; a cancel is silent.
        EXPECT_EQ(told_file_error(), chosen.has_value());
        // memcmp compares the whole record byte for byte, not just the fields that were set.
        EXPECT_EQ(std::memcmp(&doc->tag(0, 0), &before, sizeof before), 0);
        EXPECT_EQ(doc->file_name, path("current.dt3"));
        EXPECT_FALSE(doc->modified);
    }

    choose(legacy_file(dir.path() / "old.dat", FileLayout::kOld50));
    // A converted file replaces the tables; the button at tag (2,29) arrives with x 123.
    files.run(kCmdImportOld50);
    EXPECT_EQ(+doc->tag(2, 29).x, 123);
    EXPECT_EQ(+doc->tag(0, 0).tag_type, kTagFree) << "the old document is gone";
    // The import sets the modified flag but keeps the current name and untitled state, so the next
    // Save writes to current.dt3.
    EXPECT_TRUE(doc->modified);
    EXPECT_EQ(doc->file_name, path("current.dt3")) << "the name is kept";
    EXPECT_FALSE(doc->untitled);

    // The import left the document modified, so the save question comes first and No lets the
    // import go on.
    ui.three_way_answers = {Answer::kNo};
    choose(dir.path() / "old.dat");  // an old 50 file is no old 30 file
    ui.told.clear();
    files.run(kCmdImportOld30);
    EXPECT_TRUE(told_file_error());
    EXPECT_EQ(
        ui.told.back().text,
        "ﾌｧｲﾙが開けません\nold.dat: 大きさが 2282004 バイトで、旧30 の 1318004 バイトと違います");
    EXPECT_EQ(+doc->tag(2, 29).x, 123) << "the converted document stays as it was";
    EXPECT_TRUE(doc->modified);
}

TEST_F(FileCommandsTest, InsertionThroughTheShellAlwaysMarksModified) {
    Settings settings;
    PlcSession session(settings, ui);
    RunScreen screen(*doc, session, ui);
    FakeDialogs dialogs;
    Shell shell(*doc, settings, ui, session, screen, files, dialogs);

    // Even a cancelled insertion marks the document modified.
    shell.command(kCmdInsertFile);  // cancelled
    EXPECT_TRUE(doc->modified);

    doc->modified = false;
    // Slot 0 of pages 0 to 49 in use gives the document 50 pages.
    for (int p = 0; p <= 49; ++p)
        doc->tag(p, 0).tag_type = kTagButton;
    doc->comments[9][0] = 'c';
    auto added = make_screen_document();
    // The file to insert also has 50 pages in use, which is too many to add.
    for (int p = 0; p <= 49; ++p)
        added->tag(p, 0).tag_type = kTagButton;
    added->picture(3, 0).pic_kind = kPicLine;
    ASSERT_EQ(save_dt3(path("big.dt3"), *added), FileStatus::kOk);
    choose(path("big.dt3"));
    shell.command(kCmdInsertFile);
    // The refusal is an owned message with its own caption, not the file error.
    ASSERT_FALSE(ui.told.empty());
    EXPECT_EQ(ui.told.back().text, "合計ページが100,10,4,で、これ以上挿入出来ません");
    EXPECT_EQ(ui.told.back().caption, "ファイル読込でサイズ確認");
    EXPECT_TRUE(ui.told.back().owned);
    // Nothing was inserted: page 50 stays free, and the flag stays set.
    EXPECT_EQ(+doc->tag(50, 0).tag_type, kTagFree);
    EXPECT_TRUE(doc->modified);

    // Freeing page 49 leaves 49 pages to insert.
    added->tag(49, 0).tag_type = kTagFree;
    ASSERT_EQ(save_dt3(path("fits.dt3"), *added), FileStatus::kOk);
    choose(path("fits.dt3"));
    shell.command(kCmdInsertFile);
    // 50 pages in the document plus 49 inserted gives pages 0 to 98, so page 98 is the last
    // inserted page.
    EXPECT_EQ(+doc->tag(98, 0).tag_type, kTagButton);
    EXPECT_EQ(+doc->picture(3, 0).pic_kind, kPicLine);
}

TEST_F(FileCommandsTest, CloseAndStartFileGoThroughTheShell) {
    Settings settings;
    PlcSession session(settings, ui);
    RunScreen screen(*doc, session, ui);
    FakeDialogs dialogs;
    Shell shell(*doc, settings, ui, session, screen, files, dialogs);

    const std::string f = saved_file("start.dt3", 3, 4);
    // Opening through the shell also updates the status bar: slot 1 shows the page, here 4 as
    // Page:04, and slot 2 the file name.
    shell.open_file(f);
    EXPECT_EQ(+doc->tag(0, 0).x, 3);
    EXPECT_EQ(ui.status[1], "Page:04");
    EXPECT_EQ(ui.status[2], f);

    shell.open_file(path("nothing.dt3"));
    EXPECT_TRUE(told_file_error());
    // A failed open leaves the status bar's file name as it was.
    EXPECT_EQ(ui.status[2], f);

    edit();
    ui.three_way_answers = {Answer::kCancel};
    // Cancel on the save question keeps the window.
    EXPECT_FALSE(shell.close_requested());
    ui.three_way_answers = {Answer::kYes};
    // Yes saves to the opened file without a dialog, then allows the close.
    EXPECT_TRUE(shell.close_requested());
    EXPECT_FALSE(doc->modified);
}

TEST_F(FileCommandsTest, SaveAsOntoAnExistingFileAsksAndNoLeavesItUntouched) {
    const std::string existing = saved_file("there.dt3", 77);
    const std::vector<char> before = read_file_bytes(existing);
    edit();
    struct Case {
        bool answer;
        bool replaced;
    };
    // Round false leaves the file and the flag; round true rewrites the file and clears the flag.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        choose(existing);
        ui.answers = {c.answer};
        ui.asked.clear();
        files.run(kCmdSaveAs);
        ASSERT_EQ(ui.asked,
                  (std::vector<std::string>{"there.dt3 は既に存在します。\n上書きしますか?"}));
        EXPECT_EQ(read_file_bytes(existing) != before, c.replaced) << c.answer;
        EXPECT_EQ(doc->modified, !c.replaced) << c.answer;
    }
    choose(path("fresh.dt3"));
    ui.asked.clear();
    edit();
    files.run(kCmdSaveAs);
    // A name that does not exist is saved without a question.
    EXPECT_TRUE(ui.asked.empty()) << "a new name is not asked about";
    EXPECT_FALSE(doc->modified);
}

// A name typed without an extension is saved as NAME.dt3, and the question
// about an existing file is asked of that name; other extensions stay.
TEST_F(FileCommandsTest, SaveAsAddsDt3ToANameWithoutExtension) {
    const std::string existing = saved_file("line1.dt3", 77);
    const struct {
        std::string typed;
        std::string saved;
        bool asked;
    } cases[] = {
        {path("line2"), path("line2.dt3"), false},
        {path("line1"), existing, true},
        {path("line3.DAT"), path("line3.DAT"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case edits again, so each save has something to write and must clear the flag.
        edit();
        choose(c.typed);
        ui.asked.clear();
        files.run(kCmdSaveAs);
        EXPECT_EQ(!ui.asked.empty(), c.asked);
        EXPECT_EQ(doc->file_name, c.saved);
        EXPECT_TRUE(fs::exists(c.saved));
        EXPECT_FALSE(doc->modified);
    }
    // The name typed without an extension is never created as a file.
    EXPECT_FALSE(fs::exists(path("line2")));
}

}  // namespace
}  // namespace kestrel
