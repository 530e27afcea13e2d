// The tag list window (表示 > タグ一覧): every tag and picture of the document
// in one sortable table with a filter, export and import as CSV; a double-click
// shows the item on its page in drawing mode. Modeless; it reads the document
// again whenever the shell counts a change. A thin window over the tag list model.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "runtime/tag_list.h"
#include "shell/shell.h"

class QLabel;
class QLineEdit;
class QTableWidget;
class QTimer;

namespace kestrel {

class TagListDialog : public QDialog {
    Q_OBJECT
  public:
    struct ExportChoice {
        QString path;
        CsvEncoding encoding = CsvEncoding::kUtf8Bom;
    };
    // Where to export (and in which encoding) and what to import; empty when
    // cancelled. Tests replace them.
    using ChooseExport = std::function<std::optional<ExportChoice>(QWidget* owner)>;
    using ChooseImport = std::function<std::optional<QString>(QWidget* owner)>;
    // Shows a message (text, caption).
    using Tell = std::function<void(const QString& text, const QString& caption)>;

    TagListDialog(QWidget* owner, Shell& shell, ScreenDocument& doc, Tell tell);

    void set_export_chooser(ChooseExport choose) { choose_export_ = std::move(choose); }
    void set_import_chooser(ChooseImport choose) { choose_import_ = std::move(choose); }
    // Shows (or raises) the window on the document as it is.
    void open_list();
    // The document changed since the rows were read: read them again.
    void follow_document();

    QTableWidget* table() const { return table_; }
    // The line under the table that says what the last export or import did.
    QString note_text() const;
    QLineEdit* filter_field() const { return filter_; }
    const std::vector<TagListRow>& shown_rows() const { return shown_; }
    void sort_by(TagListColumn column, bool ascending);
    // The buttons' work.
    void export_csv();
    void import_csv();
    // A double-click on a row: the item on its page, selected.
    void go_to_row(int row);

  private:
    void reload();
    void show_rows();

    Shell& shell_;
    ScreenDocument& doc_;
    Tell tell_;
    ChooseExport choose_export_;
    ChooseImport choose_import_;
    std::vector<TagListRow> rows_;   // the document's, in list order
    std::vector<TagListRow> shown_;  // filtered and sorted
    TagListColumn sort_column_ = TagListColumn::kPage;
    bool ascending_ = true;
    uint64_t version_ = 0;
    QLineEdit* filter_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* note_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace kestrel
