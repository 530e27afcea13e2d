/*
 * Builds the device monitor window: a display group (watch device with + and -, GO, and
 * BIN/HEX/ASC radio buttons), a fixed-width list of rows under three heading buttons sized in
 * character columns, and a forcing group of bit and word operations. Every button and radio sends
 * its id to command, which copies the three edits into the model, runs model_.command, writes the
 * device edits back and passes any message to tell_. A timer at kMonitorTickMs refreshes the
 * forcing state and redraws rows when model_.tick reports a change, and a 10 ms timer polls until
 * a pending write is done. open_ pairs model_.open in open_monitor with model_.close in closeEvent
 * or the destructor.
 */
#include "dialogs/monitor_dialog.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "widgets/dialog_controls.h"

namespace kestrel {

namespace {

constexpr int kWriteWaitPollMs = 10;
constexpr int kStepWidth = 28;       // the "+" and "-" buttons
constexpr int kOperationWidth = 44;  // the forcing buttons
constexpr int kDeviceEditChars = 7;
// The heading buttons span the row's columns: device, bits, value.
constexpr int kDeviceColumns = 13;
constexpr int kBitColumns = 42;
// The word heading takes whatever is left of kMonitorRowColumns after the device and bit columns.
constexpr int kWordColumns = kMonitorRowColumns - kDeviceColumns - kBitColumns;

QPushButton* button(QWidget* parent, int id, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(control_name(id));
    b->setAutoDefault(false);
    return b;
}

// An edit that takes upper case only.
QLineEdit* upper_edit(QWidget* parent, int id, int max_chars) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(control_name(id));
    e->setMaxLength(max_chars);
    // Only textEdited is watched, so the setText below does not call this again; the cursor is put
    // back because setText moves it to the end.
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& text) {
        const QString upper = text.toUpper();
        if (upper == text) return;
        const int cursor = e->cursorPosition();
        e->setText(upper);
        e->setCursorPosition(cursor);
    });
    return e;
}

}  // namespace

// Tries 16, 14, 12 and 18 pixels in that order and takes the first size where the filled and the
// open circle are each exactly two digit widths, so rows mixing half- and full-width characters
// stay in columns; when none fits it falls back to 16.
QFont monitor_row_font() {
    QFont font(QStringLiteral("IPAGothic"));
    font.setStyleHint(QFont::TypeWriter);
    for (int pixels : {16, 14, 12, 18}) {
        font.setPixelSize(pixels);
        const QFontMetrics m(font);
        const int half = m.horizontalAdvance(QLatin1Char('0'));
        if (m.horizontalAdvance(QStringLiteral("●")) == 2 * half &&
            m.horizontalAdvance(QStringLiteral("○")) == 2 * half)
            return font;
    }
    font.setPixelSize(16);
    return font;
}

