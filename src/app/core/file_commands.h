// The file commands of the "ファイル(&F)" menu and the insertion: New, Open,
// Save, Save as, the old 30 and old 50 imports, the insertion of a .dt3 file,
// and the save question that guards every command that would discard edits.
#pragma once

#include <string>

#include "app/core/shell.h"
#include "screen/screen_file.h"
#include "screen/screen_model.h"

namespace kestrel {

inline constexpr const char* kSaveQuestionText = "保存しますか?";
inline constexpr const char* kSaveQuestionCaption = "修正されています";
inline constexpr const char* kFileErrorText = "ﾌｧｲﾙが開けません";
inline constexpr const char* kFileErrorCaption = "ﾌｧｲﾙｴﾗｰ";
inline constexpr const char* kInsertRefusedCaption = "ファイル読込でサイズ確認";

// "合計ページが%d,%d,%d,で、これ以上挿入出来ません" with the three totals.
std::string insertion_refused_text(const InsertionTotals& totals);

class FileCommands {
  public:
    FileCommands(ScreenDocument& doc, ShellUi& ui) : doc_(doc), ui_(ui) {}

    // Commands 11..16 and 39; other ids do nothing.
    void run(int command_id);
    // Before discarding unsaved work: false = the user abandoned the command.
    bool save_question();
    // Opens a .dt3 file named at start, as Open does after its dialog.
    bool open_file(const std::string& path);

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

    ScreenDocument& doc_;
    ShellUi& ui_;
};

}  // namespace kestrel
