// ON-LINE end to end: the shell and the real services (worker, refresh cycle,
// operator input, links) against the real kestrel-plcsim on 127.0.0.1 and on a pty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "plc/tcp_link.h"
#include "tests_common/plcsim_process.h"
#include "tests_common/real_shell.h"
#include "tests_common/sim_words.h"
#include "tests_common/tag_builder.h"
#include "tests_common/wait_until.h"

namespace kestrel {
namespace {

using std::chrono::milliseconds;

class OnlineTest : public ::testing::Test, protected RealShell {
  protected:
    void SetUp() override {
        settings.plc_ip1 = 127, settings.plc_ip2 = 0, settings.plc_ip3 = 0, settings.plc_ip4 = 1;
        // A SET switch and a lamp, both on M100.
        set_in(place_tag(*doc, 0, 0, kTagButton, 0, 0, 64, 32), kInSet, "M000100");
        set_out(place_tag(*doc, 0, 1, kTagLampGreen, 100, 0, 64, 32), kOutLampOn, "M000100");
    }
    void TearDown() override { shell.destroy(); }

    bool start_sim(std::vector<std::string> options) {
        options.insert(options.begin(), {"--port", "0"});
        sim = std::make_unique<PlcsimProcess>(options);
        settings.plc_port = sim->port();
        return sim->started();
    }
    bool told(const std::string& text, const std::string& caption = kCaption) const {
        return std::any_of(ui.told.begin(), ui.told.end(),
                           [&](const auto& m) { return m.text == text && m.caption == caption; });
    }
    bool lamp_lit() {
        ui.canvas.calls.clear();
        shell.paint(ui.canvas);
        const auto& c = ui.canvas.calls;
        return std::find(c.begin(), c.end(), "bitmap 122 100,0 64x32") != c.end();
    }
    void click_switch() {
        shell.mouse_down(10, 10);
        shell.mouse_up(10, 10);
    }

    std::unique_ptr<PlcsimProcess> sim;
};

class OnlineCodeTest : public OnlineTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(OnlineCodeTest, DebugSetSwitchReachesThePlcAndItsLampLights) {
    ASSERT_TRUE(start_sim({}));
    settings.ascii_code = GetParam();
    settings.write_mode = 1;
    shell.command(kCmdOnline);
    ASSERT_EQ(shell.mode(), Mode::kOnline);
    EXPECT_TRUE(told("DebugモードでON-LINEに設定しました"));
    EXPECT_FALSE(lamp_lit());
    click_switch();
    ASSERT_TRUE(wait_until([&] { return sim_word(sim->port(), "M96") == 0x0010; }));
    // The random read brings M100 back into the images; the next tick shows it.
    ASSERT_TRUE(wait_until([&] { return session.plc().images.load('M', 6) == 0x0010; }));
    shell.timer_tick();
    EXPECT_TRUE(lamp_lit());
    EXPECT_EQ(session.plc().error_number.load(), 0);
    // 作画Mode repaints at once: the lit lamp of the run is not left on the page.
    const int repaints = ui.repaints;
    shell.command(kCmdDrawingMode);
    EXPECT_EQ(shell.connection(), LinkKind::kNone);
    EXPECT_GT(ui.repaints, repaints);
    EXPECT_FALSE(lamp_lit());
}

TEST_P(OnlineCodeTest, MonitorDropsTheWriteAndStillReadsThePlc) {
    ASSERT_TRUE(start_sim({"--set", "M100=0", "--set", "D7=1"}));
    settings.ascii_code = GetParam();
    settings.write_mode = 0;
    session.plc().images.store('M', 6, 0x0010);  // a stale lit lamp: the read corrects it
    shell.command(kCmdOnline);
    ASSERT_EQ(shell.mode(), Mode::kOnline);
    EXPECT_TRUE(told("MonitorモードでON-LINEに設定しました"));
    ASSERT_TRUE(wait_until([&] { return session.plc().images.load('M', 6) == 0; }));
    click_switch();
    ASSERT_TRUE(wait_until([&] { return session.plc().queue.empty(); }));
    // One more whole cycle after the write was taken.
    session.plc().images.store('M', 6, 0xFFFF);
    ASSERT_TRUE(wait_until([&] { return session.plc().images.load('M', 6) == 0; }));
    EXPECT_EQ(sim_word(sim->port(), "M96"), 0);
}

INSTANTIATE_TEST_SUITE_P(Codes, OnlineCodeTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 1 ? "Ascii" : "Binary"; });

TEST_F(OnlineTest, AnEndCodeShowsInTheStatusBar) {
    ASSERT_TRUE(start_sim({"--end-code", "C059"}));
    shell.command(kCmdOnline);
    ASSERT_EQ(shell.mode(), Mode::kOnline);
    ASSERT_TRUE(
        wait_until([&] { return session.plc().error_number.load() == kResultReadEndCode; }));
    EXPECT_EQ(session.plc().end_code.load(), 0xC059);
    shell.timer_tick();
    EXPECT_EQ(ui.status[2], "PLC通信異常 エラー番号:06:C059 読出しをPLCが拒否");
}

TEST_F(OnlineTest, AResetConnectionForcesDrawingModeAndItsLook) {
    // A character output of 4 characters on D0 beside the lamp.
    TagRecord& chars = place_tag(*doc, 0, 2, kTagCharOutput, 0, 100, 64, 16);
    set_out(chars, kOutChar, "D000000");
    chars.char_count = 4;
    ASSERT_TRUE(start_sim({"--reset-after", "3", "--set", "M100=1", "--set", "D0=0x5A5A"}));
    shell.command(kCmdOnline);
    ASSERT_EQ(shell.mode(), Mode::kOnline);
    ASSERT_TRUE(wait_until([&] { return session.plc().images.load('M', 6) == 0x0010; }));
    ASSERT_TRUE(wait_until([&] { return session.disconnect_request() != 0; }));
    EXPECT_EQ(session.disconnect_request(), ECONNRESET);
    const int repaints = ui.repaints;
    shell.timer_tick();
    EXPECT_EQ(shell.mode(), Mode::kDrawing);
    EXPECT_EQ(shell.connection(), LinkKind::kNone);
    EXPECT_TRUE(told("強制切断しました。"));
    EXPECT_FALSE(session.worker().running());
    // Repainted at once in the drawing-mode look: the lamp unlit, the text lettered.
    EXPECT_GT(ui.repaints, repaints);
    EXPECT_FALSE(lamp_lit());
    const auto& calls = ui.canvas.calls;
    EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                           [](const std::string& c) { return c.find("\"ABCD\"") != c.npos; }),
              calls.end());
    // The next ON-LINE over the LAN clears the request. A simulator without the
    // fault: the old one would reset the new connection after three answers too.
    ASSERT_TRUE(start_sim({}));
    shell.command(kCmdOnline);
    ASSERT_EQ(shell.mode(), Mode::kOnline);
    EXPECT_EQ(session.disconnect_request(), 0);
}

