/*
 * Paints the about box's picture by hand and lists the text lines that go under it. about_picture
 * fills a sky gradient, then draws three lamps, the bird outline from kestrel_shape and two sizes
 * of text, in that order, so later items lie on top of earlier ones. The constructor puts the
 * picture in a label of exactly the picture's size, adds one selectable label per entry of
 * about_lines and an OK button that accepts the dialog, then fixes the dialog at its size hint so
 * it cannot be resized.
 */
#include "dialogs/about_dialog.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/help_documents.h"
#include "shell/shell.h"
#include "widgets/dialog_controls.h"

namespace kestrel {

namespace {

constexpr int kPictureWidth = 200;
constexpr int kPictureHeight = 104;

}  // namespace

// The outline is mirror-symmetric about cx. The left half runs out to cx-44 and back, then the
// tail, then the right half out to cx+44 and back to the start point (cx, cy-6), which closes it.
// The head is added as a separate ellipse subpath.
QPainterPath kestrel_shape(qreal cx, qreal cy) {
    QPainterPath wings;
    wings.moveTo(cx, cy - 6);
    wings.cubicTo(cx - 12, cy - 14, cx - 30, cy - 16, cx - 44, cy - 6);  // left leading edge
    wings.cubicTo(cx - 34, cy - 4, cx - 22, cy + 2, cx - 6, cy + 4);     // left trailing edge
    wings.lineTo(cx - 5, cy + 20);                                       // tail, left
    wings.lineTo(cx + 5, cy + 20);
    wings.lineTo(cx + 6, cy + 4);
    wings.cubicTo(cx + 22, cy + 2, cx + 34, cy - 4, cx + 44, cy - 6);
    wings.cubicTo(cx + 30, cy - 16, cx + 12, cy - 14, cx, cy - 6);
    wings.addEllipse(QPointF(cx, cy - 8), 4.0, 4.5);  // head
    return wings;
}

QImage about_picture() {
    // Format_RGB32 has no alpha channel and starts with undefined pixels, so the full-rect
    // gradient fill below must come before anything else is drawn.
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kPictureHeight);
    sky.setColorAt(0.0, QColor(0x1d, 0x3b, 0x6a));
    sky.setColorAt(1.0, QColor(0x7f, 0xa9, 0xd6));
    p.fillRect(image.rect(), sky);
    // The ground line of a bench: a row of lamps, green, red, green.
    const QColor lamps[] = {QColor(0x3c, 0xd0, 0x5a), QColor(0xe0, 0x40, 0x40),
                            QColor(0x3c, 0xd0, 0x5a)};
    for (int i = 0; i < 3; ++i) {
        p.setPen(QPen(QColor(0x10, 0x20, 0x38), 1));
        p.setBrush(lamps[i]);
        // The lamp centres sit at x 150, 166 and 182 on y 88, with radius 5, so the last lamp ends
        // at x 187, inside the 200-pixel width.
        p.drawEllipse(QPointF(150 + i * 16, 88), 5, 5);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc8, 0x6a, 0x2a));  // a kestrel's chestnut
    // Centred at (150, 40), the bird spans x 106 to 194, and its tail reaches y 60, above the
    // lamps at y 83 to 93.
    p.drawPath(kestrel_shape(150, 40));
    QFont title(QStringLiteral("IPAPGothic"));
    title.setPixelSize(28);
    title.setBold(true);
    title.setItalic(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(8, 18, 120, 36), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kestrel"));
    QFont small(QStringLiteral("IPAPGothic"));
    small.setPixelSize(11);
    p.setFont(small);
    p.drawText(QRect(10, 56, 130, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("PLC 作画・運転ツール"));
    p.drawText(QRect(10, 80, 130, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("MC protocol"));
    return image;
}

QStringList about_lines() {
    // The title comes from the shared window title string, read as UTF-8.
    const QString title = QString::fromUtf8(kWindowTitle);
    // The two generations of the program, each with what it was built with.
    return {title,
            QStringLiteral("Ver1.06a以前"),
            QStringLiteral("　Win32 版（旧開発環境）"),
            QStringLiteral("Ver1.07以降"),
            QStringLiteral("　コンパイラ：%1").arg(QString::fromStdString(compiler_line())),
            QStringLiteral("　Qt：%1（実行中 %2）").arg(QStringLiteral(QT_VERSION_STR), qVersion()),
            QStringLiteral("by Ortolan")};
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(dialog_name(DialogId::kAbout));
    setWindowTitle(QStringLiteral("このソフトについて"));
    auto* picture = new QLabel;
    // Fixed object names let the widgets be found by name, as with aboutLine0, aboutLine1 and so
    // on below.
    picture->setObjectName(QStringLiteral("id111"));
    picture->setPixmap(QPixmap::fromImage(about_picture()));
    picture->setFixedSize(kPictureWidth, kPictureHeight);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    int line_no = 0;
    for (const QString& line : about_lines()) {
        auto* text = new QLabel(line);
        text->setObjectName(QStringLiteral("aboutLine%1").arg(line_no++));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(text);
    }
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("id301"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // This must come after every widget is added, because the size hint is computed from them.
    setFixedSize(sizeHint());
}

}  // namespace kestrel
