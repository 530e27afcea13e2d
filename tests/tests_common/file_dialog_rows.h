// What each file dialog shows, for the file command tests and the tests of the
// Qt dialog built from it. The second filter is "ALLFile(*.*)" for all.
#pragma once

#include "shell/file_dialog.h"

namespace kestrel {

struct FileDialogRow {
    FileDialogKind kind;
    const char* title;
    const char* default_name;
    const char* filter_text;  // what the first filter says
    const char* pattern;      // what it lists
    bool save;
};

inline constexpr FileDialogRow kFileDialogRows[] = {
    {FileDialogKind::kNew, "新規ファイル名", "newfile.dt3", "DataFile(*.dt3)", "*.dt3", false},
    {FileDialogKind::kOpen, "読出ファイル名", "newfile.dt3", "DataFile(*.dt3)", "*.dt3", false},
    {FileDialogKind::kSaveAs, "書込ファイル名", "newfile.dt3", "DataFile(*.dt3)", "*.dt3", true},
    {FileDialogKind::kImportOld30, "読出ファイル名", "newfile.dat", "DataFile(*.dat)", "*.dat",
     false},
    {FileDialogKind::kImportOld50, "読出ファイル名", "newfile.dat", "DataFile(*.dat)", "*.dt2",
     false},
    {FileDialogKind::kInsert, "読出ファイル名", "newfile.dt2", "DataFile(*.dt2)", "*.dt2", false},
};

inline const FileDialogRow& file_dialog_row(FileDialogKind kind) {
    for (const FileDialogRow& r : kFileDialogRows) {
        if (r.kind == kind) return r;
    }
    return kFileDialogRows[0];
}

}  // namespace kestrel
