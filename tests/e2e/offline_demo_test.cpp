// The demo screen run OFF-LINE in the real main window: clicks reach the
// simulated devices and the lamps follow at the next refresh tick.
#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>
#include <filesystem>

#include "app/program.h"
#include "tests_common/quiet_prompter.h"
#include "tests_common/temp_dir.h"
#include "tests_common/wait_until.h"

namespace kestrel {
namespace {

const QRgb kDarkGreen = qRgb(0x00, 0x80, 0x00);
const QRgb kBrightGreen = qRgb(0x00, 0xFF, 0x00);

// Where the demo puts its tags (examples/demo.txt).
const QPoint kSetSwitch(44, 72);        // slot 0: SET M100
const QPoint kRunLamp(116, 72);         // slot 1: lamp on M100
const QPoint kJogButton(332, 72);       // slot 4: ON switch with lamp, M101
const QPoint kNextPageButton(848, 72);  // slot 9: page 1

class OfflineDemo : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ =
            std::make_unique<Program>(load_settings(dir_.path()));  // Kestrel.ini lands there
        window_ = &program_->window();
        auto quiet = std::make_unique<QuietPrompter>();
        quiet_ = quiet.get();
        window_->set_prompter(std::move(quiet));
        std::filesystem::copy_file(KESTREL_SOURCE_DIR "/examples/demo.dt3",
                                   dir_.path() / "demo.dt3");
        window_->shell().open_file((dir_.path() / "demo.dt3").string());
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
        window_->action(kCmdOffline)->trigger();
        ASSERT_EQ(window_->shell().mode(), Mode::kOffline);
        // The test runs the ticks itself, one at a time.
        window_->refresh_timer().stop();
    }
    void TearDown() override { program_.reset(); }

    // What the page shows on the screen at a page point.
    QRgb shown(QPoint p) { return window_->page()->grab().toImage().pixel(p); }
    QWindow* handle() { return window_->windowHandle(); }
    QPoint in_window(QPoint page_point) { return window_->page()->mapTo(window_, page_point); }
    bool image_bit(char letter, uint32_t word, uint16_t mask) {
        return (program_->session().plc().images.load(letter, word).value_or(0) & mask) != 0;
    }

    TempDir dir_;
    std::unique_ptr<Program> program_;
    MainWindow* window_ = nullptr;
    QuietPrompter* quiet_ = nullptr;
};

TEST_F(OfflineDemo, SetSwitchLightsItsLampAtTheNextTick) {
    EXPECT_EQ(quiet_->told.back(), QStringLiteral("OFF-LINEに設定しました"));
    EXPECT_EQ(shown(kRunLamp), kDarkGreen);

    // Held down: the release paints the page again, with whatever the images hold.
    QTest::mousePress(handle(), Qt::LeftButton, {}, in_window(kSetSwitch));
    // The worker applies the write to the simulated M100 (word 6, bit 4).
    ASSERT_TRUE(wait_until([&] { return image_bit('M', 6, 0x0010); }));
    EXPECT_EQ(shown(kRunLamp), kDarkGreen) << "nothing is drawn before the tick";
    window_->shell().timer_tick();
    EXPECT_EQ(shown(kRunLamp), kBrightGreen);
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, in_window(kSetSwitch));
    EXPECT_EQ(shown(kRunLamp), kBrightGreen);

    if (const char* path = std::getenv("KESTREL_SCREENSHOT")) {
        // Keypad entries on the screen too, for the picture in the README.
        QTest::mouseClick(handle(), Qt::LeftButton, {}, in_window(QPoint(10 + 24, 170 + 48)));
        QTest::mouseClick(handle(), Qt::LeftButton, {}, in_window(QPoint(10 + 69, 170 + 48)));
        window_->grab().save(QString::fromLocal8Bit(path));
    }
}

TEST_F(OfflineDemo, MomentarySwitchReleasedOutsideTheWindowIsReleased) {
    QTest::mousePress(handle(), Qt::LeftButton, {}, in_window(kJogButton));
    ASSERT_TRUE(wait_until([&] { return image_bit('M', 6, 0x0020); }));  // M101 on
    // The pointer leaves the window before the button comes up: the page
    // widget still gets the release, since Qt grabs the mouse for it at the press.
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, QPoint(-40, window_->height() + 40));
    EXPECT_TRUE(wait_until([&] { return !image_bit('M', 6, 0x0020); }));
    EXPECT_EQ(program_->screen().input().pending_action, kReleaseNone);
}

TEST_F(OfflineDemo, PageSwitchButtonShowsTheNextPage) {
    QTest::mouseClick(handle(), Qt::LeftButton, {}, in_window(kNextPageButton));
    EXPECT_EQ(window_->document().current_page, 1);
    EXPECT_EQ(window_->status_part(1)->text(), QStringLiteral("Page:01"));
    EXPECT_NE(shown(QPoint(40, 300)), qRgb(0xC0, 0xC0, 0xC0)) << "the keypads of page 0 are gone";
}

}  // namespace
}  // namespace kestrel
