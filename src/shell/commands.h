// The command table: every menu command with its text, the modes it is
// enabled in and what it does. The menu is built from it, the shell dispatches
// from it and computes the menu's enabling from it.
#pragma once

#include <array>
#include <span>

#include "plc/plc_state.h"
#include "shell/dialogs.h"

namespace kestrel {

class Shell;

// Command ids of the menu (the window names each menu action "cmd" + id).
enum CommandId : int {
    kSeparator = 0,
    kCmdNew = 11,
    kCmdOpen = 12,
    kCmdSave = 13,
    kCmdSaveAs = 14,
    kCmdImportOld30 = 15,
    kCmdImportOld50 = 16,
    kCmdExit = 17,
    kCmdPrint = 18,
    kCmdNextPage = 21,
    kCmdPrevPage = 22,
    kCmdPageJump = 23,
    kCmdRedisplay = 24,
    kCmdShowTagNumbers = 25,
    kCmdShowPictureNumbers = 26,
    kCmdTagList = 27,
    kCmdBitIo = 31,
    kCmdNumericIo = 32,
    kCmdCharIo = 33,
    kCmdNumericSet = 34,
    kCmdPicture = 35,
    kCmdPageCopy = 36,
    kCmdPagePaste = 37,
    kCmdPageDelete = 38,
    kCmdInsertFile = 39,
    kCmdOnline = 41,
    kCmdOffline = 42,
    kCmdDrawingMode = 43,
    kCmdMonitor = 44,
    kCmdCommLog = 45,
    kCmdTrend = 46,
    kCmdFtp = 51,
    kCmdPlcConnection = 61,
    kCmdEnvironment = 62,
    kCmdWinHelp = 71,
    kCmdPdfHelp = 72,
    kCmdAbout = 73,
    kCmdMakerPage = 74,
    // Designing on the page (drawing mode).
    kCmdUndo = 81,
    kCmdRedo = 82,
    kCmdEditItem = 83,
    kCmdDeleteItems = 84,
    kCmdSelectAll = 85,
    kCmdAlignMenu = 90,  // the submenu "整列"
    kCmdAlignLeft = 91,
    kCmdAlignRight = 92,
    kCmdAlignTop = 93,
    kCmdAlignBottom = 94,
    kCmdAlignCentresH = 95,
    kCmdAlignCentresV = 96,
    kCmdSameWidth = 97,
    kCmdSameHeight = 98,
    kCmdDistributeH = 99,
    kCmdDistributeV = 100,
    // The clipboard of the page (drawing mode).
    kCmdCopyItems = 101,
    kCmdCutItems = 102,
    kCmdPasteItems = 103,
    kCmdOffsetPaste = 104,
    kCmdPageOffsetPaste = 105,
};

// The modes a command is enabled in.
struct Modes {
    bool drawing = false;
    bool offline = false;
    bool online = false;
    constexpr bool has(Mode mode) const {
        return mode == Mode::kDrawing ? drawing : mode == Mode::kOffline ? offline : online;
    }
};
inline constexpr Modes kAnyMode{true, true, true};
inline constexpr Modes kDrawingMode{true, false, false};
inline constexpr Modes kRunModes{false, true, true};
inline constexpr Modes kNotOffline{true, false, true};
inline constexpr Modes kNotOnline{true, true, false};

// What a command does: a handler of the shell, a dialog, or the help.
struct Action {
    enum class Kind { kNone, kHandler, kDialog, kHelp };
    Kind kind = Kind::kNone;
    void (Shell::*handler)(CommandId) = nullptr;
    // A dialog: the shell's handler that asks for it and applies its answer,
    // or, for a dialog that takes and returns nothing, the request itself.
    DialogId dialog = DialogId::kAbout;
    void (Shell::*opener)(DialogId) = nullptr;
    HelpTopic topic = kHelpContents;
    void (Dialogs::*show)() = nullptr;
};
constexpr Action handler_action(void (Shell::*handler)(CommandId)) {
    return {Action::Kind::kHandler, handler};
}
constexpr Action dialog_action(DialogId dialog, void (Shell::*opener)(DialogId)) {
    return {Action::Kind::kDialog, nullptr, dialog, opener};
}
constexpr Action show_action(DialogId dialog, void (Dialogs::*show)()) {
    return {Action::Kind::kDialog, nullptr, dialog, nullptr, kHelpContents, show};
}
constexpr Action help_action(HelpTopic topic) {
    return {Action::Kind::kHelp, nullptr, DialogId::kAbout, nullptr, topic};
}

struct MenuPopup;

struct Command {
    CommandId id;      // kSeparator: a line between items
    const char* text;  // the menu text; nullptr for a separator
    Modes enabled_in;
    Action action;
    // Refused outside drawing mode with "作画Modeにして下さい", whatever the enabling.
    bool drawing_only = false;
    // Enabled only when there is something to save (a named or a modified document).
    bool needs_document = false;
    // Its keys as the window's key sequences take them ("Ctrl+Y; Ctrl+Shift+Z"), or none.
    const char* keys = nullptr;
    // Enabled only when this says so as well (something to undo, a selection).
    bool (Shell::*available)(CommandId) const = nullptr;
    // A submenu: its items in place of an action.
    const MenuPopup* submenu = nullptr;
};

struct MenuPopup {
    const char* title;
    std::span<const Command> items;
};

// The menu bar, popup by popup, in menu order.
std::span<const MenuPopup> command_menu();
// The menu a right click on the page opens in drawing mode.
std::span<const Command> context_menu();
// The row of a command; nullptr for an id that is no command.
const Command* find_command(int id);
// The row of the command that opens a dialog; nullptr for a dialog no command opens.
const Command* find_dialog_command(DialogId dialog);

}  // namespace kestrel
