/*
 * Builds the modeless tag list window: a filter line, a count, export and import buttons, a table
 * and a note line. open_list reads the rows with tag_list_rows and starts a 250 ms timer; on each
 * tick follow_document rereads them only when the shell's document version has moved. show_rows
 * filters the rows into shown_, sorts them by the column and direction that header clicks set, and
 * rebuilds the table. Export writes shown_, so it saves what is shown. Import runs only in drawing
 * mode, then redraws and rereads.
 */
#include "dialogs/tag_list_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "widgets/qt_text.h"

namespace kestrel {

namespace {

// The title is used both for the window and as the caption of every message sent through tell_.
constexpr const char* kTitle = "タグ一覧";
// How often the window looks whether the document changed.
constexpr int kFollowMs = 250;

// The selected filter text is compared with these exact strings, so any other filter falls back to
// UTF-8 with BOM.
const QString kUtf8Filter = QStringLiteral("CSV UTF-8 (*.csv)");
const QString kCp932Filter = QStringLiteral("CSV CP932 (Shift-JIS) (*.csv)");

}  // namespace

TagListDialog::TagListDialog(QWidget* owner, Shell& shell, ScreenDocument& doc, Tell tell)
    : QDialog(owner), shell_(shell), doc_(doc), tell_(std::move(tell)) {
    setObjectName(QStringLiteral("tagList"));
    setWindowTitle(QString::fromUtf8(kTitle));
    setModal(false);
    setSizeGripEnabled(true);
    // The document's file name is read when a dialog opens: a save under
    // another name moves where the next one starts.
    choose_export_ = [this](QWidget* parent) -> std::optional<ExportChoice> {
        // getSaveFileName writes the chosen filter here, and that filter picks the encoding below.
        QString filter;
        const QString path = QFileDialog::getSaveFileName(
            parent, QStringLiteral("タグ一覧のエクスポート"),
            QString::fromStdString(tag_list_export_path(doc_)),
            kUtf8Filter + QStringLiteral(";;") + kCp932Filter, &filter);
        // An empty path means the file dialog was cancelled.
        if (path.isEmpty()) return std::nullopt;
        return ExportChoice{path,
                            filter == kCp932Filter ? CsvEncoding::kCp932 : CsvEncoding::kUtf8Bom};
    };
    // The dialog starts in tag_list_import_folder's folder for the document, and the second filter
    // lets a file with any extension be picked.
    choose_import_ = [this](QWidget* parent) -> std::optional<QString> {
        const QString path =
            QFileDialog::getOpenFileName(parent, QStringLiteral("タグ一覧のインポート"),
                                         QString::fromStdString(tag_list_import_folder(doc_)),
                                         QStringLiteral("CSV (*.csv);;すべてのファイル (*)"));
        if (path.isEmpty()) return std::nullopt;
        return path;
    };

    filter_ = new QLineEdit(this);
    filter_->setObjectName(QStringLiteral("filter"));
    filter_->setPlaceholderText(QStringLiteral("D100, D100-D199, M, コメントの文字"));
    filter_->setClearButtonEnabled(true);
    // Every edit of the filter refilters and rebuilds the table from rows_ without rereading the
    // document.
    connect(filter_, &QLineEdit::textChanged, this, [this] { show_rows(); });
    auto* export_button = new QPushButton(QStringLiteral("エクスポート..."), this);
    export_button->setObjectName(QStringLiteral("export"));
    auto* import_button = new QPushButton(QStringLiteral("インポート..."), this);
    import_button->setObjectName(QStringLiteral("import"));
    // These buttons are not auto-default, so Enter in the filter field starts neither an export
    // nor an import.
    for (QPushButton* b : {export_button, import_button})
        b->setAutoDefault(false);
    connect(export_button, &QPushButton::clicked, this, [this] { export_csv(); });
    connect(import_button, &QPushButton::clicked, this, [this] { import_csv(); });
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("count"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("フィルタ"), this));
    bar->addWidget(filter_, 1);
    bar->addWidget(count_);
    bar->addSpacing(12);
    bar->addWidget(export_button);
    bar->addWidget(import_button);

    table_ = new QTableWidget(0, kTagListColumns, this);
    table_->setObjectName(QStringLiteral("tags"));
    QStringList headers;
    for (int c = 0; c < kTagListColumns; ++c)
        headers << QString::fromUtf8(tag_list_header(static_cast<TagListColumn>(c)));
    table_->setHorizontalHeaderLabels(headers);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setSortIndicatorShown(true);
    table_->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    // Clicking the column already sorted flips the direction, and any other column starts
    // ascending. For example, a first click on a new column sorts it ascending and a second click
    // sorts it descending.
    connect(table_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const auto column = static_cast<TagListColumn>(section);
        sort_by(column, column == sort_column_ ? !ascending_ : true);
    });
    connect(table_, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { go_to_row(row); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(table_);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("note"));
    layout->addWidget(note_);
    resize(780, 480);

    // The timer is created stopped; only open_list starts it.
    timer_ = new QTimer(this);
    timer_->setInterval(kFollowMs);
    connect(timer_, &QTimer::timeout, this, [this] { follow_document(); });
}

// The document is read before the window shows, so an earlier opening's rows never appear.
void TagListDialog::open_list() {
    reload();
    timer_->start();
    show();
    raise();
    activateWindow();
}

void TagListDialog::follow_document() {
    // This is a cheap version comparison. The rows are rebuilt only when the shell's count
    // differs, at most one timer interval after an edit.
    if (shell_.document_version() != version_) reload();
}

void TagListDialog::reload() {
    // Recording the version seen keeps follow_document idle until the shell counts another change.
    version_ = shell_.document_version();
    rows_ = tag_list_rows(doc_);
    show_rows();
}

