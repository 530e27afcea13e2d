// The log window over a real exchange log: it follows the newest row unless
// scrolled back, and copies the rows selected.
#include "dialogs/comm_log_dialog.h"
#include "plc/exchange_text.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

namespace kestrel {
namespace {

// Appends n identical records to the log, each a batch read of 20 words from D100.
void record_reads(ExchangeLog& log, int n) {
    for (int i = 0; i < n; ++i) {
        ExchangeRecord r;
        r.kind = ExchangeKind::kBatchRead;
        r.device = *parse_device("D100");
        r.count = 20;
        log.record(r);
    }
}

TEST(CommLogDialog, FollowsTheNewestUnlessScrolledBack) {
    ExchangeLog log;
    CommLogDialog dialog(nullptr, log, [](const QString&, const QString&) {});
    dialog.open_log();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QScrollBar* bar = dialog.table()->verticalScrollBar();
    record_reads(log, 300);
    dialog.poll();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Scrolling to the top stops following, so the 50 rows that arrive next must leave the bar at
    // 0.
    bar->setValue(0);
    record_reads(log, 50);
    dialog.poll();
    EXPECT_EQ(dialog.model().rows(), 350u);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(dialog.following());

    // Back at the bottom, following resumes and the next rows keep the bar at its new maximum.
    bar->setValue(bar->maximum());
    record_reads(log, 5);
    dialog.poll();
    EXPECT_EQ(bar->value(), bar->maximum());

    dialog.table()->selectRow(2);
    dialog.copy_selected();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QString::fromStdString(log_header(false))));
    // The row at index 2 appears after the header as a line starting with the number 3.
    EXPECT_TRUE(copied.contains(QStringLiteral("\n3\t")));
    EXPECT_TRUE(copied.contains(QStringLiteral("一括読出 D000100 ×20")));
}

}  // namespace
}  // namespace kestrel
