/*
 * Shows an ExchangeLog in a non-modal window through a CommLogModel that the dialog owns.
 * CommLogTable presents the model's rows to a QTableView. Every 100 ms a timer calls poll, which
 * asks the model what changed and passes the count of rows dropped from the front and the count
 * appended to the view. The pause and errors-only boxes change the model's state: errors-only
 * rebuilds the view through a reset, while pause is followed by an immediate poll. Copy, save and
 * clear act on the model, and the current row's detail text shows in a pane under the table. The
 * table model holds a reference to the model, which is why the destructor takes the view down
 * first.
 */
#include "dialogs/comm_log_dialog.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "plc/exchange_text.h"
#include "widgets/qt_text.h"

namespace kestrel {

namespace {

// Interval between polls. The timer starts only in open_log.
constexpr int kPollMs = 100;
const QColor kFailedBackground(255, 214, 214);
const QColor kFailedText(160, 0, 0);

}  // namespace

// The model's rows as Qt's table sees them.
class CommLogTable : public QAbstractTableModel {
  public:
    CommLogTable(CommLogModel& model, QObject* parent)
        : QAbstractTableModel(parent), model_(model) {}

    int rowCount(const QModelIndex& parent) const override {
        // A flat table: only the invisible root has rows, and no row has children.
        return parent.isValid() ? 0 : static_cast<int>(model_.rows());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : CommLogModel::kColumns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Guards against a row the model no longer has.
        if (!index.isValid() || static_cast<std::size_t>(index.row()) >= model_.rows()) return {};
        const auto row = static_cast<std::size_t>(index.row());
        // A failed record tints its whole row, but only the outcome column's text turns dark red.
        const bool failed = model_.record(row).failed();
        switch (role) {
            case Qt::DisplayRole:
                return qs(model_.cell(row, index.column()));
            case Qt::BackgroundRole:
                return failed ? QVariant(kFailedBackground) : QVariant();
            case Qt::ForegroundRole:
                return failed && index.column() == CommLogModel::kOutcome ? QVariant(kFailedText)
                                                                          : QVariant();
            // Every cell of a row gets the same tooltip, the whole record's description.
            case Qt::ToolTipRole:  // a cell may be cut short: the words in full
                return qs(describe(model_.record(row)));
            case Qt::TextAlignmentRole:
                return index.column() == CommLogModel::kNumber
                           ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                           : QVariant();
            default:
                return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Only the column titles are supplied; the vertical header is hidden.
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return QString::fromUtf8(CommLogModel::column_title(section));
    }

    // Tells the view what a poll changed.
    void apply(const CommLogModel::Update& u, std::size_t rows_before) {
        // Removals are reported first, then insertions placed after the rows that remain. For
        // example, with rows_before 10, removed_front 3 and appended 2, rows 0–2 are removed and
        // rows 7–8 inserted.
        if (u.removed_front > 0) {
            beginRemoveRows({}, 0, static_cast<int>(u.removed_front) - 1);
            endRemoveRows();
        }
        if (u.appended > 0) {
            const int first = static_cast<int>(rows_before - u.removed_front);
            beginInsertRows({}, first, first + static_cast<int>(u.appended) - 1);
            endInsertRows();
        }
    }
    void reset(const std::function<void()>& change) {
        // Used for changes that can affect any row, such as a filter or a clear. The view drops
        // its rows and selection and reads everything again.
        beginResetModel();
        change();
        endResetModel();
    }

  private:
    CommLogModel& model_;
};

CommLogDialog::CommLogDialog(QWidget* owner, ExchangeLog& log, Tell tell)
    : QDialog(owner), model_(std::make_unique<CommLogModel>(log)), tell_(std::move(tell)) {
    setObjectName(QStringLiteral("commLog"));
    setWindowTitle(QString::fromUtf8(kCommLogTitle));
    setModal(false);
    setSizeGripEnabled(true);
    // save calls through this member. An empty path from the file chooser means it was cancelled
    // and becomes nullopt.
    choose_ = [](QWidget* parent) -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(
            parent, QStringLiteral("通信ログの保存"), QStringLiteral("comm_log.csv"),
            QStringLiteral("CSVファイル (*.csv);;テキストファイル (*.txt)"));
        if (path.isEmpty()) return std::nullopt;
        return path;
    };

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    pause_ = new QCheckBox(QStringLiteral("一時停止"), this);
    pause_->setObjectName(QStringLiteral("pause"));
    errors_only_ = new QCheckBox(QStringLiteral("エラーのみ"), this);
    errors_only_->setObjectName(QStringLiteral("errorsOnly"));
    auto* copy = new QPushButton(QStringLiteral("コピー"), this);
    copy->setObjectName(QStringLiteral("copy"));
    auto* save_button = new QPushButton(QStringLiteral("保存..."), this);
    save_button->setObjectName(QStringLiteral("save"));
    auto* clear = new QPushButton(QStringLiteral("消去"), this);
    clear->setObjectName(QStringLiteral("clear"));
    // Without auto-default, pressing Enter in the dialog does not click copy, save or clear.
    for (QPushButton* b : {copy, save_button, clear})
        b->setAutoDefault(false);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("summary"));
    bar->addWidget(pause_);
    bar->addWidget(errors_only_);
    bar->addSpacing(12);
    bar->addWidget(copy);
    bar->addWidget(save_button);
    bar->addWidget(clear);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("note"));
    bar->addSpacing(12);
    bar->addWidget(note_);
    bar->addStretch(1);
    bar->addWidget(summary_);
    layout->addLayout(bar);

    rows_ = new CommLogTable(*model_, this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("rows"));
    table_->setModel(rows_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Column widths are measured in widths of the digit 0. With a 7-pixel digit, column 0 is
    // 6×7+12 = 54 pixels, and the last column stretches to fill.
    const int digit = table_->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // In digit widths; a full-width character takes two.
    const int widths[] = {6, 12, 10, 24, 22, 42};
    for (int c = 0; c < 6; ++c)
        table_->setColumnWidth(c, widths[c] * digit + 12);

    detail_ = new QPlainTextEdit(this);
    detail_->setObjectName(QStringLiteral("detail"));
    detail_->setReadOnly(true);
    detail_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(table_);
    split->addWidget(detail_);
    // The splitter gives the table four parts of the height for each part the detail pane gets.
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    resize(1240, 560);

    connect(pause_, &QCheckBox::toggled, this, [this](bool on) { set_paused(on); });
    connect(errors_only_, &QCheckBox::toggled, this, [this](bool on) { set_errors_only(on); });
    connect(copy, &QPushButton::clicked, this, [this] { copy_selected(); });
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(clear, &QPushButton::clicked, this, [this] {
        // After a clear, the old current row is gone, so the detail pane and summary are refreshed
        // too.
        rows_->reset([this] { model_->clear(); });
        show_detail();
        summary_->setText(qs(model_->summary()));
    });
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { show_detail(); });
    // The standard copy keys run the same copy as the button.
    auto* copy_keys = new QShortcut(QKeySequence::Copy, table_);
    connect(copy_keys, &QShortcut::activated, this, [this] { copy_selected(); });

    timer_ = new QTimer(this);
    timer_->setInterval(kPollMs);
    connect(timer_, &QTimer::timeout, this, [this] { poll(); });
}

