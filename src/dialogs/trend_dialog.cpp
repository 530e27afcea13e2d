/*
 * Builds the trend window and runs it over a TrendModel that the chart shares by reference.
 * open_trend fills the table from the settings once, then opens the model and starts a timer, and
 * each tick's poll pulls new samples and repaints. Apply turns the table back into a TrendSet,
 * hands it to the model and saves it. The pause and record buttons act on the model, and
 * show_state then copies the model's pause, recording and status back onto the buttons and the
 * status line. Closing stops the timer before it closes the model.
 */
#include "dialogs/trend_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "dialogs/trend_chart.h"
#include "widgets/dialog_controls.h"
#include "widgets/qt_text.h"

namespace kestrel {

namespace {

constexpr int kPollMs = 50;  // the window takes new samples this often

// The order of these texts must follow the TrendKind and TrendFormat values, because show_set and
// read_table convert between a combo index and the enum by a plain cast.
const char* const kKindTexts[] = {"ワード", "ダブルワード", "ビット"};
const char* const kFormatTexts[] = {"符号付き", "符号なし", "16進"};

// The array-reference parameter only accepts exactly three texts, which matches both tables above.
QComboBox* combo(QWidget* parent, const char* const (&texts)[3], int current) {
    auto* c = new QComboBox(parent);
    for (const char* t : texts)
        c->addItem(QString::fromUtf8(t));
    c->setCurrentIndex(current);
    return c;
}

// Drops anything above 24 bits and pads to six hex digits, so 0xFF gives "#0000ff".
QString colour_style(uint32_t rgb) {
    return QStringLiteral("background-color: #%1;").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0'));
}

// An auto-scaled trace shows both cells empty, which read_table reads back as auto scale.
QString scale_text(const TrendTrace& t, bool min) {
    if (t.auto_scale) return {};
    return QString::number(min ? t.scale_min : t.scale_max);
}

}  // namespace

// The timer made here stays idle until open_trend starts it.
TrendDialog::TrendDialog(QWidget* owner, PlcShared& plc, Tell tell)
    : QDialog(owner), model_(plc), tell_(std::move(tell)) {
    setObjectName(QStringLiteral("trend"));
    setWindowTitle(QString::fromUtf8(kTrendTitle));
    setModal(false);
    setSizeGripEnabled(true);
    // This is the default record-path chooser. An empty path from a cancelled file dialog becomes
    // nullopt, so toggle_recording does nothing.
    choose_ = [](QWidget* parent) -> std::optional<QString> {
        // Qt's save dialog asks before it replaces a file.
        const QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("記録の保存"),
                                                          QStringLiteral("trend.csv"),
                                                          QStringLiteral("CSVファイル (*.csv)"));
        if (path.isEmpty()) return std::nullopt;
        return path;
    };