MonitorDialog::MonitorDialog(QWidget* owner, MonitorState& state, PlcShared& plc, Tell tell)
    : QDialog(owner), model_(state, plc), tell_(std::move(tell)) {
    setObjectName(dialog_name(DialogId::kMonitor));
    setWindowTitle(QString::fromUtf8(kMonitorTitle));
    setModal(false);

    const QFont row_font = monitor_row_font();
    // The width of one digit in pixels; the list and heading widths below are multiples of it.
    const int column = QFontMetrics(row_font).horizontalAdvance(QLatin1Char('0'));

    // Display: the device to watch, its stepping, GO and the format.
    auto* show_group = new QGroupBox(QStringLiteral("表示"), this);
    show_group->setObjectName(control_name(kIdShowGroup));
    auto* show_row = new QHBoxLayout(show_group);
    watch_ = upper_edit(show_group, kIdWatchDevice, kDeviceEditChars);
    watch_->setFixedWidth(80);
    show_row->addWidget(watch_);
    add_buttons(show_row, show_group, {{kIdWatchUp, "+"}, {kIdWatchDown, "-"}}, kStepWidth);
    add_buttons(show_row, show_group, {{kIdGo, "GO"}}, 0);
    show_row->addSpacing(16);
    auto* formats = new QButtonGroup(this);
    const struct {
        int id;
        const char* text;
    } format_buttons[] = {{kIdFormatBin, "ＢＩＮ"}, {kIdFormatHex, "HEX"}, {kIdFormatAsc, "ASC"}};
    for (const auto& f : format_buttons) {
        auto* r = new QRadioButton(QString::fromUtf8(f.text), show_group);
        r->setObjectName(control_name(f.id));
        // The button group keeps the three radios exclusive.
        formats->addButton(r, f.id);
        show_row->addWidget(r);
        connect(r, &QRadioButton::clicked, this, [this, id = f.id] { command(id); });
    }
    show_row->addStretch();
    QPushButton* close_button = button(this, kIdClose, QStringLiteral("閉じる"));
    // close() goes through closeEvent, which stops both timers and closes the model.
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
    auto* top = new QHBoxLayout;
    top->addWidget(show_group, 1);
    top->addWidget(close_button, 0, Qt::AlignBottom);

    // The rows under their column headings.
    rows_ = new QListWidget(this);
    rows_->setObjectName(control_name(kIdRows));
    rows_->setFont(row_font);
    rows_->setUniformItemSizes(true);
    rows_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    rows_->setSelectionMode(QAbstractItemView::SingleSelection);
    const int frame = rows_->frameWidth();
    const int text_margin = 2 * rows_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    // Width is the row's columns in digit widths plus frame and text margin on each side; for
    // example, 80 columns of an 8 px digit with a 1 px frame and a 3 px margin give 640 + 2 + 6 =
    // 648 px.
    rows_->setFixedWidth(kMonitorRowColumns * column + 2 * frame + 2 * text_margin);
    auto* headings = new QHBoxLayout;
    headings->setSpacing(0);
    headings->setContentsMargins(0, 0, 0, 0);
    const struct {
        int id;
        const char* text;
        int columns;
    } heading_buttons[] = {{kIdHeadDevice, "ﾃﾞﾊﾞｲｽ番号", kDeviceColumns},
                           {kIdHeadBits, "Ｂｉｔ状態", kBitColumns},
                           {kIdHeadWord, "Word状態", kWordColumns}};
    int heading_x = 0;
    for (const auto& h : heading_buttons) {
        QPushButton* b = button(this, h.id, QString::fromUtf8(h.text));
        b->setFocusPolicy(Qt::NoFocus);
        // The first heading adds the list's left frame and margin and the word heading its right
        // ones, so the three buttons together span exactly the list's width.
        const int width = h.columns * column + (heading_x == 0 ? frame + text_margin : 0) +
                          (h.id == kIdHeadWord ? frame + text_margin : 0);
        b->setFixedWidth(width);
        heading_x += width;
        headings->addWidget(b);
    }
    headings->addStretch();

    // Forcing: the device, the bit operations, the value and the word operations.
    force_group_ = new QGroupBox(QString::fromUtf8(kForceCaption), this);
    force_group_->setObjectName(control_name(kIdForceGroup));
    auto* force_row = new QHBoxLayout(force_group_);
    force_ = upper_edit(force_group_, kIdForceDevice, kDeviceEditChars);
    force_->setFixedWidth(80);
    force_row->addWidget(force_);
    add_buttons(force_row, force_group_, {{kIdForceUp, "+"}, {kIdForceDown, "-"}}, kStepWidth);
    auto* bit_group = new QGroupBox(QStringLiteral("Bit操作"), force_group_);
    auto* bit_row = new QHBoxLayout(bit_group);
    add_buttons(bit_row, bit_group,
                {{kIdForceOn, "ON"}, {kIdForceOff, "OFF"}, {kIdForceBitXor, "XOR"}},
                kOperationWidth);
    force_row->addWidget(bit_group);
    auto* word_group = new QGroupBox(QStringLiteral("Word操作"), force_group_);
    auto* word_row = new QHBoxLayout(word_group);
    value_ = upper_edit(word_group, kIdValue, kDeviceEditChars);
    value_->setFixedWidth(72);
    word_row->addWidget(value_);
    add_buttons(word_row, word_group,
                {{kIdWordSet, "SET"}, {kIdWordAnd, "AND"}, {kIdWordOr, "OR"}, {kIdWordXor, "XOR"}},
                kOperationWidth);
    force_row->addWidget(word_group);
    force_row->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->setSpacing(6);
    auto* list_box = new QVBoxLayout;
    list_box->setSpacing(0);
    list_box->addLayout(headings);
    list_box->addWidget(rows_);
    layout->addLayout(list_box);
    layout->addWidget(force_group_);
    // The window's size follows the layout's hint and cannot be resized; the list's height is
    // fixed later in show_rows.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    timer_ = new QTimer(this);
    timer_->setInterval(kMonitorTickMs);
    connect(timer_, &QTimer::timeout, this, &MonitorDialog::tick);
    write_wait_ = new QTimer(this);
    write_wait_->setInterval(kWriteWaitPollMs);
    connect(write_wait_, &QTimer::timeout, this, &MonitorDialog::wait_for_write);
}

MonitorDialog::~MonitorDialog() {
    // closeEvent has already cleared open_ when the window was closed, so the model is closed at
    // most once.
    if (open_) model_.close();
}

