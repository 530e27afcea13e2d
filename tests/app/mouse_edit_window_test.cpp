// Editors and mouse jobs in the real window: what an editor stores shows on the
// page at once; real mouse events on the page, the preview shown while
// dragging and nothing of it left behind.
#include <gtest/gtest.h>

#include <QTest>

#include "app/program.h"
#include "tests_common/editor_widgets.h"
#include "tests_common/modal_script.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

class MouseEditWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }
    MainWindow& window() { return program_.window(); }
    EditingState& editing() { return program_.document().editing; }
    QWidget* page() { return window().page(); }
    QRgb shown(int x, int y) { return page()->grab().toImage().pixel(x, y); }
    // The Bit I/O editor from the menu: a BUTTON handed to the mouse by マウス.
    void place_button() {
        script_.then([](QDialog& d) {
            choose(d, 601, "BUTTON");
            click(d, 304);
        });
        program_.shell().open_dialog(DialogId::kBitIoEditor);
    }

    TempDir dir_;
    Program program_{load_settings(dir_.path())};
    // Works the editors as they open.
    ModalScript script_;
};

TEST_F(MouseEditWindow, ADragPlacesATagOnTheGridWithALivePreview) {
    place_button();
    EXPECT_EQ(page()->cursor().shape(), Qt::CrossCursor);
    QTest::mousePress(page(), Qt::LeftButton, {}, QPoint(13, 21));
    QTest::mouseMove(page(), QPoint(140, 150));
    // The button's face fills the dragged rectangle (8, 16)-(136, 144).
    EXPECT_NE(shown(70, 80), qRgb(255, 255, 255));
    QTest::mouseMove(page(), QPoint(60, 60));
    // Where the bigger preview was, the page shows again.
    EXPECT_EQ(shown(100, 120), qRgb(255, 255, 255));
    EXPECT_NE(shown(30, 30), qRgb(255, 255, 255));
    // The editor opens again on the placed tag (a height of 0 shows as the
    // smallest size) and is closed unregistered.
    std::vector<std::string> fields;
    script_.then([&](QDialog& d) {
        for (const int id : {402, 403, 602, 603})
            fields.push_back(kestrel::shown(d, id));
        d.reject();
    });
    QTest::mouseRelease(page(), Qt::LeftButton, {}, QPoint(60, 21));
    EXPECT_EQ(fields, (std::vector<std::string>{"8", "16", "48", "8"}));
    EXPECT_EQ(page()->cursor().shape(), Qt::ArrowCursor);
    // Not registered: the preview is gone with the repaint after the editor.
    EXPECT_EQ(shown(30, 30), qRgb(255, 255, 255));
}

TEST_F(MouseEditWindow, RegisteredTagsShowOnThePageWhileTheEditorStaysOpen) {
    const QRgb white = qRgb(255, 255, 255);
    std::vector<QRgb> seen;
    script_.then([&](QDialog& d) {
        choose(d, 601, "BUTTON");
        for (const auto& [id, text] : {std::pair{402, "40"}, {403, "40"}})
            type(d, id, text);
        choose(d, 602, "64");
        choose(d, 603, "32");
        click(d, 301);  // 登録
        seen.push_back(shown(70, 55));
        type(d, 401, "1");
        type(d, 402, "200");
        click(d, 306);  // 次: stores the second tag, then steps
        seen.push_back(shown(230, 55));
        d.reject();
    });
    program_.shell().open_dialog(DialogId::kBitIoEditor);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0], white) << "the tag 登録 stored";
    EXPECT_NE(seen[1], white) << "the tag 次 stored";
}

TEST_F(MouseEditWindow, EscapeDuringADragLeavesEverythingAsItWas) {
    place_button();
    QTest::mousePress(page(), Qt::LeftButton, {}, QPoint(13, 21));
    QTest::mouseMove(page(), QPoint(140, 150));
    QTest::keyClick(&window(), Qt::Key_Escape);
    EXPECT_FALSE(program_.shell().mouse_editing().active());
    // The work copy as the editor handed it over (its smallest width), the editor
    // open again on it and closed.
    EXPECT_EQ(int32_t{editing().tag_work.width}, 8);
    EXPECT_EQ(shown(70, 80), qRgb(255, 255, 255));
    QTest::mouseRelease(page(), Qt::LeftButton, {}, QPoint(140, 150));
    EXPECT_EQ(int32_t{editing().tag_work.width}, 8);
    EXPECT_EQ(script_.unexpected(), 1);
    EXPECT_TRUE(program_.document().tag(0, 0).tag_type == kTagFree);
}

}  // namespace
}  // namespace kestrel
