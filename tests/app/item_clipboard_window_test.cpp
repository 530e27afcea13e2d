// The page's clipboard between two programs' windows, the offset paste
// dialog, and the tag list window: filter, double-click, following edits,
// export and import.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/program.h"
#include "dialogs/tag_list_dialog.h"
#include "editors/offset_paste_dialog.h"
#include "tests_common/modal_script.h"
#include "tests_common/qt_wait.h"
#include "tests_common/quiet_prompter.h"
#include "tests_common/tag_builder.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

// Fixture shared by the tests below. Each test's programs load their settings from one temporary
// directory. `quiet()` puts a `QuietPrompter` into a window and hands back a reference to it, so
// the test can still read what the window told it after ownership has moved.
class ItemClipboardWindowTest : public ::testing::Test {
  protected:
    TempDir dir_;
    // Every call builds a new `Program` from the same directory, so the two programs in the
    // clipboard test start from the same settings.
    Program make_program() { return Program(load_settings(dir_.path())); }
    static QuietPrompter& quiet(Program& p) {
        auto prompter = std::make_unique<QuietPrompter>();
        // The reference is taken before the move, because the `unique_ptr` is empty once it has
        // been handed to the window.
        QuietPrompter& q = *prompter;
        p.window().set_prompter(std::move(prompter));
        return q;
    }
    // A key on the page of the program's window, made the active one first.
    static void key(Program& p, Qt::Key k, Qt::KeyboardModifiers mods) {
        // With two windows shown, activating this one first sends the key to the intended program.
        // A failed `ASSERT` inside this void helper only returns from the helper, not from the
        // test.
        p.window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&p.window()));
        QTest::keyClick(p.window().page(), k, mods);
    }
};

TEST_F(ItemClipboardWindowTest, ItemsCopiedInOneWindowArePastedInAnother) {
    Program a = make_program();
    Program b = make_program();
    quiet(a);
    QuietPrompter& told_b = quiet(b);
    // Both windows must be shown and exposed before `key()` can make either of them active.
    for (Program* p : {&a, &b}) {
        p->window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&p->window()));
    }
    ScreenDocument& da = a.document();
    // The arguments are the document, page 0, slot 0, the tag type, then x, y, width and height in
    // pixels.
    TagRecord& t = place_tag(da, 0, 0, kTagPblGreen, 40, 40, 64, 32);
    set_in(t, kInOn, "M000100");
    t.comment_no = 0;
    std::strcpy(da.comments[0].data(), "RUN");
    // Called after editing the document's fields directly, as every test here does before using
    // the window.
    a.shell().document_changed("登録");
    // b's first free comment is 1: its copy of the label goes there.
    std::strcpy(b.document().comments[0].data(), "OTHER");
    b.shell().document_changed("登録");

    key(a, Qt::Key_A, Qt::ControlModifier);
    key(a, Qt::Key_C, Qt::ControlModifier);
    // The copied row is tab-separated: type name, x, y, width, height, input device, then the
    // comment's text. Device "M000100" is written as "M100".
    EXPECT_TRUE(QApplication::clipboard()->text().contains(
        QStringLiteral("PBL-緑\t40\t40\t64\t32\t入M100\tRUN")))
        << QApplication::clipboard()->text().toStdString();

    key(b, Qt::Key_V, Qt::ControlModifier);
    // The streamed message is built only when the expectation fails, so `front()` is read only
    // when something was told.
    EXPECT_TRUE(told_b.told.empty()) << told_b.told.front().toStdString();
    const TagRecord& pasted = b.document().tag(0, 0);
    EXPECT_EQ(+pasted.tag_type, kTagPblGreen);
    EXPECT_EQ(+pasted.x, 40) << "the other file's page holds nothing there";
    // Comment 0 of b already holds "OTHER", so the pasted label goes to the first free number, 1.
    EXPECT_EQ(+pasted.comment_no, 1);
    EXPECT_EQ(comment_text(b.document(), 1), "RUN");
    EXPECT_EQ(b.window().status_part(kStatusMaker)->text().toStdString(),
              "PBL-緑 TAG 0 M100 (40,40) 64×32");
    // A paste must leave an undo step behind it.
    EXPECT_TRUE(b.window().action(kCmdUndo)->isEnabled());
}