    // Every row gets all its items and cell widgets here, so show_set and read_table can cast and
    // use them without null checks.
    table_ = new QTableWidget(kTrendTraces, kColumns, this);
    table_->setObjectName(QStringLiteral("traces"));
    table_->setHorizontalHeaderLabels({QStringLiteral("デバイス"), QStringLiteral("種類"),
                                       QStringLiteral("表示"), QStringLiteral("色"),
                                       QStringLiteral("最小"), QStringLiteral("最大")});
    table_->verticalHeader()->setDefaultSectionSize(24);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table_->setToolTip(QStringLiteral("最小と最大が空のトレースは自動スケール"));
    // The height is 24 per row, matching the default section size, plus the header and 4 for the
    // frame. All rows show without scrolling, and the chart takes the rest of the height.
    table_->setFixedHeight(24 * kTrendTraces + table_->horizontalHeader()->sizeHint().height() + 4);
    for (int row = 0; row < kTrendTraces; ++row) {
        table_->setItem(row, kDevice, new QTableWidgetItem);
        table_->setCellWidget(row, kKind, combo(table_, kKindTexts, 0));
        table_->setCellWidget(row, kFormat, combo(table_, kFormatTexts, 0));
        auto* colour = new QPushButton(table_);
        // With autoDefault off, Enter in a cell does not press the colour button as the dialog's
        // default.
        colour->setAutoDefault(false);
        colour->setStyleSheet(colour_style(colours_[row]));
        // Row is captured by value, so each button edits only its own row's entry in colours_.
        connect(colour, &QPushButton::clicked, this, [this, row] { choose_colour(row); });
        table_->setCellWidget(row, kColour, colour);
        table_->setItem(row, kScaleMin, new QTableWidgetItem);
        table_->setItem(row, kScaleMax, new QTableWidgetItem);
    }

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("周期(ms)"), this));
    interval_ = new QSpinBox(this);
    interval_->setObjectName(QStringLiteral("interval"));
    interval_->setRange(kTrendMinIntervalMs, kTrendMaxIntervalMs);
    bar->addWidget(interval_);
    clock_axis_ = new QCheckBox(QStringLiteral("時刻表示"), this);
    clock_axis_->setObjectName(QStringLiteral("clockAxis"));
    bar->addWidget(clock_axis_);
    auto* apply_button = new QPushButton(QStringLiteral("適用"), this);
    apply_button->setObjectName(QStringLiteral("apply"));
    pause_ = new QPushButton(QStringLiteral("一時停止"), this);
    pause_->setObjectName(QStringLiteral("pause"));
    // Checkable so that it can show the pause state; show_state always resets the check from the
    // model, not from the click.
    pause_->setCheckable(true);
    record_ = new QPushButton(QStringLiteral("記録..."), this);
    record_->setObjectName(QStringLiteral("record"));
    auto* close_button = new QPushButton(QStringLiteral("閉じる"), this);
    close_button->setObjectName(QStringLiteral("close"));
    for (QPushButton* b : {apply_button, pause_, record_, close_button}) {
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    bar->addStretch(1);

    chart_ = new TrendChart(this, model_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(bar);
    // The stretch factor of 1 gives all spare height to the chart.
    layout->addWidget(chart_, 1);
    layout->addWidget(status_);

    connect(apply_button, &QPushButton::clicked, this, [this] { apply(); });
    connect(pause_, &QPushButton::clicked, this, [this](bool on) { set_paused(on); });
    connect(record_, &QPushButton::clicked, this, [this] { toggle_recording(); });
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
    // A drag or zoom may have changed the model's pause state, so only the buttons and status are
    // refreshed here.
    connect(chart_, &TrendChart::view_changed, this, [this] { show_state(); });
    timer_ = new QTimer(this);
    timer_->setInterval(kPollMs);
    connect(timer_, &QTimer::timeout, this, [this] { poll(); });
}

TrendDialog::~TrendDialog() = default;

// where_ is updated on every opening, so a later apply saves to the settings file passed last.
// loaded_ makes only the first opening read the settings; a reopened window keeps its table and
// model set.
void TrendDialog::open_trend(const Settings& current) {
    where_ = current;
    if (!loaded_) {
        loaded_ = true;
        TrendSet set =
            trend_set_from_keys(load_section(current, kTrendSection), refresh_interval_ms(current));
        // Colours are copied before show_set because show_set paints the colour buttons from
        // colours_, not from the set. Rows past the loaded traces keep their default colours.
        for (std::size_t i = 0; i < set.traces.size(); ++i)
            colours_[i] = set.traces[i].colour;
        model_.apply(set);
        show_set(model_.set());
    }
    model_.open();
    timer_->start();
    show_state();
    show();
    raise();
    activateWindow();
}

// While recording, the status is refreshed on every tick even when no sample came in; the chart
// repaints only when samples were taken.
void TrendDialog::poll() {
    const bool taken = model_.poll() > 0;
    if (taken || model_.recording()) show_state();
    if (taken) chart_->update();
}

// Unused rows show a default TrendTrace: an empty device and scales, and the combos at that
// default's kind and format.
void TrendDialog::show_set(const TrendSet& set) {
    for (int row = 0; row < kTrendTraces; ++row) {
        const bool used = row < static_cast<int>(set.traces.size());
        const TrendTrace t = used ? set.traces[row] : TrendTrace{};
        table_->item(row, kDevice)->setText(used ? qs(t.point.device.text()) : QString());
        static_cast<QComboBox*>(table_->cellWidget(row, kKind))
            ->setCurrentIndex(static_cast<int>(t.point.kind));
        static_cast<QComboBox*>(table_->cellWidget(row, kFormat))
            ->setCurrentIndex(static_cast<int>(t.format));
        table_->cellWidget(row, kColour)->setStyleSheet(colour_style(colours_[row]));
        table_->item(row, kScaleMin)->setText(used ? scale_text(t, true) : QString());
        table_->item(row, kScaleMax)->setText(used ? scale_text(t, false) : QString());
    }
    interval_->setValue(set.interval_ms);
    clock_axis_->setChecked(set.clock_axis);
}

// Rows with a blank device are skipped, so traces are packed. With rows 0 and 2 filled, the set
// has two traces, and the second takes colours_[2].
std::optional<TrendSet> TrendDialog::read_table() {
    TrendSet set;
    set.interval_ms = interval_->value();
    set.clock_axis = clock_axis_->isChecked();
    for (int row = 0; row < kTrendTraces; ++row) {
        const QString device = table_->item(row, kDevice)->text().trimmed();
        if (device.isEmpty()) continue;
        const auto kind = static_cast<TrendKind>(
            static_cast<QComboBox*>(table_->cellWidget(row, kKind))->currentIndex());
        const auto point = trend_point_of(device.toStdString(), kind);
        const QString min_text = table_->item(row, kScaleMin)->text().trimmed();
        const QString max_text = table_->item(row, kScaleMax)->text().trimmed();
        bool min_ok = true, max_ok = true;
        TrendTrace t;
        t.auto_scale = min_text.isEmpty() && max_text.isEmpty();
        if (!t.auto_scale) {
            // toDouble takes "nan" and "inf" too: no scale, and no setting.
            t.scale_min = min_text.toDouble(&min_ok);
            t.scale_max = max_text.toDouble(&max_ok);
            min_ok = min_ok && std::isfinite(t.scale_min);
            max_ok = max_ok && std::isfinite(t.scale_max);
        }
        // The first bad row ends the read. The current cell moves to the device cell when the
        // device did not parse, otherwise to the minimum cell, and nullopt leaves the model
        // unchanged.
        if (!point || !min_ok || !max_ok) {
            table_->setCurrentCell(row, point ? kScaleMin : kDevice);
            tell_(QString::fromUtf8(point ? "スケールが違います" : kTrendWrongDevice),
                  QString::fromUtf8(kTrendTitle));
            return std::nullopt;
        }
        t.point = *point;
        t.format = static_cast<TrendFormat>(
            static_cast<QComboBox*>(table_->cellWidget(row, kFormat))->currentIndex());
        t.colour = colours_[row];
        set.traces.push_back(t);
    }
    return set;
}

// Nothing is saved unless the table reads and the model accepts the set; what is saved is the
// model's own copy of the set.
bool TrendDialog::apply() {
    const auto set = read_table();
    if (!set || !model_.apply(*set)) return false;
    // Kept for the next start; a file that cannot be written is not reported.
    save_section(where_, kTrendSection, trend_set_keys(model_.set()));
    chart_->update();
    show_state();
    return true;
}

void TrendDialog::set_paused(bool paused) {
    model_.set_paused(paused);
    show_state();
    chart_->update();
}

// Cancelling the chooser leaves recording off. A non-empty error string from the model means the
// file was not started. show_state runs in every case so the button text follows the model.
void TrendDialog::toggle_recording() {
    if (model_.recording()) {
        model_.stop_recording();
    } else if (const auto path = choose_(this)) {
        if (const std::string error = model_.start_recording(path->toStdString()); !error.empty())
            tell_(QStringLiteral("記録ファイルを作成できません。\n%1: %2")
                      .arg(QDir::toNativeSeparators(*path), qs(error)),
                  QString::fromUtf8(kTrendTitle));
    }
    show_state();
}

// setChecked here also undoes a click on the pause button whenever the model's state differs from
// it.
void TrendDialog::show_state() {
    pause_->setChecked(model_.paused());
    pause_->setText(model_.paused() ? QStringLiteral("再開") : QStringLiteral("一時停止"));
    record_->setText(model_.recording() ? QStringLiteral("記録停止") : QStringLiteral("記録..."));
    status_->setText(qs(model_.status_text()));
}

// An invalid colour means the colour dialog was cancelled. Only colours_ and the button change;
// the model gets the new colour on the next apply, through read_table.
void TrendDialog::choose_colour(int row) {
    const QColor chosen = QColorDialog::getColor(QColor::fromRgb(static_cast<QRgb>(colours_[row])),
                                                 this, QStringLiteral("色"));
    if (!chosen.isValid()) return;
    colours_[row] = chosen.rgb() & 0xFFFFFF;
    table_->cellWidget(row, kColour)->setStyleSheet(colour_style(colours_[row]));
}

// QDialog's own closeEvent calls reject(), whose close() is ignored while the
// window is closing: the event would be refused and the window stay open.
void TrendDialog::closeEvent(QCloseEvent* event) {
    // The timer stops first, so poll never runs against a closed model.
    timer_->stop();
    model_.close();
    event->accept();
}

// Escape closes the trend like its title bar does.
void TrendDialog::reject() {
    // Escape goes through close() and so through closeEvent, which stops sampling as well.
    close();
}

}  // namespace kestrel