// A PLC that stops answering for a while (stopped, busy, a cable pulled) does
// not end ON-LINE: the status bar shows error 03 and values flow again when it
// is back on the same port, without anything done by the user.
TEST_F(OnlineTest, APlcOutageKeepsOnlineAndValuesFlowAgainAfterIt) {
    doc->file_name = "panel.dt3";
    ASSERT_TRUE(start_sim({"--set", "M100=1"}));
    const int port = sim->port();
    shell.command(kCmdOnline);
    ASSERT_EQ(shell.mode(), Mode::kOnline);
    ASSERT_TRUE(wait_until([&] { return session.plc().images.load('M', 6) == 0x0010; }));
    shell.timer_tick();
    EXPECT_TRUE(lamp_lit());

    sim->stop();
    ASSERT_TRUE(wait_until([&] { return session.plc().error_number.load() == kResultTimeout; }));
    // Ticks at the refresh interval for longer than one reconnect pause.
    for (int tick = 0; tick < 12; ++tick) {
        std::this_thread::sleep_for(milliseconds(100));
        shell.timer_tick();
        ASSERT_EQ(shell.mode(), Mode::kOnline) << tick;
        EXPECT_EQ(ui.status[2], "PLC通信異常 エラー番号:03:0000 応答なし") << tick;
    }
    EXPECT_EQ(session.disconnect_request(), 0);

    sim = std::make_unique<PlcsimProcess>(
        std::vector<std::string>{"--port", std::to_string(port), "--set", "M100=0"});
    ASSERT_TRUE(sim->started());
    ASSERT_TRUE(wait_until(
        [&] {
            return session.plc().error_number.load() == 0 && session.plc().images.load('M', 6) == 0;
        },
        milliseconds(5000)));
    shell.timer_tick();
    EXPECT_EQ(shell.mode(), Mode::kOnline);
    EXPECT_EQ(ui.status[2], "panel.dt3");
    EXPECT_FALSE(lamp_lit());
}

// Going ON-LINE shows nothing from before (an earlier run, the simulation)
// until the PLC has answered.
TEST_F(OnlineTest, OnlineStartsFromClearedCopies) {
    ASSERT_TRUE(start_sim({"--set", "M100=1"}));
    shell.command(kCmdOnline);
    ASSERT_TRUE(wait_until([&] { return session.plc().images.load('M', 6) == 0x0010; }));
    shell.timer_tick();
    ASSERT_TRUE(lamp_lit());
    shell.command(kCmdDrawingMode);
    // The same PLC, now silent: the lamp must not show the last run's value.
    ASSERT_TRUE(start_sim({"--silent", "--set", "M100=1"}));
    session.tcp_link().set_response_timeout(milliseconds(100));
    shell.command(kCmdOnline);
    ASSERT_EQ(shell.mode(), Mode::kOnline);
    shell.timer_tick();
    EXPECT_FALSE(lamp_lit());
    EXPECT_EQ(session.plc().images.load('M', 6), 0);
}

