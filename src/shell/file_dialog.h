// The file dialogs of the file commands: title, default name and filters.
// The window shows them; tests answer them with a path or a cancel.
#pragma once

#include <array>

namespace kestrel {

enum class FileDialogKind { kNew, kOpen, kSaveAs, kImportOld30, kImportOld50, kInsert };

// A filter is a text the user sees and the pattern it applies; the two do not
// always agree (the old 50 import shows "*.dat" but lists "*.dt2").
struct FileFilter {
    const char* text;
    const char* pattern;
};

struct FileDialogOptions {
    FileDialogKind kind;
    bool save;  // a save dialog rather than an open dialog
    const char* title;
    const char* default_name;
    std::array<FileFilter, 2> filters;  // the first is selected at start
};

const FileDialogOptions& file_dialog_options(FileDialogKind kind);

}  // namespace kestrel