TEST_F(ItemClipboardWindowTest, TheOffsetDialogPreviewsAndRefusesOutOfRangeDevices) {
    Program p = make_program();
    quiet(p);
    set_out(place_tag(p.document(), 0, 0, kTagB10Output, 0, 0, 88, 16), kOutB10, "D016000");
    set_in(place_tag(p.document(), 0, 1, kTagButton, 100, 0, 64, 32), kInSet, "M000000");
    p.shell().document_changed("登録");
    p.shell().command(kCmdSelectAll);
    p.shell().command(kCmdCopyItems);

    // Set inside the dialog script and checked after the modal dialog has closed.
    bool refused_seen = false;
    ModalScript script;
    // The script runs when the modal dialog opens, while `command(kCmdOffsetPaste)` is still
    // blocked in it.
    script.then([&](QDialog& d) {
        auto& dialog = static_cast<OffsetPasteDialog&>(d);
        // A word offset of 400 moves D16000 to D16400. The dialog refuses this: OK is disabled and
        // the status line names the source device D16000.
        dialog.word_field()->setText(QStringLiteral("400"));
        refused_seen = !dialog.ok_button()->isEnabled() &&
                       dialog.status_line()->text().contains(QStringLiteral("D16000"));
        EXPECT_EQ(dialog.table()->item(0, 3)->text(), QStringLiteral("範囲外"));
        QTableWidget* table = dialog.table();
        // Column 3 holds the new devices and must stretch to the viewport's right edge.
        EXPECT_GE(table->columnViewportPosition(3) + table->columnWidth(3),
                  table->viewport()->width())
            << "the new devices' column reaches the table's edge";
        // Word offset 10 and bit offset 32 trace as D16000 + 10 = D16010 and M0 + 32 = M32.
        dialog.word_field()->setText(QStringLiteral("10"));
        dialog.bit_field()->setText(QStringLiteral("32"));
        EXPECT_EQ(dialog.table()->item(1, 3)->text(), QStringLiteral("M32"));
        dialog.ok_button()->click();
    });
    p.shell().command(kCmdOffsetPaste);
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(refused_seen);
    // The pasted copies go to the next free slots, 2 and 3 of page 0. Devices are stored as six
    // zero-padded digits: "016010" and "000032".
    EXPECT_EQ(std::string(p.document().tag(0, 2).out_dev_no, 6), "016010");
    EXPECT_EQ(std::string(p.document().tag(0, 3).in_dev_no, 6), "000032");
}

// The comment column fills the table's width and a long comment wraps in its
// row; a reload (an edit elsewhere) keeps it so, instead of widening the column
// past the window and cutting the comment to its first line.
TEST_F(ItemClipboardWindowTest, TheTagListShowsACommentAlikeBeforeAndAfterAReload) {
    Program p = make_program();
    quiet(p);
    ScreenDocument& doc = p.document();
    // The text picture becomes row 0 of the list, the lamp row 1.
    place_picture(doc, 0, 0, kPicText, 0, 0, 800, 20,
                  "A text picture long enough to need two lines in the tag list comment");
    TagRecord& lamp = place_tag(doc, 0, 1, kTagLampGreen, 0, 40, 32, 32);
    lamp.comment_no = 0;
    // The CRLF in the comment is shown as " / " in the cell. The tooltip keeps both lines, split
    // by a plain LF.
    std::strcpy(doc.comments[0].data(), "LINE1\r\nLINE2");
    p.shell().document_changed("登録");
    p.window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p.window()));

    p.shell().command(kCmdTagList);
    auto* list = static_cast<TagListDialog*>(p.dialogs().tag_list());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    QTableWidget* table = list->table();
    constexpr int kComment = static_cast<int>(TagListColumn::kComment);
    // The comment column's right edge must equal the viewport width exactly: not short of it, and
    // not past it.
    const auto fills_the_width = [&] {
        return table->columnViewportPosition(kComment) + table->columnWidth(kComment) ==
               table->viewport()->width();
    };
    // Lets the table finish its layout before the width is measured.
    QApplication::processEvents();
    EXPECT_TRUE(fills_the_width());
    // Remembered so that, after the reload, the column can be checked to be no wider.
    const int width = table->columnWidth(kComment);
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(1, kComment)->text(), QStringLiteral("LINE1 / LINE2"));
    EXPECT_TRUE(table->item(1, kComment)->toolTip().contains(QStringLiteral("LINE1\nLINE2")))
        << table->item(1, kComment)->toolTip().toStdString();

    // A tag on page 1 makes the list reload and gain a third row.
    place_tag(doc, 1, 0, kTagButton, 0, 0, 64, 32);
    p.shell().document_changed("登録");
    // The reload arrives through the event loop, so the test waits for it.
    ASSERT_TRUE(wait_for([&] { return table->rowCount() == 3; }));
    QApplication::processEvents();
    EXPECT_TRUE(fills_the_width());
    EXPECT_LE(table->columnWidth(kComment), width) << "narrower only by what the new row widened";
    // A maximum of 0 means there is nothing to scroll horizontally.
    EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
}

