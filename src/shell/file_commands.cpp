#include "shell/file_commands.h"

#include <cstdio>
#include <filesystem>

namespace kestrel {

namespace {

constexpr FileFilter kDt3Filter{"DataFile(*.dt3)", "*.dt3"};
constexpr FileFilter kAllFilter{"ALLFile(*.*)", "*.*"};

constexpr std::array<FileDialogOptions, 6> kFileDialogs{{
    {FileDialogKind::kNew, false, "新規ファイル名", "newfile.dt3", {kDt3Filter, kAllFilter}},
    {FileDialogKind::kOpen, false, "読出ファイル名", "newfile.dt3", {kDt3Filter, kAllFilter}},
    {FileDialogKind::kSaveAs, true, "書込ファイル名", "newfile.dt3", {kDt3Filter, kAllFilter}},
    {FileDialogKind::kImportOld30,
     false,
     "読出ファイル名",
     "newfile.dat",
     {FileFilter{"DataFile(*.dat)", "*.dat"}, kAllFilter}},
    // Old 50 files have always been listed as "*.dt2" under the "*.dat" text.
    {FileDialogKind::kImportOld50,
     false,
     "読出ファイル名",
     "newfile.dat",
     {FileFilter{"DataFile(*.dat)", "*.dt2"}, kAllFilter}},
    {FileDialogKind::kInsert,
     false,
     "読出ファイル名",
     "newfile.dt2",
     {FileFilter{"DataFile(*.dt2)", "*.dt2"}, kAllFilter}},
}};

}  // namespace

const FileDialogOptions& file_dialog_options(FileDialogKind kind) {
    return kFileDialogs[static_cast<std::size_t>(kind)];
}

void FileCommands::run(CommandId id) {
    switch (id) {
        case kCmdNew:
            new_file();
            break;
        case kCmdOpen:
            open();
            break;
        case kCmdSave:
            save();
            break;
        case kCmdSaveAs:
            save_as();
            break;
        case kCmdImportOld30:
            import_legacy(FileLayout::kOld30);
            break;
        case kCmdImportOld50:
            import_legacy(FileLayout::kOld50);
            break;
        case kCmdInsertFile:
            insert_file();
            break;
        default:
            break;
    }
}

namespace {

// A name typed without an extension gets the screen files' own, so that the
// file shows under the *.dt3 filter when it is opened again.
void add_dt3_extension(std::string& path) {
    if (std::filesystem::path(path).extension().empty()) path += ".dt3";
}

}  // namespace

std::string replace_question_text(const std::string& path) {
    return std::filesystem::path(path).filename().string() + " は既に存在します。\n上書きしますか?";
}

void FileCommands::file_error() {
    ui_.tell(kFileErrorText, kFileErrorCaption, MessageIcon::kWarning, false);
}

void FileCommands::load_error(const std::string& path, FileLayout layout, FileStatus status) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (status != FileStatus::kWrongSize || ec) return file_error();
    const std::string text = std::string(kFileErrorText) + "\n" +
                             std::filesystem::path(path).filename().string() + ": " +
                             wrong_size_text(layout, size);
    ui_.tell(text, kFileErrorCaption, MessageIcon::kWarning, false);
}

bool FileCommands::save_question() {
    if (!doc_.modified) return true;
    switch (
        ui_.ask_yes_no_cancel(kSaveQuestionText, kSaveQuestionCaption, MessageIcon::kQuestion)) {
        case Answer::kCancel:
            return false;
        case Answer::kNo:
            return true;
        case Answer::kYes:
            break;
    }
    save();
    // A cancelled name dialog or a failed write leaves the edits unsaved.
    return !doc_.modified;
}

void FileCommands::new_file() {
    if (!save_question()) return;
    auto path = ui_.choose_file(file_dialog_options(FileDialogKind::kNew));
    if (!path) return;
    add_dt3_extension(*path);
    // The dialog lists the files as Open does; the first save of the empty
    // screen would replace a file chosen there, so that is asked now.
    std::error_code ec;
    if (std::filesystem::exists(*path, ec) &&
        !ui_.confirm(replace_question_text(*path), kNewReplaceQuestionCaption))
        return;
    doc_.file_name = *path;  // the file itself is made by the first save
    clear_tables(doc_);
    doc_.modified = false;
    doc_.untitled = false;
}

void FileCommands::open() {
    if (!save_question()) return;
    const auto path = ui_.choose_file(file_dialog_options(FileDialogKind::kOpen));
    if (path) open_file(*path);
}

bool FileCommands::open_file(const std::string& path) {
    if (const FileStatus status = load_screen_file(path, FileLayout::kDt3, doc_);
        status != FileStatus::kOk) {
        // The document and its name stay together: a later Save must not write
        // the old document over the file that could not be read.
        load_error(path, FileLayout::kDt3, status);
        return false;
    }
    doc_.file_name = path;
    doc_.modified = false;
    doc_.untitled = false;
    return true;
}

bool FileCommands::save() {
    if (doc_.untitled) return save_as();
    return write_to(doc_.file_name);
}

bool FileCommands::save_as() {
    // The untitled flag is left as it is: after a Save as from the untitled
    // state, Save asks for a name again.
    auto path = ui_.choose_file(file_dialog_options(FileDialogKind::kSaveAs));
    if (!path) return false;
    add_dt3_extension(*path);
    // An existing file is replaced only when the user says so.
    std::error_code ec;
    if (std::filesystem::exists(*path, ec) &&
        !ui_.confirm(replace_question_text(*path), kReplaceQuestionCaption))
        return false;
    return write_to(*path);
}

bool FileCommands::write_to(const std::string& path) {
    if (save_dt3(path, doc_) != FileStatus::kOk) {
        file_error();
        return false;
    }
    doc_.file_name = path;
    doc_.modified = false;
    return true;
}

void FileCommands::import_legacy(FileLayout layout) {
    if (!save_question()) return;
    const auto path = ui_.choose_file(file_dialog_options(layout == FileLayout::kOld30
                                                              ? FileDialogKind::kImportOld30
                                                              : FileDialogKind::kImportOld50));
    // A cancel or a file that cannot be read leaves the document, its name and
    // its modified mark as they were: only a converted file replaces it.
    if (!path) return;
    if (const FileStatus status = load_screen_file(*path, layout, doc_);
        status != FileStatus::kOk) {
        load_error(*path, layout, status);
        return;
    }
    // The converted document differs from its .dt3 file.
    doc_.modified = true;
}

void FileCommands::insert_file() {
    const auto path = ui_.choose_file(file_dialog_options(FileDialogKind::kInsert));
    if (!path) return;
    // The file is read once, straight into tables of its own.
    DocumentTables staged(kForOverwrite);
    if (const FileStatus status = read_dt3(*path, staged); status != FileStatus::kOk) {
        load_error(*path, FileLayout::kDt3, status);
        return;
    }
    const InsertionResult r = insert_document(doc_, staged);
    if (!r.inserted) ui_.tell(insertion_refused_text(r.totals), kInsertRefusedCaption);
}

}  // namespace kestrel
