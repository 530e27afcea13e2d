// Designing the demo screen in the real window: a click, a drag, an arrow
// key, Delete and three undos leave the file as it was, byte for byte; a
// double-click opens the item's own editor; the right click's menu.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/program.h"
#include "tests_common/editor_widgets.h"
#include "tests_common/file_text.h"
#include "tests_common/modal_script.h"
#include "tests_common/quiet_prompter.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

// Where the demo puts its items (examples/demo.txt).
const QPoint kJogButton(332, 72);   // tag 4: PBL-緑 at (300, 56)
const QPoint kSetSwitch(44, 72);    // tag 0: BUTTON at (12, 56)
const QPoint kB5Keypad(80, 250);    // tag 20: B5 keypad at (10, 170)
const QPoint kKeypadText(20, 350);  // picture 20: the text under it

class DesignWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = &program_.window();
        window_->set_prompter(std::make_unique<QuietPrompter>());
        // The copy must exist before open_file so the window loads the demo from the temporary
        // directory, not from the source tree.
        std::filesystem::copy_file(KESTREL_SOURCE_DIR "/examples/demo.dt3", file_);
        window_->shell().open_file(file_.string());
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    }
    QWidget* page() { return window_->page(); }
    ScreenDocument& doc() { return program_.document(); }
    // The maker part of the status bar describes the selection, for example the selected item's
    // type, tag, device, position and size, or a count when several are selected.
    QString status() { return window_->status_part(kStatusMaker)->text(); }

    // dir_ must stay declared first: file_ and program_ are initialised from its path in
    // declaration order.
    TempDir dir_;
    std::filesystem::path file_ = dir_.path() / "demo.dt3";
    Program program_{load_settings(dir_.path())};
    MainWindow* window_ = nullptr;
    ModalScript script_;
};

TEST_F(DesignWindow, EditsUndoneLeaveTheFileAsItWas) {
    const std::string original = read_file(file_);
    // Copied before any edit, so the expected status text uses the item's original width and
    // height.
    const TagRecord jog = doc().tag(0, 4);
    QTest::mouseClick(page(), Qt::LeftButton, {}, kJogButton);
    EXPECT_EQ(status(),
              QStringLiteral("PBL-緑 TAG 4 M101 (300,56) %1×%2").arg(jog.width).arg(jog.height));
    // A drag of 20 pixels each way lands two grid steps on.
    QTest::mousePress(page(), Qt::LeftButton, {}, kJogButton);
    QTest::mouseMove(page(), kJogButton + QPoint(10, 10));
    QTest::mouseMove(page(), kJogButton + QPoint(20, 20));
    // Checked before the release: the 20-pixel move shows as 300 + 16, two 8-pixel steps, while
    // the button is still held.
    EXPECT_EQ(+doc().tag(0, 4).x, 316) << "shown where it lands while dragging";
    QTest::mouseRelease(page(), Qt::LeftButton, {}, kJogButton + QPoint(20, 20));
    EXPECT_EQ(+doc().tag(0, 4).y, 72);
    // One arrow press moves one grid step: 316 + 8 = 324.
    QTest::keyClick(page(), Qt::Key_Right);
    EXPECT_EQ(+doc().tag(0, 4).x, 324);
    EXPECT_TRUE(doc().modified);
    EXPECT_TRUE(window_->status_part(kStatusFileName)->text().endsWith(kModifiedMark));

    // A plain click replaces the selection, so Delete acts on slot 0 only.
    QTest::mouseClick(page(), Qt::LeftButton, {}, kSetSwitch);
    QTest::keyClick(page(), Qt::Key_Delete);
    EXPECT_EQ(+doc().tag(0, 0).tag_type, kTagFree);
    EXPECT_EQ(window_->action(kCmdUndo)->text(), QStringLiteral("元に戻す(&U) 削除 (1 個)"));

    // The drag, the arrow key and the delete each count as one undo step, so three undos reach the
    // file's state and the next redo is the drag's move.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(page(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(doc().modified) << "undone back to the file";
    EXPECT_FALSE(window_->action(kCmdUndo)->isEnabled());
    EXPECT_EQ(window_->action(kCmdRedo)->text(), QStringLiteral("やり直し(&R) 移動 (1 個)"));
    window_->action(kCmdSave)->trigger();
    // Saving after the undos must write back exactly the bytes read before the edits.
    EXPECT_TRUE(read_file(file_) == original);

    // Redone with Ctrl+Shift+Z, the three edits are back.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(page(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(+doc().tag(0, 4).x, 324);
    EXPECT_EQ(+doc().tag(0, 0).tag_type, kTagFree);
}

TEST_F(DesignWindow, ADoubleClickOpensTheItemsEditorOnItsSlot) {
    const struct {
        QPoint at;
        const char* dialog;
        const char* number;
    } cases[] = {
        {kB5Keypad, "dlg203", "20"},
        {kJogButton, "dlg202", "4"},
        {kKeypadText, "dlg210", "20"},
    };
    for (const auto& c : cases) {
        QString name;
        std::string number;
        // Queued before the double-click; the step fills name and number while the modal editor is
        // open, then rejects it so nothing is stored.
        script_.then([&](QDialog& d) {
            name = d.objectName();
            // Control 401 shows the slot number the editor opened on.
            number = shown(d, 401);
            d.reject();
        });
        QTest::mouseDClick(page(), Qt::LeftButton, {}, c.at);
        EXPECT_EQ(name, QString::fromUtf8(c.dialog));
        EXPECT_EQ(number, c.number);
    }
    // All three queued steps were used, so each double-click opened exactly one dialog.
    EXPECT_TRUE(script_.done());
    EXPECT_FALSE(doc().modified) << "opened and closed, nothing stored";
}

TEST_F(DesignWindow, TheRightClickMenuActsOnTheSelection) {
    QTest::mouseClick(page(), Qt::LeftButton, {}, kSetSwitch);
    // Ctrl adds the jog button to the selection instead of replacing it, giving two selected
    // items.
    QTest::mouseClick(page(), Qt::LeftButton, Qt::ControlModifier, kJogButton);
    // The event carries the page-local point and its global position, as a real right click would.
    QContextMenuEvent event(QContextMenuEvent::Mouse, kJogButton, page()->mapToGlobal(kJogButton));
    QApplication::sendEvent(page(), &event);
    QMenu* menu = window_->page_context_menu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(status(), QStringLiteral("2 個選択")) << "the right click kept the selection";
    EXPECT_FALSE(window_->action(kCmdEditItem)->isEnabled()) << "one item only";
    EXPECT_TRUE(window_->action(kCmdAlignTop)->isEnabled());
    EXPECT_FALSE(window_->action(kCmdDistributeH)->isEnabled());
    // The menu is closed before the action is triggered directly.
    menu->hide();
    window_->action(kCmdAlignLeft)->trigger();
    // Left alignment moves the jog button to x = 12, the set switch's left edge, and records both
    // items in one undo step.
    EXPECT_EQ(+doc().tag(0, 4).x, 12);
    EXPECT_EQ(window_->action(kCmdUndo)->text(), QStringLiteral("元に戻す(&U) 左揃え (2 個)"));
}

}  // namespace
}  // namespace kestrel
