// The file dialogs behind a replaceable interface, so tests can answer them
// with a path or a cancel.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "shell/file_dialog.h"

class QFileDialog;
class QWidget;

namespace kestrel {

class FileChooser {
  public:
    virtual ~FileChooser() = default;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<QString> choose(QWidget* owner, const FileDialogOptions& options) = 0;
};

// The dialog as the chooser shows it: title, default name, the filter texts,
// with each text listing the files of its own pattern (which may differ from
// the pattern written in the text); no overwrite prompt, no must-exist check.
std::unique_ptr<QFileDialog> make_file_dialog(QWidget* owner, const FileDialogOptions& options);

// The QFileDialog one.
std::unique_ptr<FileChooser> make_file_dialog_chooser();

}  // namespace kestrel
