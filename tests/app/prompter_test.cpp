// Message boxes are wide enough for the window manager to show their whole caption.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>

#include "widgets/prompter.h"

namespace kestrel {
namespace {

TEST(MessageBoxes, AreWideEnoughForTheirCaption) {
    const struct {
        const char* caption;
        const char* text;
    } rows[] = {
        {"PLCと接続が出来ません！", "作画モードのみ使用出来ます。"},
        {"connect_Error", "err番号：111"},
        {"closesocket_Error", "9"},
        {"Kestrel", "OFF-LINEに設定しました"},
    };
    QFont title = QApplication::font();
    title.setBold(true);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caption);
        QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(row.caption),
                        QString::fromUtf8(row.text), QMessageBox::Ok);
        fit_caption(box);
        // The caption, plus the title bar's menu and close buttons.
        const int needed = QFontMetrics(title).horizontalAdvance(box.windowTitle()) + 100;
        EXPECT_GE(box.sizeHint().width(), needed);
    }
}

}  // namespace
}  // namespace kestrel
