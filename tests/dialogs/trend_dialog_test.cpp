// The trend window over a running worker OFF-LINE: the traces come from and
// go back to Kestrel.ini, a wrong device is refused, the chart draws every
// trace, and a recording fills its file.
#include "dialogs/trend_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <sstream>

#include "dialogs/trend_chart.h"
#include "plc/worker.h"
#include "tests_common/file_text.h"
#include "tests_common/qt_wait.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

// How many pixels of the image are this colour.
int pixels_of(const QImage& image, QRgb colour) {
    int n = 0;
    // Each pixel is compared on its red, green and blue bytes only, so the alpha byte that pixel()
    // returns for an RGB32 image never spoils a match.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

// Each test gets a fresh temporary directory holding a Kestrel.ini with two traces, the settings
// loaded from it and an OFF-LINE worker already running; the dialog's message callback keeps only
// the text, not the caption.
class TrendDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Binary mode keeps the CRLF line ends exactly as written, which the rewritten file is
        // later searched for byte for byte.
        std::ofstream(dir.path() / "Kestrel.ini", std::ios::binary)
            << "[Setting]\r\ndraw_time_lan=100\r\n[Trend]\r\ninterval=20\r\n"
               "trace1=D000100,word,signed,#FF0000,auto\r\ntrace2=M000005,bit,signed,#0000FF,"
               "auto\r\n";
        where = load_settings(dir.path());
        plc->set_mode(Mode::kOffline);
        ASSERT_TRUE(worker.start_worker().started);
    }
    void TearDown() override { worker.stop_worker(); }

    TempDir dir;
    Settings where;
    // Members are built in declaration order, so plc exists before worker and dialog take a
    // reference to it, and it is destroyed after both.
    std::unique_ptr<PlcShared> plc = make_plc_shared();
    Worker worker{*plc};
    std::vector<QString> told;
    TrendDialog dialog{nullptr, *plc,
                       [this](const QString& text, const QString&) { told.push_back(text); }};
};

TEST_F(TrendDialogTest, TracesFromTheSettingsAreSampledAndDrawn) {
    dialog.open_trend(where);
    // The table's rows follow trace1 and trace2 of the file in order.
    EXPECT_EQ(dialog.table()->item(0, TrendDialog::kDevice)->text(), "D000100");
    EXPECT_EQ(dialog.table()->item(1, TrendDialog::kDevice)->text(), "M000005");
    EXPECT_EQ(dialog.interval()->value(), 20);
    // A moving word and a bit that changes: the worker samples them every 20 ms.
    for (int v = 0; v < 20; ++v) {
        // M000005 is bit 5 of M word 0, so storing 0x20 sets it on odd rounds; each round waits,
        // polling the dialog, until at least one new sample has reached the history.
        const auto before = dialog.model().history().size();
        plc->images.store('D', 100, static_cast<uint16_t>(v * 100));
        plc->images.store('M', 0, v % 2 ? 0x20 : 0);
        ASSERT_TRUE(wait_for([&] {
            dialog.poll();
            return dialog.model().history().size() > before;
        }));
    }
    EXPECT_NE(dialog.status()->text().indexOf("/ 1,000,000 点"), -1)
        << dialog.status()->text().toStdString();
    QImage image(600, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    // The red D trace and the blue M trace must each leave more than twenty pixels of their
    // colour.
    paint_trend(painter, image.rect(), dialog.model(), 300);
    painter.end();
    EXPECT_GT(pixels_of(image, qRgb(0xFF, 0, 0)), 20);
    EXPECT_GT(pixels_of(image, qRgb(0, 0, 0xFF)), 20);
    // The legend shows the last stored value of D100, 19 × 100 = 1900.
    EXPECT_NE(dialog.model().legend_text(0).find("D000100  1900"), std::string::npos)
        << dialog.model().legend_text(0);
}

TEST_F(TrendDialogTest, AWrongDeviceIsRefusedAndAGoodSetIsKept) {
    dialog.open_trend(where);
    // The third row is empty until typed into; with the kind at index 2, D100 is refused and the
    // applied set keeps its two traces.
    dialog.table()->item(2, TrendDialog::kDevice)->setText("D100");
    static_cast<QComboBox*>(dialog.table()->cellWidget(2, TrendDialog::kKind))->setCurrentIndex(2);
    EXPECT_FALSE(dialog.apply());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], QString::fromUtf8(kTrendWrongDevice));
    EXPECT_EQ(dialog.model().set().traces.size(), 2u);

    // Kind index 1 is the one later saved as dword for trace3.
    static_cast<QComboBox*>(dialog.table()->cellWidget(2, TrendDialog::kKind))->setCurrentIndex(1);
    // A scale end must be a finite number: "nan" and "inf" read as numbers,
    // but would be left out of the settings at the next start.
    for (const char* bad : {"nan", "inf", "-inf", "1e999", "abc"}) {
        dialog.table()->item(2, TrendDialog::kScaleMin)->setText(QString::fromUtf8(bad));
        dialog.table()->item(2, TrendDialog::kScaleMax)->setText("10");
        told.clear();
        EXPECT_FALSE(dialog.apply()) << bad;
        ASSERT_EQ(told.size(), 1u) << bad;
        EXPECT_EQ(told[0], QStringLiteral("スケールが違います")) << bad;
    }
    EXPECT_EQ(dialog.model().set().traces.size(), 2u);
    dialog.table()->item(2, TrendDialog::kScaleMin)->setText("-10");
    dialog.table()->item(2, TrendDialog::kScaleMax)->setText("10");
    // A good set with a new interval is applied and written back to the file.
    dialog.interval()->setValue(500);
    ASSERT_TRUE(dialog.apply());
    const std::string ini = read_file(dir.path() / "Kestrel.ini");
    EXPECT_NE(ini.find("interval=500\r\n"), std::string::npos) << ini;
    // The colour of the third trace is never typed; the saved line carries #2CA02C for it.
    EXPECT_NE(ini.find("trace3=D000100,dword,signed,#2CA02C,-10,10\r\n"), std::string::npos) << ini;
    // The [Setting] section survives the rewrite unchanged.
    EXPECT_NE(ini.find("[Setting]\r\ndraw_time_lan=100\r\n"), std::string::npos) << ini;
}

