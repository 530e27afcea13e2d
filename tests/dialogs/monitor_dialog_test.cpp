// The device monitor window driven by control id: OFF-LINE with the real
// worker, and ON-LINE with the worker talking to kestrel-plcsim on 127.0.0.1.
#include "dialogs/monitor_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "plc/tcp_link.h"
#include "plc/worker.h"
#include "tests_common/plcsim_process.h"
#include "tests_common/qt_wait.h"
#include "tests_common/sim_words.h"

namespace kestrel {
namespace {

struct Told {
    QString text, caption;
};

class MonitorDialogTest : public ::testing::Test {
  protected:
    std::unique_ptr<PlcShared> plc = make_plc_shared();
    MonitorState state;
    std::vector<Told> told;
    std::unique_ptr<MonitorDialog> dialog;
    Worker worker{*plc};

    void SetUp() override { plc->set_mode(Mode::kOffline); }
    void TearDown() override {
        dialog.reset();
        worker.stop_worker();
    }
    MonitorDialog& open() {
        dialog = std::make_unique<MonitorDialog>(
            nullptr, state, *plc, [this](const QString& text, const QString& caption) {
                told.push_back({text, caption});
            });
        dialog->open_monitor();
        return *dialog;
    }
    template <typename T = QWidget>
    T* control(int id) {
        return dialog->findChild<T*>(QStringLiteral("id%1").arg(id));
    }
    void type(int id, const QString& text) { control<QLineEdit>(id)->setText(text); }
    void click(int id) { QTest::mouseClick(control<QAbstractButton>(id), Qt::LeftButton); }
    QListWidget* list() { return control<QListWidget>(kIdRows); }
    QString row(int i) { return list()->item(i)->text(); }
    QString expected_row(char letter, uint32_t word_index, uint16_t word,
                         int32_t format = kFormatBin) {
        return QString::fromStdString(format_monitor_row(letter, word_index, word, format));
    }
};

TEST_F(MonitorDialogTest, ShowsTheControlsTextsAndAlignedRows) {
    open();
    EXPECT_EQ(dialog->windowTitle(), "デバイスモニター");
    EXPECT_FALSE(dialog->isModal());
    const struct {
        int id;
        const char* text;
    } buttons[] = {{kIdGo, "GO"},
                   {kIdClose, "閉じる"},
                   {kIdWatchUp, "+"},
                   {kIdWatchDown, "-"},
                   {kIdForceUp, "+"},
                   {kIdForceDown, "-"},
                   {kIdForceOn, "ON"},
                   {kIdForceOff, "OFF"},
                   {kIdForceBitXor, "XOR"},
                   {kIdWordSet, "SET"},
                   {kIdWordAnd, "AND"},
                   {kIdWordOr, "OR"},
                   {kIdWordXor, "XOR"},
                   {kIdHeadDevice, "ﾃﾞﾊﾞｲｽ番号"},
                   {kIdHeadBits, "Ｂｉｔ状態"},
                   {kIdHeadWord, "Word状態"}};
    for (const auto& b : buttons) {
        ASSERT_NE(control<QPushButton>(b.id), nullptr) << b.id;
        EXPECT_EQ(control<QPushButton>(b.id)->text(), QString::fromUtf8(b.text)) << b.id;
    }
    EXPECT_EQ(control<QRadioButton>(kIdFormatBin)->text(), "ＢＩＮ");
    EXPECT_TRUE(control<QRadioButton>(kIdFormatBin)->isChecked());
    EXPECT_EQ(control<QRadioButton>(kIdFormatHex)->text(), "HEX");
    EXPECT_EQ(control<QRadioButton>(kIdFormatAsc)->text(), "ASC");
    EXPECT_EQ(control<QGroupBox>(kIdShowGroup)->title(), "表示");
    EXPECT_EQ(control<QGroupBox>(kIdForceGroup)->title(), "強制操作");
    EXPECT_EQ(control<QLineEdit>(kIdWatchDevice)->text(), "M000000");
    EXPECT_EQ(control<QLineEdit>(kIdForceDevice)->text(), "M000000");
    EXPECT_EQ(control<QLineEdit>(kIdValue)->text(), "+00000");
    ASSERT_EQ(list()->count(), kMonitorRows);
    EXPECT_EQ(row(0), expected_row('M', 0, 0));

    // A full-width mark is exactly two half-width columns, so the columns line up.
    const QFontMetrics m(list()->font());
    EXPECT_EQ(m.horizontalAdvance("●"), 2 * m.horizontalAdvance("0"));
    EXPECT_EQ(m.horizontalAdvance("○"), 2 * m.horizontalAdvance("0"));
    // All twenty rows are in sight, each whole.
    EXPECT_GE(list()->viewport()->height(), list()->sizeHintForRow(0) * kMonitorRows);
    EXPECT_GE(list()->viewport()->width(), m.horizontalAdvance(row(0)));
}

TEST_F(MonitorDialogTest, OfflineForcingGoesThroughTheWorkerAndTheListFollows) {
    ASSERT_TRUE(worker.start_worker().started);
    plc->images.store('M', 6, 0x0010);  // M100 set
    open();
    type(kIdWatchDevice, "m100");
    click(kIdGo);
    EXPECT_EQ(row(0).left(7), "M000096");
    EXPECT_EQ(row(1).left(7), "M000112");
    EXPECT_EQ(row(0), expected_row('M', 6, 0x0010));
    list()->setCurrentRow(3);

    // XOR on the set bit clears it; the list shows it once the worker took the write.
    type(kIdForceDevice, "M100");
    click(kIdForceBitXor);
    EXPECT_EQ(control<QLineEdit>(kIdForceDevice)->text(), "M100");
    ASSERT_TRUE(wait_for([&] { return row(0) == expected_row('M', 6, 0); }))
        << row(0).toStdString() << " " << plc->images.load('M', 6).value() << " "
        << plc->queue.empty();
    EXPECT_EQ(plc->images.load('M', 6), 0);
    EXPECT_EQ(list()->currentRow(), 3);  // the selection stays

    // AND 00FF in HEX on 1234 writes 0034.
    plc->images.store('D', 100, 0x1234);
    click(kIdFormatHex);
    type(kIdWatchDevice, "D000100");
    click(kIdGo);
    EXPECT_EQ(row(19).left(7), "D000119");
    type(kIdForceDevice, "D100");
    type(kIdValue, "00FF");
    click(kIdWordAnd);
    ASSERT_TRUE(wait_for([&] { return row(0) == expected_row('D', 100, 0x0034, kFormatHex); }))
        << row(0).toStdString() << " " << plc->images.load('D', 100).value();
    EXPECT_EQ(plc->images.load('D', 100), 0x0034);
    EXPECT_TRUE(told.empty());
}

TEST_F(MonitorDialogTest, RefusedInputShowsTheMessageAndChangesNothing) {
    open();
    type(kIdWatchDevice, "D100");
    click(kIdGo);
    const QString before = row(0);
    const struct {
        int field, button;
        const char* typed;
        const char* caption;
    } cases[] = {
        {kIdWatchDevice, kIdGo, "Q000010", "デバイスモニター"},
        {kIdWatchDevice, kIdGo, "D016383", "デバイスモニター"},  // past the end of D
        {kIdForceDevice, kIdForceOn, "D000100", "強制操作"},
        {kIdForceDevice, kIdWordSet, "M000100", "強制操作"},
        {kIdForceDevice, kIdWordSet, "D016384", "強制操作"},
    };
    for (const auto& c : cases) {
        told.clear();
        type(c.field, c.typed);
        click(c.button);
        ASSERT_EQ(told.size(), 1u) << c.typed;
        EXPECT_EQ(told[0].text, "デバイスが違います");
        EXPECT_EQ(told[0].caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(row(0), before);
        EXPECT_EQ(state.monitored.text(), "D000100");
        EXPECT_TRUE(plc->queue.empty());
    }

    // A value beyond a word is refused, not wrapped, and stays in its field to be mended.
    told.clear();
    type(kIdForceDevice, "D100");
    type(kIdValue, "70000");
    click(kIdWordSet);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, "値が違います（-32768～65535 の10進数）");
    EXPECT_EQ(told[0].caption, "強制操作");
    EXPECT_EQ(control<QLineEdit>(kIdValue)->text(), "70000");
    EXPECT_TRUE(plc->queue.empty());
}

TEST_F(MonitorDialogTest, PlusOnTheLastXStaysAndCloseRemovesTheReadEntry) {
    open();
    type(kIdWatchDevice, "X001F9B");
    click(kIdWatchUp);
    EXPECT_EQ(control<QLineEdit>(kIdWatchDevice)->text(), "X001F9B");
    type(kIdForceDevice, "x1f");
    click(kIdForceUp);
    EXPECT_EQ(control<QLineEdit>(kIdForceDevice)->text(), "X000020");
    EXPECT_EQ(state.monitored.text(), "M000000");  // nothing else changes until GO

    click(kIdGo);
    click(kIdFormatAsc);
    ASSERT_TRUE(plc->monitor_entry.get());
    click(kIdClose);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(plc->monitor_entry.get());
    // Reopened, it watches what it watched and shows it as it did.
    dialog->open_monitor();
    EXPECT_EQ(control<QLineEdit>(kIdWatchDevice)->text(), "X001F9B");
    EXPECT_TRUE(control<QRadioButton>(kIdFormatAsc)->isChecked());
    EXPECT_EQ(row(0).left(7), "X001F90");
    EXPECT_TRUE(plc->monitor_entry.get());
}

TEST_F(MonitorDialogTest, TimerRebuildsOnlyWhenAWatchedWordChanged) {
    open();
    const uint64_t shown = dialog->model().rebuilds();
    dialog->tick();
    EXPECT_EQ(dialog->model().rebuilds(), shown);
    plc->images.store('M', 19, 0xFFFF);
    // The dialog's own timer, the one running, ticks every second; turned to fire
    // at the next pass of the event loop, it picks the change up.
    QTimer* timer = nullptr;
    for (QTimer* t : dialog->findChildren<QTimer*>()) {
        if (!t->isActive()) continue;
        ASSERT_EQ(timer, nullptr) << "one timer runs";
        timer = t;
    }
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000);
    timer->setInterval(0);
    ASSERT_TRUE(wait_for([&] { return row(19) == expected_row('M', 19, 0xFFFF); }));
    EXPECT_EQ(dialog->model().rebuilds(), shown + 1);
}

// ON-LINE: the worker talks to the simulator over a real TCP connection.
class MonitorOnlineTest : public MonitorDialogTest {
  protected:
    std::unique_ptr<PlcsimProcess> sim;
    TcpTransport transport;
    std::unique_ptr<TcpLink> link;

