#include "widgets/dialog_controls.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <algorithm>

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

int caption_room(const QString& caption) {
    // The window menu, the buttons and the frame, with a margin for title
    // fonts larger than the application's.
    constexpr int kTitleBarExtra = 140;
    // The application's bold font at its size stands in for the window
    // manager's; a quarter more for fonts that run wider.
    QFont title = QApplication::font();
    title.setBold(true);
    return QFontMetrics(title).horizontalAdvance(caption) * 5 / 4 + kTitleBarExtra;
}

void fix_size_showing_caption(QWidget* dialog) {
    const QSize contents = dialog->sizeHint();
    dialog->setFixedSize(std::max(contents.width(), caption_room(dialog->windowTitle())),
                         contents.height());
}

QPoint beside_owner(const QRect& owner, int menu_bottom, const QSize& size, const QRect& screen) {
    constexpr int kGap = 4;
    const QPoint sides[] = {
        {owner.right() + 1 + kGap, owner.top()},
        {owner.left() - kGap - size.width(), owner.top()},
        {owner.left(), owner.bottom() + 1 + kGap},
        {owner.left(), owner.top() - kGap - size.height()},
    };
    for (const QPoint& p : sides)
        if (screen.contains(QRect(p, size))) return p;
    // Over the window, below its menu bar, kept on the screen.
    const int x = std::clamp(owner.left(), screen.left(),
                             std::max(screen.left(), screen.right() + 1 - size.width()));
    const int y = std::clamp(menu_bottom + kGap, screen.top(),
                             std::max(screen.top(), screen.bottom() + 1 - size.height()));
    return {x, y};
}

void place_beside(QWidget* window, const QWidget* owner, const QWidget* menu_bar) {
    const QScreen* screen = owner->screen();
    if (screen == nullptr) return;
    // The frame a window manager adds, as the owner has it.
    const QSize decoration = owner->frameGeometry().size() - owner->geometry().size();
    const QSize client =
        window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
    const int menu_bottom = menu_bar != nullptr
                                ? menu_bar->mapToGlobal(QPoint(0, menu_bar->height())).y()
                                : owner->geometry().top();
    window->move(beside_owner(owner->frameGeometry(), menu_bottom, client + decoration,
                              screen->availableGeometry()));
}

}  // namespace kestrel
