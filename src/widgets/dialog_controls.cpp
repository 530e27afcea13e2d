#include "widgets/dialog_controls.h"

#include "screen/screen_model.h"
#include "shell/environment_form.h"

namespace kestrel {

QValidator::State RangeValidator::validate(QString& input, int& /*pos*/) const {
    if (input.isEmpty()) return Intermediate;
    for (const QChar c : input)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
    bool ok = false;
    const qlonglong n = input.toLongLong(&ok);
    if (!ok || n > high_) return Invalid;
    // Below the range more digits may still bring a number into it; not after
    // a 0 (a port of 0, "05"): a number is not written with a leading 0.
    if (n < low_) return n == 0 ? Invalid : Intermediate;
    return Acceptable;
}

QLineEdit* make_number_field(int control_id, int low, int high, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(control_name(control_id));
    edit->setValidator(new RangeValidator(low, high, edit));
    edit->setMaxLength(static_cast<int>(QString::number(high).size()));
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

QString control_name(int control_id) {
    return QStringLiteral("id%1").arg(control_id);
}

QString dialog_name(DialogId dialog) {
    return QStringLiteral("dlg%1").arg(dialog_number(dialog));
}

QPushButton* make_button(int control_id, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text));
    b->setObjectName(control_name(control_id));
    b->setAutoDefault(false);
    return b;
}

QLabel* make_label(int control_id, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text));
    l->setObjectName(control_name(control_id));
    return l;
}

QHBoxLayout* make_page_row(QWidget* owner, QLineEdit*& page) {
    page = make_number_field(environment_id::kPage, 0, kPages - 1);
    page->setFixedWidth(48);
    auto* plus = make_button(environment_id::kPlus, "+");
    auto* minus = make_button(environment_id::kMinus, "-");
    for (QPushButton* b : {plus, minus})
        b->setFixedWidth(32);
    QObject::connect(plus, &QPushButton::clicked, owner, [page] {
        page->setText(QString::fromStdString(step_page(page->text().toStdString(), 1)));
    });
    QObject::connect(minus, &QPushButton::clicked, owner, [page] {
        page->setText(QString::fromStdString(step_page(page->text().toStdString(), -1)));
    });
    auto* row = new QHBoxLayout;
    row->addWidget(page);
    row->addWidget(plus);
    row->addWidget(minus);
    row->addStretch();
    return row;
}

}  // namespace kestrel
