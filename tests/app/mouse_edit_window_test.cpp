// Mouse jobs in the real window: real mouse events on the page, the preview
// shown while dragging and nothing of it left behind.
#include <gtest/gtest.h>

#include <QTest>

#include "app/program.h"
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
    void hand_over(MouseJob job) {
        editing().request.job = job;
        program_.shell().open_dialog(DialogId::kBitIoEditor);
    }

    TempDir dir_;
    Program program_{load_settings(dir_.path())};
};

TEST_F(MouseEditWindow, ADragPlacesATagOnTheGridWithALivePreview) {
    editing().tag_work.tag_type = kTagButton;
    hand_over(MouseJob::kPlaceTag);
    EXPECT_EQ(page()->cursor().shape(), Qt::CrossCursor);
    QTest::mousePress(page(), Qt::LeftButton, {}, QPoint(13, 21));
    QTest::mouseMove(page(), QPoint(140, 150));
    // The button's face fills the dragged rectangle (8, 16)-(136, 144).
    EXPECT_NE(shown(70, 80), qRgb(255, 255, 255));
    QTest::mouseMove(page(), QPoint(60, 60));
    // Where the bigger preview was, the page shows again.
    EXPECT_EQ(shown(100, 120), qRgb(255, 255, 255));
    EXPECT_NE(shown(30, 30), qRgb(255, 255, 255));
    QTest::mouseRelease(page(), Qt::LeftButton, {}, QPoint(60, 21));
    const TagRecord& t = editing().tag_work;
    EXPECT_EQ(int32_t{t.x}, 8);
    EXPECT_EQ(int32_t{t.y}, 16);
    EXPECT_EQ(int32_t{t.width}, 48);
    EXPECT_EQ(int32_t{t.height}, 0);
    EXPECT_EQ(page()->cursor().shape(), Qt::ArrowCursor);
    // Not registered: the preview is gone with the repaint after the editor.
    EXPECT_EQ(shown(30, 30), qRgb(255, 255, 255));
}

TEST_F(MouseEditWindow, EscapeDuringADragLeavesEverythingAsItWas) {
    editing().tag_work.tag_type = kTagButton;
    hand_over(MouseJob::kPlaceTag);
    QTest::mousePress(page(), Qt::LeftButton, {}, QPoint(13, 21));
    QTest::mouseMove(page(), QPoint(140, 150));
    QTest::keyClick(&window(), Qt::Key_Escape);
    EXPECT_FALSE(program_.shell().mouse_editing().active());
    EXPECT_EQ(int32_t{editing().tag_work.width}, 0);
    EXPECT_EQ(shown(70, 80), qRgb(255, 255, 255));
    QTest::mouseRelease(page(), Qt::LeftButton, {}, QPoint(140, 150));
    EXPECT_EQ(int32_t{editing().tag_work.width}, 0);
    EXPECT_TRUE(program_.document().tag(0, 0).tag_type == kTagFree);
}

}  // namespace
}  // namespace kestrel
