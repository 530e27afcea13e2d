/*
 * Builds the offset-paste dialog: two offset fields, a four-column preview table, a status line
 * and OK/Cancel buttons, all over an OffsetPasteModel built from the clip. Every edit of either
 * field runs follow_fields, which hands both texts to the model and then redraws the table, the
 * status line and the OK button from the model's answers. The model is the only place offsets are
 * judged; the widgets only show its rows, status and offset.
 */
#include "editors/offset_paste_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestrel {

OffsetPasteDialog::OffsetPasteDialog(const ItemClip& clip, QWidget* parent)
    : QDialog(parent), model_(clip) {
    setObjectName(QStringLiteral("offset_paste"));
    setWindowTitle(QStringLiteral("デバイスオフセット貼付"));
    word_ = new QLineEdit(QStringLiteral("0"));
    word_->setObjectName(QStringLiteral("word_offset"));
    bit_ = new QLineEdit(QStringLiteral("0"));
    bit_->setObjectName(QStringLiteral("bit_offset"));
    for (QLineEdit* field : {word_, bit_}) {
        field->setAlignment(Qt::AlignRight);
        field->setMaximumWidth(120);
        // Each keystroke in either field refreshes the whole preview, so the table and the OK
        // button never lag behind what is typed.
        connect(field, &QLineEdit::textChanged, this, [this] { follow_fields(); });
    }
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("ワードデバイス (D, W, R) のオフセット"), word_);
    fields->addRow(QStringLiteral("ビットデバイス (X, Y, B, M, L) のオフセット"), bit_);

    table_ = new QTableWidget(0, 4);
    table_->setObjectName(QStringLiteral("preview"));
    table_->setHorizontalHeaderLabels({QStringLiteral("タグ"), QStringLiteral("入出力"),
                                       QStringLiteral("元のデバイス"),
                                       QStringLiteral("新しいデバイス")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setMinimumSize(460, 240);

    status_ = new QLabel;
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(QStringLiteral("貼り付け"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The model is asked again rather than relying on the button being disabled: the dialog is
        // accepted only while the texts give an offset, so offset() after Accepted returns the
        // model's value.
        if (model_.offset()) accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(table_);
    layout->addWidget(status_);
    layout->addWidget(buttons);
    // Runs last because follow_fields uses table_, status_ and ok_; it fills the first preview
    // from the two "0" texts.
    follow_fields();
}

void OffsetPasteDialog::follow_fields() {
    model_.set_texts(word_->text().toStdString(), bit_->text().toStdString());
    const auto& rows = model_.rows();
    // Rows beyond the model's count are dropped, and every cell gets a new item on each call, so
    // no text from an earlier offset survives.
    table_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const OffsetPreviewRow& row = rows[static_cast<std::size_t>(r)];
        const QString cells[] = {
            QString::fromStdString(row.item), QString::fromStdString(row.direction),
            QString::fromStdString(row.before), QString::fromStdString(row.after)};
        for (int c = 0; c < 4; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // A row the model refuses is drawn red in all four cells.
            if (row.refused) item->setForeground(Qt::red);
            table_->setItem(r, c, item);
        }
    }
    // The last column stretches to the table's edge: sized to its contents it
    // would shrink to "範囲外" and leave the table's right part blank.
    for (int c = 0; c + 1 < table_->columnCount(); ++c)
        table_->resizeColumnToContents(c);
    status_->setText(QString::fromStdString(model_.status()));
    // An empty style sheet gives the label its default colour back once the texts give an offset
    // again.
    status_->setStyleSheet(model_.offset() ? QString() : QStringLiteral("color: red"));
    ok_->setEnabled(model_.offset().has_value());
}

}  // namespace kestrel