    bool go_online(int32_t write_mode) {
        sim = std::make_unique<PlcsimProcess>(std::vector<std::string>{"--port", "0"});
        if (!sim->started()) return false;
        if (!transport.connect({127, 0, 0, 1}, sim->port()).ok) return false;
        link = std::make_unique<TcpLink>(transport);
        worker.set_links({&link->ascii(), &link->binary(), nullptr});
        plc->settings.connection_mode = 0;
        plc->settings.ascii_code = 0;
        plc->settings.write_mode = write_mode;
        plc->set_mode(Mode::kOnline);
        return worker.start_worker().started;
    }
    void TearDown() override {
        MonitorDialogTest::TearDown();
        transport.disconnect();
    }
};

TEST_F(MonitorOnlineTest, DebugModeWritesReachThePlc) {
    ASSERT_TRUE(go_online(1));
    open();
    EXPECT_TRUE(control<QPushButton>(kIdWordSet)->isEnabled());
    type(kIdForceDevice, "D000200");
    type(kIdValue, "-2");
    click(kIdWordSet);
    ASSERT_TRUE(wait_for([&] { return sim_word(sim->port(), "D200") == 0xFFFE; }));
    type(kIdForceDevice, "M000037");
    click(kIdForceOn);
    ASSERT_TRUE(wait_for([&] { return sim_word(sim->port(), "M32") == 1u << 5; }));
}

// What the queue and the PLC make of monitor mode is tested on the model and the
// program; the dialog shows it: no forcing button takes a press, the group says why.
TEST_F(MonitorOnlineTest, MonitorModeShowsForcingOffAndStillWatchesThePlc) {
    ASSERT_TRUE(go_online(0));
    ASSERT_TRUE(sim_set(sim->port(), "D000200", 7));
    open();
    for (int id :
         {kIdForceOn, kIdForceOff, kIdForceBitXor, kIdWordSet, kIdWordAnd, kIdWordOr, kIdWordXor}) {
        QPushButton* b = control<QPushButton>(id);
        EXPECT_FALSE(b->isEnabled()) << id;
        QTest::mousePress(b, Qt::LeftButton);
        EXPECT_FALSE(b->isDown()) << id << ": drawn pressed";
        QTest::mouseRelease(b, Qt::LeftButton);
    }
    EXPECT_EQ(control<QGroupBox>(kIdForceGroup)->title(), "強制操作（Monitorモード：書込み禁止）");
    // The range is still watched from the PLC.
    type(kIdWatchDevice, "D200");
    click(kIdGo);
    ASSERT_TRUE(wait_for([&] { return plc->images.load('D', 200) == 7; }));
    dialog->tick();
    EXPECT_EQ(row(0), expected_row('D', 200, 7));
}

TEST_F(MonitorOnlineTest, WatchedRangeKeepsUpdatingWhileThePageListsChange) {
    ASSERT_TRUE(go_online(0));
    open();
    type(kIdWatchDevice, "D300");
    click(kIdGo);
    for (uint16_t value = 1; value <= 3; ++value) {
        // A page change: the page's character reads are rebuilt, more of them each time.
        plc->char_list.clear();
        for (int i = 0; i < value * 2; ++i)
            plc->char_list.append({DeviceField::of('D', 1000 + i * 10), 10});
        ASSERT_TRUE(sim_set(sim->port(), "D000319", value));
        // The worker reads the watched range into the image; the dialog's tick shows it.
        ASSERT_TRUE(wait_for([&] { return plc->images.load('D', 319) == value; })) << value;
        dialog->tick();
        EXPECT_EQ(row(19), expected_row('D', 319, value));
    }
}

}  // namespace
}  // namespace kestrel
