// The file commands of the "ファイル(&F)" menu and the insertion: New, Open,
// Save, Save as, the old 30 and old 50 imports, the insertion of a .dt3 file,
// and the save question that guards every command that would discard edits.
#pragma once

#include <string>

#include "screen/screen_file.h"
#include "screen/screen_model.h"
#include "shell/shell.h"

namespace kestrel {

inline constexpr const char* kSaveQuestionText = "保存しますか?";
inline constexpr const char* kSaveQuestionCaption = "修正されています";
// Asked by Save as before it replaces an existing file.
inline constexpr const char* kReplaceQuestionCaption = "名前を付けて保存の確認";
// Asked by New when the name chosen for the new screen is an existing file.
inline constexpr const char* kNewReplaceQuestionCaption = "新規作成の確認";
std::string replace_question_text(const std::string& path);

class FileCommands : public ShellFiles {
  public:
    FileCommands(ScreenDocument& doc, ShellUi& ui) : doc_(doc), ui_(ui) {}

    // New, Open, Save, Save as, the two imports and the insertion; other
    // commands do nothing.
    void run(CommandId id) override;
    // Before discarding unsaved work: false = the user abandoned the command.
    bool save_question() override;
    // Opens a .dt3 file named at start, as Open does after its dialog.
    bool open_file(const std::string& path) override;

    void new_file();
    void open();
    // Both true when the document was written.
    bool save();
    bool save_as();
    void import_legacy(FileLayout layout);
    void insert_file();

  private:
    bool write_to(const std::string& path);
    void file_error();
    // A failed load: for a file of the wrong size, its name, layout and both sizes too.
    void load_error(const std::string& path, FileLayout layout, FileStatus status);

    ScreenDocument& doc_;
    ShellUi& ui_;
};

}  // namespace kestrel
