/*
 * Defines the menu as constexpr tables of Command rows, one array per popup. Rows used in both the
 * draw menu and the context menu (undo, redo, clipboard, align) are defined once and copied into
 * both. Handlers receive the command id, so one handler serves several rows: file_command handles
 * new, open and both imports, copy_items handles copy and cut, and paste_items handles both
 * pastes. Lookup walks the popups in menu-bar order, descends into submenus, and falls back to the
 * context menu.
 */
#include "shell/commands.h"

#include <algorithm>

#include "shell/shell.h"

namespace kestrel {

namespace {

// Id 0 with no text, enabled in any mode and with no action; find_command refuses id 0, so a
// separator is never returned as a command.
constexpr Command separator() {
    return {kSeparator, nullptr, kAnyMode, {}};
}

// The save rows set needs_document, so they stay disabled until there is a named or modified
// document.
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
    {kCmdPrint, "印刷(&P)...", kAnyMode, show_action(DialogId::kPrint, &Dialogs::print), false,
     false, "Ctrl+P"},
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
    separator(),
    {kCmdTagList, "タグ一覧(&T)", kDrawingMode,
     show_action(DialogId::kTagList, &Dialogs::show_tag_list)},
};

// Positional fields, in Command's order: id, text, modes, action, drawing_only, needs_document,
// keys, availability check.
constexpr Command kUndo{kCmdUndo, "元に戻す(&U)", kDrawingMode, handler_action(&Shell::undo),
                        false,    false,          "Ctrl+Z",     &Shell::can_undo};
constexpr Command kRedo{
    kCmdRedo, "やり直し(&R)", kDrawingMode,           handler_action(&Shell::redo),
    false,    false,          "Ctrl+Y; Ctrl+Shift+Z", &Shell::can_redo};
constexpr Command kEditItem{
    kCmdEditItem, "編集(&E)", kDrawingMode, handler_action(&Shell::edit_item),
    false,        false,      "Return",     &Shell::has_one_selected};
constexpr Command kDeleteItems{
    kCmdDeleteItems, "削除(&D)", kDrawingMode, handler_action(&Shell::delete_items),
    false,           false,      "Delete",     &Shell::has_selection};

constexpr Command kCopyItems{
    kCmdCopyItems, "コピー(&C)", kDrawingMode, handler_action(&Shell::copy_items),
    false,         false,        "Ctrl+C",     &Shell::has_selection};
// Shares copy_items with copy; the handler tells cut apart by receiving kCmdCutItems.
constexpr Command kCutItems{
    kCmdCutItems, "切り取り(&T)", kDrawingMode, handler_action(&Shell::copy_items),
    false,        false,          "Ctrl+X",     &Shell::has_selection};
constexpr Command kPasteItems{
    kCmdPasteItems, "貼り付け(&P)", kDrawingMode, handler_action(&Shell::paste_items),
    false,          false,          "Ctrl+V"};
constexpr Command kOffsetPaste{kCmdOffsetPaste, "デバイスオフセット貼付(&V)...",
                               kDrawingMode,    handler_action(&Shell::paste_items),
                               false,           false,
                               "Ctrl+Shift+V"};

// Every alignment row uses the same handler and the same can_align check, and none has keys.
constexpr Command align_row(CommandId id, const char* text) {
    return {id,    text,  kDrawingMode, handler_action(&Shell::align_items),
            false, false, nullptr,      &Shell::can_align};
}

constexpr Command kAlignItems[] = {
    align_row(kCmdAlignLeft, "左揃え(&L)"),
    align_row(kCmdAlignRight, "右揃え(&R)"),
    align_row(kCmdAlignTop, "上揃え(&T)"),
    align_row(kCmdAlignBottom, "下揃え(&B)"),
    align_row(kCmdAlignCentresH, "左右中央揃え(&C)"),
    align_row(kCmdAlignCentresV, "上下中央揃え(&M)"),
    separator(),
    align_row(kCmdSameWidth, "幅を揃える(&W)"),
    align_row(kCmdSameHeight, "高さを揃える(&H)"),
    separator(),
    align_row(kCmdDistributeH, "左右に等間隔(&Z)"),
    align_row(kCmdDistributeV, "上下に等間隔(&V)"),
};
constexpr MenuPopup kAlignMenu{"整列(&A)", kAlignItems};
// A submenu row: its action is empty (kNone), can_align_any enables it, and find_in searches its
// items as well.
constexpr Command kAlign{kCmdAlignMenu, "整列(&A)", kDrawingMode,          {},         false,
                         false,         nullptr,    &Shell::can_align_any, &kAlignMenu};

// The four tag editor rows and the picture row set drawing_only, so they are refused outside
// drawing mode even where their modes would enable them.
constexpr Command kDrawMenu[] = {
    kUndo,
    kRedo,
    separator(),
    kCutItems,
    kCopyItems,
    kPasteItems,
    kOffsetPaste,
    separator(),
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
    {kCmdPageOffsetPaste, "デバイスオフセット付きページ貼付...", kDrawingMode,
     dialog_action(DialogId::kOffsetPaste, &Shell::page_offset_paste)},
    {kCmdPageDelete, "ページ削除(&E)", kAnyMode, handler_action(&Shell::page_delete)},
    {kCmdInsertFile, "ファイルの挿入(&R)", kAnyMode, handler_action(&Shell::insert_file)},
    separator(),
    {kCmdSelectAll, "すべて選択(&L)", kDrawingMode, handler_action(&Shell::select_all), false,
     false, "Ctrl+A"},
    kDeleteItems,
    kAlign,
};

// Edit, the first row here, appears in no popup, so find_command reaches it only through its
// fallback to this table; the other rows are found first in kDrawMenu.
constexpr Command kContextMenu[] = {
    kEditItem,    kDeleteItems, separator(), kCutItems, kCopyItems,  kPasteItems,
    kOffsetPaste, separator(),  kUndo,       kRedo,     separator(), kAlign,
};

// ON-LINE is enabled except when already online, and OFF-LINE except when already offline.
constexpr Command kRunMenu[] = {
    {kCmdOnline, "ON-LINE(&O)", kNotOnline, handler_action(&Shell::go_online)},
    {kCmdOffline, "OFF-LINE(&F)", kNotOffline, handler_action(&Shell::go_offline)},
    {kCmdDrawingMode, "作画Mode(&W)", kRunModes, handler_action(&Shell::go_drawing)},
    separator(),
    {kCmdMonitor, "モニタ(&I)", kRunModes, dialog_action(DialogId::kMonitor, &Shell::show_monitor)},
    {kCmdTrend, "トレンド(&T)", kRunModes, dialog_action(DialogId::kTrend, &Shell::show_trend)},
    {kCmdCommLog, "通信ログ(&L)", kRunModes,
     show_action(DialogId::kCommLog, &Dialogs::show_comm_log)},
};

constexpr Command kFtpMenu[] = {
    {kCmdFtp, "FTP転送(&F)", kAnyMode, show_action(DialogId::kFtp, &Dialogs::ftp)},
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
    {kCmdAbout, "このソフトについて(&S)", kAnyMode, show_action(DialogId::kAbout, &Dialogs::about)},
    {kCmdMakerPage, "Ortolan(&H)", kAnyMode, help_action(kHelpProjectPage)},
};

// The menu bar order; find_command and find_dialog_command search the popups in this order.
constexpr MenuPopup kMenu[] = {
    {"ファイル(&F)", kFileMenu}, {"表示(&S)", kViewMenu}, {"作画(&S)", kDrawMenu},
    {"実行(&G)", kRunMenu},      {"FTP(&P)", kFtpMenu},   {"設定(&P)", kSettingsMenu},
    {"ﾍﾙﾌﾟ(&H)", kHelpMenu},
};

}  // namespace

std::span<const MenuPopup> command_menu() {
    return kMenu;
}

std::span<const Command> context_menu() {
    return kContextMenu;
}

namespace {

// Depth-first search returning the first match. A submenu row is compared by its own id (such as
// kCmdAlignMenu, 90) before its items are searched.
const Command* find_in(std::span<const Command> items, int id) {
    for (const Command& c : items) {
        if (c.id == id) return &c;
        if (c.submenu != nullptr) {
            if (const Command* inner = find_in(c.submenu->items, id)) return inner;
        }
    }
    return nullptr;
}

}  // namespace

const Command* find_command(int id) {
    if (id == kSeparator) return nullptr;
    for (const MenuPopup& popup : kMenu) {
        if (const Command* c = find_in(popup.items, id)) return c;
    }
    // Only in the context menu.
    return find_in(kContextMenu, id);
}

// Searches only the top-level items of each popup, skipping submenus and the context menu. Rows
// built by show_action and by dialog_action both have kind kDialog, so either can match; kPrint,
// for example, finds the print row.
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