// The state and the header's indicator are set together, and show_rows then reads sort_column_ and
// ascending_.
void TagListDialog::sort_by(TagListColumn column, bool ascending) {
    sort_column_ = column;
    ascending_ = ascending;
    table_->horizontalHeader()->setSortIndicator(
        static_cast<int>(column), ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    show_rows();
}

void TagListDialog::show_rows() {
    // Filtering comes before sorting, so only the kept rows are sorted, and table row r is always
    // shown_[r], which go_to_row relies on.
    const TagFilter filter(filter_->text().toStdString());
    shown_.clear();
    for (const TagListRow& row : rows_) {
        if (filter.matches(row)) shown_.push_back(row);
    }
    sort_tag_list(shown_, sort_column_, ascending_);
    // Painting is held off while every cell is recreated, so the table repaints once.
    table_->setUpdatesEnabled(false);
    table_->setRowCount(static_cast<int>(shown_.size()));
    for (int r = 0; r < static_cast<int>(shown_.size()); ++r) {
        for (int c = 0; c < kTagListColumns; ++c) {
            const auto column = static_cast<TagListColumn>(c);
            QString text = qs(tag_list_cell(shown_[static_cast<std::size_t>(r)], column));
            // Line breaks in the comment cell are stored as CRLF and shown joined by " / ", so
            // "a\r\nb" appears as "a / b".
            if (column == TagListColumn::kComment)
                text.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
            auto* item = new QTableWidgetItem(text);
            const std::string tip = tag_list_tip(shown_[static_cast<std::size_t>(r)], column);
            // Escaped, so that a comment such as "<b>" shows as typed.
            if (!tip.empty())
                item->setToolTip(QStringLiteral("<p style='white-space:pre-wrap'>%1</p>")
                                     .arg(qs(tip).toHtmlEscaped()));
            // The columns before kInDevice are right-aligned, except the kind column; this relies
            // on the enum order of TagListColumn.
            if (c != static_cast<int>(TagListColumn::kKind) &&
                c < static_cast<int>(TagListColumn::kInDevice))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(r, c, item);
        }
    }
    table_->setUpdatesEnabled(true);
    // The comment column is left to the header, which stretches it to the
    // table's edge where a long comment wraps: sized to its text it would run
    // past the window after a reload and cut the comment to its first line.
    for (int c = 0; c < kTagListColumns; ++c) {
        if (c != static_cast<int>(TagListColumn::kComment)) table_->resizeColumnToContents(c);
    }
    // The label shows kept rows over all rows, for example "12 / 40 件" when the filter keeps 12 of
    // 40.
    count_->setText(QStringLiteral("%1 / %2 件").arg(shown_.size()).arg(rows_.size()));
}

void TagListDialog::go_to_row(int row) {
    // Any row index outside shown_ is ignored.
    if (row < 0 || row >= static_cast<int>(shown_.size())) return;
    const TagListRow& r = shown_[static_cast<std::size_t>(row)];
    // The shell does the navigation, given the row's page and its kind and slot.
    shell_.go_to_item(r.page, ItemRef{r.kind, r.slot});
}

void TagListDialog::export_csv() {
    // The chooser can be replaced; a cancel returns empty and leaves the note as it was.
    const std::optional<ExportChoice> choice = choose_export_(this);
    if (!choice) return;
    // The note is cleared before saving, so a failed save does not leave an earlier success note
    // showing.
    note_->clear();
    // A non-empty string means the save failed. Only shown_ is written, meaning the filtered rows
    // in display order.
    if (const std::string error =
            save_tag_csv(choice->path.toStdString(), shown_, choice->encoding);
        !error.empty()) {
        tell_(QStringLiteral("タグ一覧をエクスポートできません。\n%1").arg(qs(error)),
              QString::fromUtf8(kTitle));
        return;
    }
    // Without it a click on エクスポート... that worked looks like one that did nothing.
    note_->setText(QStringLiteral("%1 行を %2 に書き出しました")
                       .arg(shown_.size())
                       .arg(QDir::toNativeSeparators(choice->path)));
}

QString TagListDialog::note_text() const {
    return note_->text();
}

void TagListDialog::import_csv() {
    // Import is refused outside drawing mode, before any file dialog opens.
    if (shell_.mode() != Mode::kDrawing) {
        tell_(QStringLiteral("作画Modeにして下さい"), QString::fromUtf8(kTitle));
        return;
    }
    const std::optional<QString> path = choose_import_(this);
    if (!path) return;
    note_->clear();
    shell_.document_changed("編集");  // what was not recorded yet is no part of the import
    // The design's page size is passed along to load_tag_csv. If it reports errors, they are
    // listed one per line and nothing after the message runs.
    const CsvImportResult result = load_tag_csv(
        doc_, path->toStdString(), shell_.design().page_width(), shell_.design().page_height());
    if (!result.errors.empty()) {
        QString list;
        for (const std::string& e : result.errors)
            list += qs(e) + QLatin1Char('\n');
        tell_(QStringLiteral("インポートしませんでした (何も変わっていません)。\n%1")
                  .arg(list.trimmed()),
              QString::fromUtf8(kTitle));
        return;
    }
    // The import is recorded as a change and the screen is redrawn. follow_document then sees the
    // new version and rereads the rows at once rather than on the next tick.
    shell_.document_changed("インポート");
    shell_.command(kCmdRedisplay);
    follow_document();
    // The note gives the file and result.changed_items, for example "(3 件変更)" when three items
    // changed.
    note_->setText(QStringLiteral("%1 を読み込みました (%2 件変更)")
                       .arg(QDir::toNativeSeparators(*path))
                       .arg(result.changed_items));
}

}  // namespace kestrel
