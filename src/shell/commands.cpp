#include "shell/commands.h"

#include <algorithm>

#include "shell/shell.h"

namespace kestrel {

namespace {

constexpr Command separator() {
    return {kSeparator, nullptr, kAnyMode, {}};
}

constexpr Command kFileMenu[] = {
    {kCmdNew, "新規作成(&N)", kDrawingMode, handler_action(&Shell::file_command)},
    {kCmdOpen, "開く(&O)", kDrawingMode, handler_action(&Shell::file_command)},
    {kCmdSave, "上書き保存(&S)", kAnyMode, handler_action(&Shell::save_command), false, true},
    {kCmdSaveAs, "名前を付けて保存(&A)", kAnyMode, handler_action(&Shell::save_command), false,
     true},
    separator(),
    {kCmdImportOld30, "旧30ファイル読込(&D)", kAnyMode, handler_action(&Shell::file_command)},
    {kCmdImportOld50, "旧50ファイル読込(&D)", kAnyMode, handler_action(&Shell::file_command)},
    separator(),
    {kCmdExit, "終了(&X)", kAnyMode, handler_action(&Shell::exit)},
};

constexpr Command kViewMenu[] = {
    {kCmdPrevPage, "前ページ(PgUp)", kDrawingMode, handler_action(&Shell::prev_page)},
    {kCmdNextPage, "次ページ(PgDn)", kDrawingMode, handler_action(&Shell::next_page)},
    {kCmdPageJump, "ページジャンプ(&J)", kDrawingMode,
     dialog_action(DialogId::kPageJump, &Shell::page_jump)},
    separator(),
    {kCmdRedisplay, "再表示(F5)", kAnyMode, handler_action(&Shell::redisplay)},
    separator(),
    {kCmdShowTagNumbers, "Item番号表示(F6)", kDrawingMode, handler_action(&Shell::show_numbers)},
    {kCmdShowPictureNumbers, "絵画番号表示(F7)", kDrawingMode,
     handler_action(&Shell::show_numbers)},
};

constexpr Command kDrawMenu[] = {
    {kCmdBitIo, "Bit入出力(&I)", kDrawingMode,
     dialog_action(DialogId::kBitIoEditor, &Shell::edit_tag), true},
    {kCmdNumericIo, "数値入出力(&O)", kDrawingMode,
     dialog_action(DialogId::kNumericIoEditor, &Shell::edit_tag), true},
    {kCmdCharIo, "文字入出力(&G)", kDrawingMode,
     dialog_action(DialogId::kCharIoEditor, &Shell::edit_tag), true},
    // Left enabled in every mode; the command itself refuses outside drawing mode.
    {kCmdNumericSet, "数値設定(&D)", kAnyMode,
     dialog_action(DialogId::kNumericSetEditor, &Shell::edit_tag), true},
    separator(),
    {kCmdPicture, "絵画(D)", kDrawingMode,
     dialog_action(DialogId::kPictureEditor, &Shell::edit_picture), true},
    separator(),
    {kCmdPageCopy, "ページ複写(F1)", kAnyMode, handler_action(&Shell::page_copy)},
    {kCmdPagePaste, "ページ貼付(F2)", kAnyMode, handler_action(&Shell::page_paste)},
    {kCmdPageDelete, "ページ削除(&E)", kAnyMode, handler_action(&Shell::page_delete)},
    {kCmdInsertFile, "ファイルの挿入(&R)", kAnyMode, handler_action(&Shell::insert_file)},
};

constexpr Command kRunMenu[] = {
    {kCmdOnline, "ON-LINE(&O)", kNotOnline, handler_action(&Shell::go_online)},
    {kCmdOffline, "OFF-LINE(&F)", kNotOffline, handler_action(&Shell::go_offline)},
    {kCmdDrawingMode, "作画Mode(&W)", kRunModes, handler_action(&Shell::go_drawing)},
    separator(),
    {kCmdMonitor, "モニタ(&I)", kRunModes, dialog_action(DialogId::kMonitor, &Shell::show_monitor)},
    {kCmdCommLog, "通信ログ(&L)", kRunModes,
     dialog_action(DialogId::kCommLog, &Shell::show_comm_log)},
};

constexpr Command kFtpMenu[] = {
    {kCmdFtp, "FTP転送(&F)", kAnyMode, dialog_action(DialogId::kFtp, &Shell::ftp)},
};

constexpr Command kSettingsMenu[] = {
    {kCmdPlcConnection, "PLC接続設定(&P)", kDrawingMode,
     dialog_action(DialogId::kPlcConnection, &Shell::plc_connection)},
    separator(),
    {kCmdEnvironment, "環境設定(&I)", kDrawingMode,
     dialog_action(DialogId::kEnvironment, &Shell::environment)},
};

constexpr Command kHelpMenu[] = {
    {kCmdWinHelp, "Winﾍﾙﾌﾟ(&W)", kAnyMode, help_action(kHelpContents)},
    {kCmdPdfHelp, "PDFﾍﾙﾌﾟ(&P)", kAnyMode, help_action(kHelpPdfManual)},
    separator(),
    {kCmdAbout, "このソフトについて(&S)", kAnyMode, dialog_action(DialogId::kAbout, &Shell::about)},
    {kCmdMakerPage, "Ortolan(&H)", kAnyMode, help_action(kHelpProjectPage)},
};

constexpr MenuPopup kMenu[] = {
    {"ファイル(&F)", kFileMenu}, {"表示(&S)", kViewMenu}, {"作画(&S)", kDrawMenu},
    {"実行(&G)", kRunMenu},      {"FTP(&P)", kFtpMenu},   {"設定(&P)", kSettingsMenu},
    {"ﾍﾙﾌﾟ(&H)", kHelpMenu},
};

}  // namespace

std::span<const MenuPopup> command_menu() {
    return kMenu;
}

const Command* find_command(int id) {
    if (id == kSeparator) return nullptr;
    for (const MenuPopup& popup : kMenu) {
        const auto it = std::find_if(popup.items.begin(), popup.items.end(),
                                     [id](const Command& c) { return c.id == id; });
        if (it != popup.items.end()) return &*it;
    }
    return nullptr;
}

const Command* find_dialog_command(DialogId dialog) {
    for (const MenuPopup& popup : kMenu) {
        const auto it =
            std::find_if(popup.items.begin(), popup.items.end(), [dialog](const Command& c) {
                return c.action.kind == Action::Kind::kDialog && c.action.dialog == dialog;
            });
        if (it != popup.items.end()) return &*it;
    }
    return nullptr;
}

}  // namespace kestrel