TEST_F(ItemClipboardWindowTest, TheTagListFiltersFollowsEditsAndGoesToTheItem) {
    Program p = make_program();
    QuietPrompter& told = quiet(p);
    ScreenDocument& doc = p.document();
    // The three tags are on pages 2, 3 and 4: output D99, input D200, and a lamp on M100 whose
    // comment 2 reads "Pump".
    set_out(place_tag(doc, 2, 5, kTagB10Output, 0, 0, 88, 16), kOutB10, "D000099");
    set_in(place_tag(doc, 3, 7, kTagB5Input, 0, 0, 140, 170), kInB5, "D000200");
    TagRecord& lamp = place_tag(doc, 4, 1, kTagLampGreen, 0, 0, 32, 32);
    set_out(lamp, kOutLampOn, "M000100");
    lamp.comment_no = 2;
    std::strcpy(doc.comments[2].data(), "Pump");
    p.shell().document_changed("登録");

    p.shell().command(kCmdTagList);
    auto* list = static_cast<TagListDialog*>(p.dialogs().tag_list());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->table()->rowCount(), 3);
    const struct {
        const char* filter;
        int rows;
    } filters[] = {{"D100", 1}, {"d99", 1}, {"D100-D200", 2}, {"M", 1}, {"pump", 1}, {"", 3}};
    for (const auto& f : filters) {
        // Names the filter in any failure inside the loop.
        SCOPED_TRACE(f.filter);
        list->filter_field()->setText(QString::fromUtf8(f.filter));
        EXPECT_EQ(list->table()->rowCount(), f.rows);
    }

    // An edit elsewhere shows in the list.
    place_tag(doc, 9, 0, kTagButton, 0, 0, 64, 32);
    p.shell().document_changed("登録");
    // The page-9 button is added, and the unfiltered list grows to 4 rows.
    EXPECT_TRUE(wait_for([&] { return list->table()->rowCount() == 4; }));

    list->filter_field()->setText(QStringLiteral("M100"));
    // With the "M100" filter only the lamp is left, at row 0. Going to it switches to page 4 and
    // selects exactly slot 1.
    list->go_to_row(0);
    EXPECT_EQ(doc.current_page, 4);
    ASSERT_EQ(p.shell().design().selection().size(), 1u);
    EXPECT_EQ(p.shell().design().selection()[0].slot, 1);

    // Export, edit the file, import: one undo step; a bad row changes nothing.
    list->filter_field()->clear();
    const std::string csv = (dir_.path() / "tags.csv").string();
    // The chooser is replaced so that no file dialog opens. It returns the path and the
    // BOM-prefixed UTF-8 encoding.
    list->set_export_chooser([&](QWidget*) {
        return std::optional(
            TagListDialog::ExportChoice{QString::fromStdString(csv), CsvEncoding::kUtf8Bom});
    });
    list->export_csv();
    // The note counts the rows shown once the filter was cleared, here 4.
    EXPECT_EQ(list->note_text(), QStringLiteral("%1 行を %2 に書き出しました")
                                     .arg(list->shown_rows().size())
                                     .arg(QString::fromStdString(csv)));
    std::stringstream text;
    text << std::ifstream(csv, std::ios::binary).rdbuf();
    // The file begins with the UTF-8 byte order mark, as the chosen encoding asks.
    EXPECT_TRUE(text.str().starts_with("\xEF\xBB\xBF"));
    std::string edited = text.str();
    const std::size_t at = edited.find(",M100,Pump");
    ASSERT_NE(at, std::string::npos) << edited;
    // Ten characters, ",M100,Pump", are replaced by the nine of ",M300,Fan".
    edited.replace(at, 10, ",M300,Fan");
    // Written back in binary mode so that the BOM and the line endings stay as exported.
    std::ofstream(csv, std::ios::binary) << edited;
    list->set_import_chooser([&](QWidget*) { return std::optional(QString::fromStdString(csv)); });
    list->import_csv();
    // Both the device and the comment text change, which is why the note below counts 2 changes.
    EXPECT_EQ(std::string(doc.tag(4, 1).out_dev_no, 6), "000300");
    EXPECT_EQ(comment_text(doc, 2), "Fan");
    // The whole import becomes a single undo step, named インポート.
    EXPECT_EQ(p.shell().command_text(kCmdUndo), "元に戻す(&U) インポート");
    EXPECT_EQ(list->note_text(),
              QStringLiteral("%1 を読み込みました (2 件変更)").arg(QString::fromStdString(csv)));

    // Row 5, page 9's button (no input action), given a device; row 4's lamp moved on as well.
    const std::size_t button = edited.find("9,0,BUTTON,0,0,64,32,,,");
    // The matched text is 23 characters long. The replacement fills the field after the size with
    // D5, a device for a tag that has no input action.
    ASSERT_NE(button, std::string::npos) << edited;
    edited.replace(button, 23, "9,0,BUTTON,0,0,64,32,D5,,");
    // The lamp is changed as well, so that a partly applied import would show on it.
    edited.replace(edited.find(",M300,Fan"), 9, ",M400,Fan");
    std::ofstream(csv, std::ios::binary) << edited;
    // Counted beforehand so the test can require exactly one new message for the bad row.
    const std::size_t told_before = told.told.size();
    list->import_csv();
    ASSERT_EQ(told.told.size(), told_before + 1);
    EXPECT_TRUE(told.told.back().contains(QStringLiteral("行 5: 入力のないタグにデバイス \"D5\"")))
        << told.told.back().toStdString();
    // M300 remains: the lamp's valid change was refused along with the bad row.
    EXPECT_EQ(std::string(doc.tag(4, 1).out_dev_no, 6), "000300") << "nothing of a refused import";
    EXPECT_EQ(list->note_text(), QString()) << "no word of the import before it";
}

}  // namespace
}  // namespace kestrel
