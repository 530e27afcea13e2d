#include "app/file_chooser.h"

#include <QFileDialog>
#include <QFileSystemModel>

namespace kestrel {

namespace {

// Qt reads the pattern out of the text's parentheses; some of our texts name
// another pattern than they list, so the list model gets the real one.
void apply_pattern(QFileDialog& dialog, const FileDialogOptions& options, const QString& text) {
    for (const FileFilter& f : options.filters) {
        if (QString::fromUtf8(f.text) != text) continue;
        if (auto* model = dialog.findChild<QFileSystemModel*>())
            model->setNameFilters({QString::fromUtf8(f.pattern)});
    }
}

class FileDialogChooser : public FileChooser {
  public:
    std::optional<QString> choose(QWidget* owner, const FileDialogOptions& options) override {
        const std::unique_ptr<QFileDialog> dialog = make_file_dialog(owner, options);
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return std::nullopt;
        return dialog->selectedFiles().first();
    }
};

}  // namespace

std::unique_ptr<QFileDialog> make_file_dialog(QWidget* owner, const FileDialogOptions& options) {
    auto dialog = std::make_unique<QFileDialog>(owner, QString::fromUtf8(options.title));
    // Qt's own dialog: a platform dialog would take the pattern from the text.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    dialog->setAcceptMode(options.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    QStringList texts;
    for (const FileFilter& f : options.filters)
        texts << QString::fromUtf8(f.text);
    dialog->setNameFilters(texts);
    dialog->selectNameFilter(texts.first());
    dialog->selectFile(QString::fromUtf8(options.default_name));
    QFileDialog* d = dialog.get();
    QObject::connect(d, &QFileDialog::filterSelected, d,
                     [d, options](const QString& text) { apply_pattern(*d, options, text); });
    apply_pattern(*d, options, texts.first());
    return dialog;
}

std::unique_ptr<FileChooser> make_file_dialog_chooser() {
    return std::make_unique<FileDialogChooser>();
}

}  // namespace kestrel
