// The shell with the real subsystems behind it, on a recording canvas.
#include "shell/run_screen.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests_common/real_shell.h"
#include "tests_common/tag_builder.h"
#include "tests_common/wait_until.h"

namespace kestrel {
namespace {

class RunScreenTest : public ::testing::Test, protected RealShell {
  protected:
    bool painted(const std::string& call) {
        ui.canvas.calls.clear();
        shell.paint(ui.canvas);
        const auto& c = ui.canvas.calls;
        return std::find(c.begin(), c.end(), call) != c.end();
    }
};

TEST_F(RunScreenTest, NumberOverlayLastsOnePaint) {
    place_tag(*doc, 0, 4, kTagButton, 10, 20, 64, 32);
    shell.key_down(Key::kF6);
    EXPECT_TRUE(painted("overlay 10,20 \"4\""));
    EXPECT_FALSE(painted("overlay 10,20 \"4\""));
    EXPECT_TRUE(painted("bitmap 121 10,20 64x32"));
}

TEST_F(RunScreenTest, OfflineSetSwitchLightsItsLampAtTheNextTick) {
    set_in(place_tag(*doc, 0, 0, kTagButton, 0, 0, 64, 32), kInSet, "M000100");
    set_out(place_tag(*doc, 0, 1, kTagLampGreen, 100, 0, 64, 32), kOutLampOn, "M000100");
    shell.mouse_down(10, 10);  // drawing mode: no operator input
    shell.mouse_up(10, 10);
    EXPECT_TRUE(session.plc().queue.empty());

    shell.command(kCmdOffline);
    ASSERT_EQ(shell.mode(), Mode::kOffline);
    EXPECT_TRUE(painted("bitmap 123 100,0 64x32")) << "unlit";
    shell.mouse_down(10, 10);
    shell.mouse_up(10, 10);
    ASSERT_TRUE(wait_until([&] { return session.plc().images.load('M', 6) == 0x0010; }));
    ui.canvas.calls.clear();
    shell.timer_tick();
    EXPECT_EQ(ui.canvas.calls.front(), "bitmap 122 100,0 64x32");
    EXPECT_GT(ui.shows, 0);

    // Back in drawing mode character outputs show the alphabet again.
    TagRecord& chars = place_tag(*doc, 0, 2, kTagCharOutput, 0, 100, 24, 16);
    set_out(chars, kOutChar, "D000000");
    chars.char_count = 3;
    session.plc().images.store('D', 0, 'y' << 8 | 'x');
    EXPECT_TRUE(painted("text 0,100 \"xy \""));
    shell.command(kCmdDrawingMode);
    EXPECT_TRUE(painted("text 0,100 \"ABC\""));
}

// A page pasted (F2, the menu) or deleted while the page runs is read from the
// next cycle on: the read lists follow at once, not at the next page change.
TEST_F(RunScreenTest, PastedOrDeletedTagsAreReadWhileRunning) {
    doc->current_page = 1;
    set_out(place_tag(*doc, 1, 5, kTagLampGreen, 0, 0, 32, 32), kOutLampOn, "M000100");
    set_out(place_tag(*doc, 1, 6, kTagB5Output, 0, 40, 48, 16), kOutB5, "D000010");
    shell.key_down(Key::kF1);
    shell.command(kCmdPageCopy);
    doc->current_page = 0;
    shell.command(kCmdOffline);
    ASSERT_EQ(session.plc().bit_list.count(), 0);

    shell.key_down(Key::kF2);
    EXPECT_EQ(session.plc().bit_list.count(), 1);
    EXPECT_EQ(session.plc().word_list.count(), 1);
    ui.answers = {true};
    shell.command(kCmdPageDelete);
    EXPECT_EQ(session.plc().bit_list.count(), 0);
    EXPECT_EQ(session.plc().word_list.count(), 0);
    ui.answers = {true};
    shell.command(kCmdPagePaste);
    EXPECT_EQ(session.plc().bit_list.count(), 1);
    // The next cycle reads the lamp: OFF-LINE its bit comes from the images.
    shell.paint(ui.canvas);  // the window's repaint
    session.plc().images.store('M', 6, 0x0010);
    ui.canvas.calls.clear();
    shell.timer_tick();
    EXPECT_EQ(ui.canvas.calls.front(), "bitmap 122 0,0 32x32");
}

}  // namespace
}  // namespace kestrel