void MonitorDialog::open_monitor() {
    // A later call only shows and raises the window; the model and the edits are not loaded again.
    if (!open_) {
        open_ = true;
        model_.open();
        watch_->setText(QString::fromStdString(model_.text(kIdWatchDevice)));
        force_->setText(QString::fromStdString(model_.text(kIdForceDevice)));
        value_->setText(QString::fromStdString(model_.text(kIdValue)));
        if (auto* r =
                findChild<QRadioButton*>(control_name(kIdFormatBin + model_.display_format())))
            r->setChecked(true);
        show_rows();
        show_forcing_state();
        // The timer starts only after the first draw.
        timer_->start();
    }
    show();
    raise();
    activateWindow();
}

void MonitorDialog::tick() {
    // The forcing state is refreshed every tick; rows only when tick reports a change.
    show_forcing_state();
    if (model_.tick()) show_rows();
}

void MonitorDialog::closeEvent(QCloseEvent* event) {
    timer_->stop();
    write_wait_->stop();
    if (open_) model_.close();
    open_ = false;
    event->accept();
}

// Escape closes the monitor like its title bar does.
void MonitorDialog::reject() {
    close();
}

// The mode may have changed in the main window meanwhile.
bool MonitorDialog::event(QEvent* event) {
    // Ignored while the monitor is closed.
    if (event->type() == QEvent::WindowActivate && open_) show_forcing_state();
    return QDialog::event(event);
}

void MonitorDialog::add_buttons(QHBoxLayout* row, QWidget* parent,
                                std::initializer_list<std::pair<int, const char*>> buttons,
                                int width) {
    for (const auto& [id, text] : buttons) {
        QPushButton* b = button(parent, id, QString::fromUtf8(text));
        if (width > 0) b->setFixedWidth(width);
        row->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, id = id] { command(id); });
    }
}

void MonitorDialog::command(int id) {
    // The edits are read as the model reads them, then written back as it left them.
    model_.set_text(kIdWatchDevice, watch_->text().toStdString());
    model_.set_text(kIdForceDevice, force_->text().toStdString());
    model_.set_text(kIdValue, value_->text().toStdString());
    // Only the two device edits are written back afterwards; value_ keeps what was typed.
    const auto message = model_.command(id);
    watch_->setText(QString::fromStdString(model_.text(kIdWatchDevice)));
    force_->setText(QString::fromStdString(model_.text(kIdForceDevice)));
    // A forcing waits for the worker without blocking: polled until it is done.
    if (model_.write_pending()) write_wait_->start();
    show_rows();
    if (message)
        tell_(QString::fromStdString(message->text), QString::fromStdString(message->caption));
}

void MonitorDialog::wait_for_write() {
    // Polled every 10 ms; the rows are redrawn once, when the write is no longer pending.
    if (model_.write_pending()) return;
    write_wait_->stop();
    show_rows();
}

void MonitorDialog::show_rows() {
    // Nothing is done when the model has not rebuilt since the last draw and the list already
    // holds every row.
    if (model_.rebuilds() == shown_rebuilds_ && rows_->count() == kMonitorRows) return;
    shown_rebuilds_ = model_.rebuilds();
    const auto& rows = model_.rows();
    // On the first fill, or whenever the count differs, the items are made anew and the height is
    // fixed to exactly kMonitorRows rows, since both scroll bars are off.
    if (rows_->count() != kMonitorRows) {
        rows_->clear();
        for (const auto& row : rows)
            rows_->addItem(QString::fromStdString(row));
        // For example, 18 px rows with a 1 px frame and 16 rows give 18 × 16 + 2 = 290 px.
        const int height = rows_->sizeHintForRow(0) * kMonitorRows + 2 * rows_->frameWidth();
        rows_->setFixedHeight(height);
        return;
    }
    // Rewriting the items in place keeps the selection and the scroll position.
    for (int i = 0; i < kMonitorRows; ++i) {
        const QString text = QString::fromStdString(rows[static_cast<std::size_t>(i)]);
        // Only items whose text changed are set.
        if (rows_->item(i)->text() != text) rows_->item(i)->setText(text);
    }
}

void MonitorDialog::show_forcing_state() {
    // The group title and the enabled state of the seven forcing buttons both come from the model;
    // the device edits and the + and - buttons stay enabled.
    const bool enabled = model_.forcing_enabled();
    force_group_->setTitle(QString::fromStdString(model_.force_group_text()));
    for (int id :
         {kIdForceOn, kIdForceOff, kIdForceBitXor, kIdWordSet, kIdWordAnd, kIdWordOr, kIdWordXor})
        if (auto* b = findChild<QPushButton*>(control_name(id))) b->setEnabled(enabled);
}

}  // namespace kestrel