CommLogDialog::~CommLogDialog() {
    // The table and its rows read the model, which goes before the base class
    // would take them down: they go first.
    hide();
    delete table_;
    delete rows_;
}

void CommLogDialog::open_log(uint64_t at_exchange) {
    // Polling before showing means the window opens with current rows. An at_exchange of 0 asks
    // for no row, and an exchange the model cannot find just opens the window.
    poll();
    show();
    raise();
    activateWindow();
    timer_->start();
    if (at_exchange == 0) return;
    const auto row = model_->row_of(at_exchange);
    if (!row) return;
    const QModelIndex index = rows_->index(static_cast<int>(*row), 0);
    table_->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table_->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

bool CommLogDialog::following() const {
    const QScrollBar* bar = table_->verticalScrollBar();
    // At the bottom, or with no scroll range at all (maximum 0), the view counts as following new
    // rows.
    return bar->value() >= bar->maximum();
}

void CommLogDialog::poll() {
    // This must be read before poll, because appended rows raise the maximum and would make the
    // view look scrolled up.
    const bool follow = following();
    // apply needs the row count from before the poll to place the inserted rows.
    const std::size_t before = model_->rows();
    const CommLogModel::Update u = model_->poll();
    rows_->apply(u, before);
    if (u.appended > 0 && follow) table_->scrollToBottom();
    summary_->setText(qs(model_->summary()));
}

void CommLogDialog::set_paused(bool paused) {
    // The guard stops a loop: setChecked emits toggled, which calls this again with the same
    // value, and that call then leaves the box alone.
    if (pause_->isChecked() != paused) pause_->setChecked(paused);
    model_->set_paused(paused);
    poll();
}

void CommLogDialog::set_errors_only(bool errors_only) {
    if (errors_only_->isChecked() != errors_only) errors_only_->setChecked(errors_only);
    // The filter changes which rows exist, so the view is reset rather than patched.
    rows_->reset([&] { model_->set_errors_only(errors_only); });
    table_->scrollToBottom();
    show_detail();
    summary_->setText(qs(model_->summary()));
}

void CommLogDialog::copy_selected() {
    std::vector<std::size_t> rows;
    // selectedRows returns one index per selected row in selection order, so the rows are sorted
    // to copy them in table order.
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        rows.push_back(static_cast<std::size_t>(index.row()));
    if (rows.empty()) return;
    std::sort(rows.begin(), rows.end());
    QApplication::clipboard()->setText(qs(model_->copy_text(rows)));
}

void CommLogDialog::save() {
    const std::optional<QString> path = choose_(this);
    if (!path) return;
    note_->clear();
    // An empty error string means the save worked; otherwise the text is shown through tell_ and
    // the note stays empty.
    if (const std::string error = model_->save(path->toStdString()); !error.empty()) {
        tell_(QStringLiteral("通信ログを保存できません。\n%1").arg(qs(error)),
              QString::fromUtf8(kCommLogTitle));
        return;
    }
    // Without it a save that worked looks like a click that did nothing.
    note_->setText(QStringLiteral("%1 行を %2 に保存しました")
                       .arg(model_->rows())
                       .arg(QFileInfo(*path).fileName()));
    note_->setToolTip(QDir::toNativeSeparators(*path));
}

void CommLogDialog::show_detail() {
    const QModelIndex current = table_->selectionModel()->currentIndex();
    // When there is no current row, or it lies past the model's end, the detail pane is emptied.
    if (!current.isValid() || static_cast<std::size_t>(current.row()) >= model_->rows()) {
        detail_->clear();
        return;
    }
    detail_->setPlainText(qs(model_->detail(static_cast<std::size_t>(current.row()))));
}

}  // namespace kestrel
