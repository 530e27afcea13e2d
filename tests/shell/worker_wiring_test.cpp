/*
 * Connects a real PlcSession, RunScreen and FileCommands to the Shell, with fakes only for the UI
 * and dialogs, and checks the result through the session's shared PLC state. Mode commands go
 * through the shell, then the tests read the worker's running flag, its mode, its read lists and
 * its settings copy. Writes travel to the worker asynchronously, so their effect is polled with
 * wait_until rather than read at once.
 */
#include "shell/file_commands.h"
#include "shell/plc_session.h"
#include "shell/run_screen.h"

#include <gtest/gtest.h>

#include "tests_common/device_fields.h"
#include "tests_common/fake_dialogs.h"
#include "tests_common/fake_shell_ui.h"
#include "tests_common/tag_builder.h"
#include "tests_common/wait_until.h"

namespace kestrel {
namespace {

// The worker behind the shell's modes: OFF-LINE starts it, drawing mode stops
// it, the settings reach it, and it never outlives the session.
class WorkerWiringTest : public ::testing::Test {
  protected:
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    Settings settings;
    FakeShellUi ui;
    FakeDialogs dialogs;
    // Declared before screen and shell, which hold references to the session and are built from
    // it.
    std::unique_ptr<PlcSession> session = std::make_unique<PlcSession>(settings, ui);
    RunScreen screen{*doc, *session, ui};
    FileCommands files{*doc, ui};
    Shell shell{*doc, settings, ui, *session, screen, files, dialogs};

    PlcShared& plc() { return session->plc(); }
};

TEST_F(WorkerWiringTest, OfflineStartsTheWorkerOnTheStartPageAndDrawingModeStopsIt) {
    settings.start_page = 2;
    // Places a green lamp in slot 0 of page 2 whose lamp output reads bit M000100.
    set_out(place_tag(*doc, 2, 0, kTagLampGreen, 0, 0, 64, 32), kOutLampOn, "M000100");
    shell.command(kCmdOffline);
    ASSERT_TRUE(session->worker().running());
    EXPECT_EQ(plc().mode(), Mode::kOffline);
    // The single lamp gives one bit-list entry and one display entry.
    EXPECT_EQ(plc().bit_list.count(), 1);  // the start page's lists are built
    EXPECT_EQ(screen.runtime().display_count, 1);
    ASSERT_TRUE(queue_write(plc(), field("D000001"), NewValue::word_value(5)));
    // The worker applies the queued write on its own thread, so the test waits for the device
    // image to show it.
    ASSERT_TRUE(wait_until([&] { return plc().images.load('D', 1) == 5; }));

    shell.command(kCmdDrawingMode);
    EXPECT_FALSE(session->worker().running());
    EXPECT_EQ(plc().mode(), Mode::kDrawing);
}

TEST_F(WorkerWiringTest, ErrorTextReachesStatusPartTwoAndGoesBackToTheFileName) {
    doc->file_name = "panel.dt3";
    shell.command(kCmdOffline);
    plc().error_number = 4;
    // Setting an error number makes the next tick replace the file name in status part 2 with the
    // error text; clearing it brings the name back.
    plc().end_code = 0xC059;
    shell.timer_tick();
    EXPECT_EQ(ui.status[2], "PLC通信異常 エラー番号:04:C059 局番異常");
    plc().error_number = 0;
    shell.timer_tick();
    EXPECT_EQ(ui.status[2], "panel.dt3");
}

TEST_F(WorkerWiringTest, SettingsReachTheWorkerWhenTheModeChanges) {
    settings.write_mode = 1;
    settings.ascii_code = 1;
    shell.command(kCmdOffline);
    // OFF-LINE copies the shell's settings into the shared state the worker reads.
    EXPECT_EQ(plc().settings.write_mode, 1);
    EXPECT_EQ(plc().settings.ascii_code, 1);
}

TEST_F(WorkerWiringTest, DestroyingTheSessionStopsARunningWorker) {
    shell.command(kCmdOffline);
    ASSERT_TRUE(session->worker().running());
    ASSERT_TRUE(queue_write(plc(), field("D000001"), NewValue::word_value(5)));
    session.reset();  // a worker left running would touch freed memory (sanitizers)
}

}  // namespace
}  // namespace kestrel
