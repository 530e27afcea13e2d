// The dialogs as the shell asks for them: typed requests that take and return
// plain data. The application implements them with Qt; tests record them.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/item_clipboard.h"
#include "screen/tag_types.h"
#include "shell/help_documents.h"
#include "shell/settings.h"

namespace kestrel {

// Every dialog of the program by name.
enum class DialogId {
    kAbout,
    kBitIoEditor,
    kNumericIoEditor,
    kCharIoEditor,
    kNumericSetEditor,
    kPictureEditor,
    kMonitor,
    kPlcConnection,
    kEnvironment,
    kPageJump,
    kFtp,
    kCommLog,
    kOffsetPaste,
    kTagList,
    kTrend,
    kPrint,
};

// The number each dialog is known by (for example in the names of its help
// sections and as its objectName "dlg205"); a window missing here has none.
struct DialogNumber {
    DialogId dialog;
    int number;
};
inline constexpr DialogNumber kDialogNumbers[] = {
    {DialogId::kAbout, 201},
    {DialogId::kBitIoEditor, 202},
    {DialogId::kNumericIoEditor, 203},
    {DialogId::kCharIoEditor, 204},
    {DialogId::kPlcConnection, 205},
    {DialogId::kMonitor, 207},
    {DialogId::kEnvironment, 208},
    {DialogId::kPageJump, 209},
    {DialogId::kPictureEditor, 210},
    {DialogId::kFtp, 211},
    {DialogId::kNumericSetEditor, 212},
};
// 0 for a window that has none.
constexpr int dialog_number(DialogId id) {
    for (const DialogNumber& d : kDialogNumbers) {
        if (d.dialog == id) return d.number;
    }
    return 0;
}

// The dialog of a tag editor; the Bit I/O editor for a type with none.
constexpr DialogId tag_editor_dialog(TagEditor editor) {
    switch (editor) {
        case TagEditor::kNumericIo:
            return DialogId::kNumericIoEditor;
        case TagEditor::kCharIo:
            return DialogId::kCharIoEditor;
        case TagEditor::kNumericSet:
            return DialogId::kNumericSetEditor;
        case TagEditor::kBitIo:
        case TagEditor::kNone:
            break;
    }
    return DialogId::kBitIoEditor;
}

// What the shell asks of the dialogs. Every request is pure: a dialog command
// whose request has no launcher does not build.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // A tag editor (kBitIoEditor, kNumericIoEditor, kCharIoEditor or
    // kNumericSetEditor) on the document's tag work copy, modal. The shell has
    // set the editing state's request before and repaints after.
    virtual void edit_tag(DialogId editor) = 0;
    // The picture editor on the document's picture work copy, modal.
    virtual void edit_picture() = 0;
    // The page jump, modal: the page chosen, or nothing when the page stays.
    virtual std::optional<int> page_jump(int current_page) = 0;
    // The PLC connection settings, modal: the changed settings, or nothing.
    virtual std::optional<Settings> plc_connection(const Settings& current) = 0;
    // The environment settings, modal: the changed settings, or nothing.
    virtual std::optional<Settings> environment(const Settings& current) = 0;
    // The device monitor is modeless: shown (or raised) on request, closed
    // when the program ends.
    virtual void show_monitor() = 0;
    virtual void close_monitor() = 0;
    // The communication log window, modeless like the monitor.
    virtual void show_comm_log() = 0;
    // The same, at the row of the exchange with this log number.
    virtual void show_comm_log_at(uint64_t exchange) = 0;
    // The offset paste, modal: the offsets for the clip's devices (every one
    // inside its range), or nothing when cancelled.
    virtual std::optional<DeviceOffset> offset_paste(const ItemClip& clip) = 0;
    // The tag list window, modeless like the monitor; it follows the document.
    virtual void show_tag_list() = 0;
    // The trend window, modeless like the monitor; its traces are kept in the
    // settings file the current settings name.
    virtual void show_trend(const Settings& current) = 0;
    virtual void ftp() = 0;
    virtual void about() = 0;
    // The print preview of the document's pages, modal; it prints from there.
    virtual void print() = 0;
    virtual void help(HelpTopic topic) = 0;
};

}  // namespace kestrel
