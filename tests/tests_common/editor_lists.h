// What each editor is called and what its type list offers, for the editor
// model tests and the tests of the dialogs that show them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/help_topic.h"
#include "runtime/tag_editor_model.h"

namespace kestrel {

struct EditorList {
    std::optional<TagEditor> editor;  // none: the picture editor
    const char* title;
    HelpTopic help;
    std::vector<std::string> types;
};

inline const std::vector<EditorList>& editor_lists() {
    static const std::vector<EditorList> lists = {
        {TagEditor::kBitIo,
         "Ｂｉｔ 入出力 設定画面 ",
         kHelpBitIo,
         {"未定義", "BUTTON", "LAMP緑", "LAMP赤", "PBL-緑", "PBL-赤", "定義済"}},
        {TagEditor::kNumericIo,
         "数値入出力 設定画面 ",
         kHelpNumericIo,
         {"未定義 ", "B5数入 ", "H4数入 ", "B10数入", "H8数入 ", "B5数出 ", "H4数出 ", "B10数出",
          "H8数出 ", "定義済 "}},
        {TagEditor::kCharIo,
         "文字入出力 設定画面 ",
         kHelpCharIo,
         {"未定義 ", "文字入 ", "文字出 ", "定義済 "}},
        {TagEditor::kNumericSet,
         "数値設定ボタン 設定画面 ",
         kHelpNumericSet,
         {"未定義", "数設定", "定義済"}},
        {std::nullopt, "絵画設定 ", kHelpPicture, {"未定義 ", "文字   ", "ライン ", "ＢＯＸ "}},
    };
    return lists;
}

// The switch and lamp actions of the Bit I/O editor.
inline const std::vector<std::string> kBitInActions{"未 ", "ON ", "OFF", "SET", "RST", "済 "};
inline const std::vector<std::string> kBitOutActions{"未 ", "ON ", "OFF", "済 "};

}  // namespace kestrel
