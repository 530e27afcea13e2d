/*
 * Builds a small dialog that shows the current page in one editable row. When 閉じる is clicked, that
 * text goes through read_page to become the value page() returns.
 */
#include "dialogs/page_jump_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/environment_form.h"
#include "widgets/dialog_controls.h"

namespace kestrel {

namespace id = environment_id;

PageJumpDialog::PageJumpDialog(int current_page, QWidget* parent)
    : QDialog(parent), page_number_(current_page) {
    setObjectName(dialog_name(DialogId::kPageJump));
    setWindowTitle(QStringLiteral("ページジャンプ"));
    auto* close_button = make_button(id::kClose, "閉じる");
    close_button->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Page Number")));
    layout->addLayout(make_page_row(this, page_));
    layout->addWidget(close_button);
    page_->setText(QString::number(current_page));
    connect(close_button, &QPushButton::clicked, this, [this] {
        // The text is read only on 閉じる, so closing by the window box keeps page_number_ at
        // current_page.
        page_number_ = read_page(page_->text().toStdString());
        accept();
    });
    fix_size_showing_caption(this);
}

}  // namespace kestrel