TEST_F(OnlineTest, ASilentPlcGivesResultThreeAndDisconnectsAtOnce) {
    ASSERT_TRUE(start_sim({"--silent"}));
    session.tcp_link().set_response_timeout(milliseconds(100));
    shell.command(kCmdOnline);
    ASSERT_TRUE(wait_until([&] { return session.plc().error_number.load() == kResultTimeout; }));
    // Back to drawing mode without waiting out a full response time-out.
    session.tcp_link().set_response_timeout(milliseconds(60000));
    const auto start = Clock::now();
    shell.command(kCmdDrawingMode);
    EXPECT_LT(Clock::now() - start, milliseconds(2000));
    EXPECT_FALSE(session.worker().running());
}

TEST_F(OnlineTest, NoPlcKeepsTheModeWithTheTransportsMessageFirst) {
    {
        PlcsimProcess gone({"--port", "0"});
        settings.plc_port = gone.port();
    }
    shell.command(kCmdOffline);
    ASSERT_EQ(shell.mode(), Mode::kOffline);
    shell.command(kCmdOnline);
    EXPECT_EQ(shell.mode(), Mode::kOffline);
    ASSERT_GE(ui.told.size(), 2u);
    const auto& last = ui.told.back();
    EXPECT_EQ(last.text, "作画モードのみ使用出来ます。");
    EXPECT_EQ(last.caption, "PLCと接続が出来ません！");
    const auto& before = ui.told[ui.told.size() - 2];
    EXPECT_EQ(before.caption, "connect_Error");
    EXPECT_EQ(before.text.rfind("err番号：" + std::to_string(ECONNREFUSED) + " (127.0.0.1:", 0), 0u)
        << before.text;
    // OFF-LINE's simulation goes on.
    click_switch();
    ASSERT_TRUE(wait_until([&] { return session.plc().images.load('M', 6) == 0x0010; }));
}

TEST_F(OnlineTest, SerialOnlineOverAPty) {
    PlcsimProcess pty({"--pty", "--set", "M100=1"});
    ASSERT_TRUE(pty.started());
    setenv("KESTREL_COM200", pty.line().c_str(), 1);
    settings.connection_mode = 1;
    settings.com_port = 200;
    settings.write_mode = 1;
    shell.command(kCmdOnline);
    unsetenv("KESTREL_COM200");
    ASSERT_EQ(shell.mode(), Mode::kOnline);
    EXPECT_EQ(shell.connection(), LinkKind::kSerial);
    ASSERT_TRUE(wait_until([&] { return session.plc().images.load('M', 6) == 0x0010; }));
    shell.timer_tick();
    EXPECT_TRUE(lamp_lit());
    shell.command(kCmdDrawingMode);
    EXPECT_EQ(shell.connection(), LinkKind::kNone);
}

TEST_F(OnlineTest, SerialFailures) {
    {
        PlcsimProcess pty({"--pty", "--silent"});
        setenv("KESTREL_COM200", pty.line().c_str(), 1);
        settings.connection_mode = 1;
        settings.com_port = 200;
        session.serial_link().set_response_timeout(milliseconds(100));
        shell.command(kCmdOnline);
        unsetenv("KESTREL_COM200");
        ASSERT_EQ(shell.mode(), Mode::kOnline);
        ASSERT_TRUE(
            wait_until([&] { return session.plc().error_number.load() == kResultPcNumber; }));
        shell.command(kCmdDrawingMode);
    }
    // Port numbers outside 1..255 and missing devices: the shell's message only.
    // The system's text, then what failed.
    setenv("KESTREL_COM201", "/nonexistent/tty", 1);
    const struct {
        int32_t port;
        const char* detail;
    } rows[] = {
        {0, "plc_com_port_no=0 は 1..255 の範囲外です"},
        {256, "plc_com_port_no=256 は 1..255 の範囲外です"},
        {201, "COM201 (/nonexistent/tty) を開けません"},
        {202, "COM202 に当たるデバイスがありません"},
    };
    for (const auto& row : rows) {
        settings.com_port = row.port;
        ui.told.clear();
        shell.command(kCmdOnline);
        EXPECT_EQ(shell.mode(), Mode::kDrawing);
        ASSERT_EQ(ui.told.size(), 1u);
        EXPECT_EQ(ui.told[0].caption, "PLCと接続が出来ません！");
        EXPECT_EQ(ui.told[0].text,
                  "作画モードのみ使用出来ます。\n(" + std::string(row.detail) + ")");
    }
    unsetenv("KESTREL_COM201");
}

}  // namespace
}  // namespace kestrel
