// The device monitor in the running program: opened by its menu command,
// kept open across mode changes, and ON-LINE against kestrel-plcsim on 127.0.0.1.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "app/program.h"
#include "dialogs/monitor_dialog.h"
#include "tests_common/plcsim_process.h"
#include "tests_common/qt_wait.h"
#include "tests_common/quiet_prompter.h"
#include "tests_common/sim_words.h"
#include "tests_common/tag_builder.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

class MonitorProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = std::make_unique<Program>(load_settings(dir_.path()));
        auto silent = std::make_unique<QuietPrompter>();
        silent->yes = false;
        silent_ = silent.get();
        program_->window().set_prompter(std::move(silent));
        Settings& s = program_->settings();
        s.plc_ip1 = 127, s.plc_ip2 = 0, s.plc_ip3 = 0, s.plc_ip4 = 1;
        s.connection_mode = 0;
        s.ascii_code = 0;
        s.start_page = 0;
        // Page 0 shows one text, page 1 three: the page's reads grow on the change.
        ScreenDocument& doc = program_->document();
        for (int page = 0; page < 2; ++page) {
            for (int slot = 0; slot < 1 + 2 * page; ++slot) {
                TagRecord& t = place_tag(doc, page, slot, kTagCharOutput, 0, 40 * slot, 160, 32);
                set_out(t, 7, DeviceField::of('D', 2000 + 20 * slot).text().c_str());
                t.char_count = 10;
            }
        }
        program_->window().show();
    }
    void TearDown() override { program_.reset(); }

    void command(int id) { program_->shell().command(id); }
    MonitorDialog* monitor() { return static_cast<MonitorDialog*>(program_->dialogs().monitor()); }
    template <typename T = QPushButton>
    T* control(int id) {
        return monitor()->findChild<T*>(QStringLiteral("id%1").arg(id));
    }
    QString row(int i) { return control<QListWidget>(kIdRows)->item(i)->text(); }
    QString expected_row(char letter, uint32_t word_index, uint16_t word) {
        return QString::fromStdString(format_monitor_row(letter, word_index, word, kFormatBin));
    }
    bool go_online(int32_t write_mode) {
        sim_ = std::make_unique<PlcsimProcess>(std::vector<std::string>{"--port", "0"});
        if (!sim_->started()) return false;
        program_->settings().plc_port = sim_->port();
        program_->settings().write_mode = write_mode;
        command(kCmdOnline);
        return program_->shell().mode() == Mode::kOnline;
    }

    TempDir dir_;
    std::unique_ptr<Program> program_;
    QuietPrompter* silent_ = nullptr;
    std::unique_ptr<PlcsimProcess> sim_;
};

TEST_F(MonitorProgram, OpensOutsideDrawingModeAndStaysOpenAcrossModes) {
    command(kCmdMonitor);
    EXPECT_EQ(monitor(), nullptr);  // drawing mode: nothing happens
    command(kCmdOffline);
    command(kCmdMonitor);
    ASSERT_NE(monitor(), nullptr);
    EXPECT_TRUE(monitor()->isVisible());
    EXPECT_TRUE(control(kIdWordSet)->isEnabled());
    PlcShared& plc = program_->session().plc();
    EXPECT_TRUE(plc.monitor_entry.get());

    control<QLineEdit>(kIdForceDevice)->setText("D000005");
    control<QLineEdit>(kIdValue)->setText("+00042");
    QTest::mouseClick(control(kIdWordSet), Qt::LeftButton);
    ASSERT_TRUE(wait_for([&] { return plc.images.load('D', 5) == 42; }));

    // Drawing mode: the window stays, its forcing is off and says why.
    command(kCmdDrawingMode);
    monitor()->tick();
    EXPECT_TRUE(monitor()->isVisible());
    EXPECT_FALSE(control(kIdWordSet)->isEnabled());
    EXPECT_EQ(control<QGroupBox>(kIdForceGroup)->title(),
              "強制操作（作画モード中は使用出来ません）");
    command(kCmdOffline);
    monitor()->tick();
    EXPECT_TRUE(control(kIdWordSet)->isEnabled());
    EXPECT_TRUE(silent_->told.back() == "OFF-LINEに設定しました");

    // The program's end closes it and takes its read entry away.
    program_->shell().destroy();
    EXPECT_EQ(monitor(), nullptr);
    EXPECT_FALSE(plc.monitor_entry.get());
}

TEST_F(MonitorProgram, DebugModeForcingReachesTheSimulator) {
    ASSERT_TRUE(go_online(1));
    command(kCmdMonitor);
    ASSERT_NE(monitor(), nullptr);
    control<QLineEdit>(kIdForceDevice)->setText("D000300");
    control<QLineEdit>(kIdValue)->setText("+01234");
    QTest::mouseClick(control(kIdWordSet), Qt::LeftButton);
    ASSERT_TRUE(wait_for([&] { return sim_word(sim_->port(), "D300") == 1234; }));
    control<QLineEdit>(kIdForceDevice)->setText("Y00001A");
    QTest::mouseClick(control(kIdForceOn), Qt::LeftButton);
    ASSERT_TRUE(wait_for([&] { return sim_word(sim_->port(), "Y10") == 1u << 10; }));
}

TEST_F(MonitorProgram, MonitorModeWritesNothingAndTheRangeFollowsThePlcAcrossPages) {
    ASSERT_TRUE(go_online(0));
    ASSERT_TRUE(sim_set(sim_->port(), "D000400", 9));
    command(kCmdMonitor);
    ASSERT_NE(monitor(), nullptr);
    for (int id :
         {kIdForceOn, kIdForceOff, kIdForceBitXor, kIdWordSet, kIdWordAnd, kIdWordOr, kIdWordXor})
        EXPECT_FALSE(control(id)->isEnabled()) << id;
    control<QLineEdit>(kIdForceDevice)->setText("D000400");
    control<QLineEdit>(kIdValue)->setText("+01234");
    control(kIdWordSet)->click();  // a click that got through anyway
    control<QLineEdit>(kIdWatchDevice)->setText("D400");
    QTest::mouseClick(control(kIdGo), Qt::LeftButton);
    // The worker reads the watched range; the monitor's tick shows it.
    PlcShared& plc = program_->session().plc();
    ASSERT_TRUE(wait_for([&] { return plc.images.load('D', 400) == 9; }));
    monitor()->tick();
    EXPECT_EQ(row(0), expected_row('D', 400, 9));

    // The page changes to one with more character outputs: both the page's
    // reads and the monitor's go on.
    program_->shell().key_down(Key::kPageDown);
    ASSERT_EQ(program_->document().current_page, 1);
    EXPECT_EQ(plc.char_list.count(), 3);
    ASSERT_TRUE(sim_set(sim_->port(), "D000419", 77));
    ASSERT_TRUE(sim_set(sim_->port(), "D002040", 0x4241));  // the page's third text
    ASSERT_TRUE(wait_for([&] { return plc.images.load('D', 419) == 77; }));
    ASSERT_TRUE(wait_for([&] { return plc.images.load('D', 2040) == 0x4241; }));
    monitor()->tick();
    EXPECT_EQ(row(19), expected_row('D', 419, 77));
    // Whole read cycles have passed since the click: nothing reached the PLC.
    EXPECT_TRUE(plc.queue.empty());
    EXPECT_EQ(sim_word(sim_->port(), "D400"), 9);
}

}  // namespace
}  // namespace kestrel