TEST_F(TrendDialogTest, RecordingFillsTheChosenFileUntilStopped) {
    const auto path = dir.path() / "rec.csv";
    // The chooser stands in for a file picker by returning the path directly.
    dialog.set_record_chooser([&](QWidget*) { return QString::fromStdString(path.string()); });
    dialog.open_trend(where);
    dialog.toggle_recording();
    ASSERT_TRUE(dialog.model().recording());
    // Polling moves samples into the recorder until at least three lines have been flushed to
    // disk.
    ASSERT_TRUE(wait_for([&] {
        dialog.poll();
        return dialog.model().recorder().flushed_lines() >= 3;
    }));
    EXPECT_NE(dialog.status()->text().indexOf("記録中 rec.csv"), -1);
    dialog.close();  // closing stops sampling and the recording
    EXPECT_FALSE(dialog.model().recording());
    const std::string text = read_file(path);
    // rfind at position 0 is a prefix test: the file starts with a header of time and the device
    // names.
    EXPECT_EQ(text.rfind("time,D000100,M000005\n", 0), 0u) << text;
    EXPECT_EQ(text.back(), '\n');
}

// 閉じる and Escape each close the window, not only its title bar.
TEST_F(TrendDialogTest, CloseButtonAndEscapeCloseTheWindow) {
    // The same dialog is reopened on the second pass, so Escape is also checked on a window shown
    // again after closing.
    for (const bool by_escape : {false, true}) {
        dialog.open_trend(where);
        ASSERT_TRUE(dialog.isVisible());
        if (by_escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.findChild<QPushButton*>(QStringLiteral("close"))->click();
        EXPECT_FALSE(dialog.isVisible()) << (by_escape ? "Escape" : "閉じる");
    }
}

TEST_F(TrendDialogTest, AFileThatCannotBeMadeIsNamedInTheMessage) {
    // The directory "missing" is never made, so the file cannot be created; the message gives a
    // fixed line, then the path, then ": " and the reason.
    const auto path = dir.path() / "missing" / "rec.csv";
    dialog.set_record_chooser([&](QWidget*) { return QString::fromStdString(path.string()); });
    dialog.open_trend(where);
    dialog.toggle_recording();
    EXPECT_FALSE(dialog.model().recording());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("記録ファイルを作成できません。\n") +
                                   QString::fromStdString(path.string()) + QStringLiteral(": ")))
        << told[0].toStdString();
}

}  // namespace
}  // namespace kestrel
