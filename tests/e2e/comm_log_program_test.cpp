// The communication log in the running program, ON-LINE against kestrel-plcsim
// on 127.0.0.1 with the demo screen: the page's reads and a click's write
// listed in words, a refused exchange highlighted and reached from the status
// bar, and the saved file holding the rows shown.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QWindow>
#include <filesystem>
#include <fstream>

#include "app/program.h"
#include "dialogs/comm_log_dialog.h"
#include "plc/exchange_text.h"
#include "tests_common/plcsim_process.h"
#include "tests_common/qt_wait.h"
#include "tests_common/quiet_prompter.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

const QPoint kSetSwitch(44, 72);  // the demo's slot 0: SET M100

class CommLogProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        program_ = std::make_unique<Program>(load_settings(dir_.path()));
        program_->window().set_prompter(std::make_unique<QuietPrompter>());
        std::filesystem::copy_file(KESTREL_SOURCE_DIR "/examples/demo.dt3",
                                   dir_.path() / "demo.dt3");
        program_->shell().open_file((dir_.path() / "demo.dt3").string());
        Settings& s = program_->settings();
        s.plc_ip1 = 127, s.plc_ip2 = 0, s.plc_ip3 = 0, s.plc_ip4 = 1;
        s.connection_mode = 0;
        s.ascii_code = 0;
        s.write_mode = 1;
        program_->window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&program_->window()));
    }
    void TearDown() override { program_.reset(); }

    bool go_online(std::vector<std::string> options) {
        options.insert(options.begin(), {"--port", "0"});
        sim_ = std::make_unique<PlcsimProcess>(std::move(options));
        if (!sim_->started()) return false;
        program_->settings().plc_port = sim_->port();
        program_->window().action(kCmdOnline)->trigger();
        return program_->shell().mode() == Mode::kOnline;
    }
    CommLogDialog* log() { return static_cast<CommLogDialog*>(program_->dialogs().comm_log()); }
    // The first row whose request reads so, from the newest back.
    std::optional<std::size_t> row_with(const std::string& request_start) {
        const CommLogModel& m = log()->model();
        for (std::size_t i = m.rows(); i-- > 0;)
            if (m.cell(i, CommLogModel::kRequest).rfind(request_start, 0) == 0) return i;
        return std::nullopt;
    }
    void click(QPoint page_point) {
        MainWindow& w = program_->window();
        QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, w.page()->mapTo(&w, page_point));
    }

    TempDir dir_;
    std::unique_ptr<Program> program_;
    std::unique_ptr<PlcsimProcess> sim_;
};

TEST_F(CommLogProgram, ListsThePagesReadsAndAClicksWriteAndSavesThem) {
    EXPECT_FALSE(program_->shell().is_enabled(kCmdCommLog));  // drawing mode
    ASSERT_TRUE(go_online({"--set", "D20=0x4241"}));
    EXPECT_TRUE(program_->shell().is_enabled(kCmdCommLog));
    program_->shell().command(kCmdCommLog);
    ASSERT_NE(log(), nullptr);
    EXPECT_TRUE(log()->isVisible());
    EXPECT_EQ(log()->windowTitle(), "通信ログ");

    // The plan first: the page's lamps, numeric outputs and the character
    // output on D20 in one random read per cycle.
    ASSERT_TRUE(wait_for(
        [&] { return row_with("読出計画 1要求/周期: ランダム読出") && row_with("ランダム読出"); }));
    click(kSetSwitch);
    ASSERT_TRUE(wait_for([&] { return row_with("一括書込 M000100 ビット 1").has_value(); }));
    const CommLogModel& m = log()->model();
    const std::size_t write = *row_with("一括書込 M000100 ビット 1");
    EXPECT_EQ(m.cell(write, CommLogModel::kOutcome).rfind("正常 ", 0), 0u);
    EXPECT_EQ(m.cell(write, CommLogModel::kLink), "3E バイナリ");
    EXPECT_EQ(m.cell(write, CommLogModel::kSent).rfind("50 00 00 FF FF 03 00", 0), 0u);
    EXPECT_EQ(m.cell(write, CommLogModel::kReceived), "D0 00 00 FF FF 03 00 02 00 00 00");
    const std::size_t random = *row_with("ランダム読出");
    // The demo's page reads M96..M111, D0, D1, D10, D12, D13 and D20.. at random.
    EXPECT_NE(m.cell(random, CommLogModel::kRequest).find("点"), std::string::npos);

    // Paused, the table holds still; the saved file has the rows shown.
    log()->findChild<QCheckBox*>(QStringLiteral("pause"))->click();
    ASSERT_TRUE(log()->model().paused());
    const std::string path = (dir_.path() / "log.csv").string();
    log()->set_save_chooser([&](QWidget*) { return QString::fromStdString(path); });
    log()->save();
    EXPECT_EQ(log()->findChild<QLabel*>(QStringLiteral("note"))->text(),
              QStringLiteral("%1 行を log.csv に保存しました").arg(m.rows()));
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), m.rows() + 1);
    for (std::size_t i = 0; i < m.rows(); ++i)
        EXPECT_EQ(lines[i + 1], log_line(m.record(i), true));
}

TEST_F(CommLogProgram, ARefusalIsHighlightedAndReachedFromTheStatusBar) {
    ASSERT_TRUE(go_online({"--end-code", "C059"}));
    QLabel* error = program_->window().status_part(kStatusFileName);
    ASSERT_TRUE(wait_for([&] { return error->text().startsWith("PLC通信異常"); }));
    EXPECT_EQ(program_->dialogs().comm_log(), nullptr);
    QTest::mouseDClick(error, Qt::LeftButton);
    ASSERT_NE(log(), nullptr);
    EXPECT_TRUE(log()->isVisible());

    const QModelIndex current = log()->table()->currentIndex();
    ASSERT_TRUE(current.isValid());
    const auto row = static_cast<std::size_t>(current.row());
    const ExchangeRecord& r = log()->model().record(row);
    EXPECT_EQ(r.end_code, 0xC059);
    EXPECT_EQ(log()
                  ->model()
                  .cell(row, CommLogModel::kOutcome)
                  .rfind("06 読出しをPLCが拒否 終了コード C059", 0),
              0u);
    const QVariant background = log()->table()->model()->data(
        current.siblingAtColumn(CommLogModel::kOutcome), Qt::BackgroundRole);
    EXPECT_TRUE(background.isValid());
    EXPECT_NE(background.value<QColor>(), QColor(Qt::white));

    // "エラーのみ" keeps the refusals and nothing else.
    log()->set_errors_only(true);
    for (std::size_t i = 0; i < log()->model().rows(); ++i)
        EXPECT_TRUE(log()->model().record(i).failed());
}

}  // namespace
}  // namespace kestrel
