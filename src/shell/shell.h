// The application shell without Qt: the mode, the menu commands and their
// enabling, the keys, the timer tick, the status-bar texts and close/destroy.
// The window implements ShellUi; the PLC session, the run screen and the file
// commands plug in through ShellSession, ShellScreen and ShellFiles; the
// dialogs through Dialogs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel_version.h"
#include "plc/plc_link.h"
#include "runtime/design.h"
#include "runtime/mouse_edit.h"
#include "runtime/undo_history.h"
#include "screen/screen_model.h"
#include "shell/commands.h"
#include "shell/dialogs.h"
#include "shell/file_dialog.h"
#include "shell/settings.h"

namespace kestrel {

// Follows the file name in the status bar while the document has unsaved changes.
inline constexpr const char* kModifiedMark = " *";

class Canvas;

inline constexpr const char* kWindowTitle = "Kestrel Ver" KESTREL_VERSION;
inline constexpr int kWindowWidth = 896;
inline constexpr int kWindowHeight = 660;
inline constexpr const char* kCaption = "Kestrel";
inline constexpr std::array<int, 3> kStatusPartRightEdges{100, 160, 780};
// The four parts of the status bar, left to right.
enum StatusPart : int { kStatusMode = 0, kStatusPage = 1, kStatusFileName = 2, kStatusMaker = 3 };

enum class Key { kShift, kPageUp, kPageDown, kF1, kF2, kF5, kF6, kF7, kEscape, kOther };
// The keys that work on the selection in drawing mode.
enum class DesignKey { kLeft, kRight, kUp, kDown, kEscape };

enum class MessageIcon { kNone, kInformation, kWarning, kError, kQuestion };
enum class Answer { kYes, kNo, kCancel };

// What the shell asks of the window. Texts are UTF-8.
class ShellUi {
  public:
    virtual ~ShellUi() = default;
    virtual void tell(std::string_view text, std::string_view caption = kCaption,
                      MessageIcon icon = MessageIcon::kNone, bool owned = true) = 0;
    virtual bool ask_yes_no(std::string_view text, std::string_view caption = kCaption) = 0;
    // A question whose safe answer is No (replacing a file): Enter answers No.
    virtual bool confirm(std::string_view text, std::string_view caption) {
        return ask_yes_no(text, caption);
    }
    // Owned by the window, with the buttons Yes / No / Cancel.
    virtual Answer ask_yes_no_cancel(std::string_view /*text*/, std::string_view /*caption*/,
                                     MessageIcon /*icon*/) {
        return Answer::kCancel;
    }
    // A file dialog: the chosen path (UTF-8), or nothing when cancelled.
    virtual std::optional<std::string> choose_file(const FileDialogOptions& /*options*/) {
        return std::nullopt;
    }
    virtual void set_status_text(int part, const std::string& text) = 0;
    // A short note in the status bar's file-name part for a few seconds (why
    // a click wrote nothing), instead of a message box; what the part shows
    // otherwise comes back after it.
    virtual void show_note(std::string_view /*text*/) {}
    // Invalidate the whole page and paint it now.
    virtual void repaint() = 0;
    // "終了(&X)": close the window as its close button would.
    virtual void close_window() = 0;
    // Drawing outside a full repaint (refresh redraws, keypad entry lines) goes
    // onto this canvas; show_drawn() puts what was drawn on the screen.
    virtual Canvas& page_canvas() = 0;
    virtual void show_drawn() = 0;
    // A mouse job of the editors: `waiting` for its press (a cross pointer),
    // `active` until it ends (the page follows every movement of the mouse).
    virtual void show_mouse_job(bool /*waiting*/, bool /*active*/) {}
    // What the commands can do or what their texts say has changed (an undo
    // step, a selection): the window updates its menus and shortcuts.
    virtual void commands_changed() {}
    // The clipboard: copied items in the program's own format, beside them
    // their text for other programs; what another copy (or another Kestrel) put
    // there in that format, or nothing.
    virtual void put_clipboard(const std::string& /*items*/, const std::string& /*text*/) {}
    virtual std::optional<std::string> clipboard_items() { return std::nullopt; }
};

struct ConnectOutcome {
    bool connected = false;
    std::string cause;  // empty when connected
};

// The PLC side as the shell drives it (PlcSession is the real one): the
// program's one mode, the worker and the transports.
class ShellSession {
  public:
    virtual ~ShellSession() = default;
    virtual Mode mode() const = 0;
    // The mode changed: the worker follows it and takes the current settings.
    virtual void set_mode(Mode mode) = 0;
    // Opens the TCP connection and starts the worker on it; on failure, what
    // failed in words (the shell shows it in its own message).
    virtual ConnectOutcome tcp_connect() { return {}; }
    virtual void tcp_disconnect() {}
    virtual int open_serial() { return -1; }
    virtual void close_serial() {}
    virtual bool start_worker() { return true; }
    virtual void stop_worker() {}
    virtual int32_t disconnect_request() const { return 0; }
    virtual void clear_disconnect_request() {}
    // The log number of the exchange that set the error number; 0 for none.
    virtual uint64_t error_exchange() const { return 0; }
};

// The page as the shell drives it (RunScreen is the real one): the refresh
// cycle, painting and the operator's mouse.
class ShellScreen {
  public:
    virtual ~ShellScreen() = default;
    virtual void prepare_page() {}
    virtual void build_display_table() {}
    virtual void refresh_tick() {}
    virtual void reset_char_display() {}
    virtual void clear_error_shown() {}
    // The values shown may be out of date: the link failed and no exchange has
    // succeeded since.
    virtual bool link_failed() const { return false; }
    virtual void paint_page(Canvas&, int /*number_display*/) {}
    virtual void mouse_down(int /*x*/, int /*y*/) {}
    virtual void mouse_move(int /*x*/, int /*y*/) {}
    virtual void mouse_up(int /*x*/, int /*y*/) {}
    // A key typed on the keyboard (runtime/keypad.h codes); false when nothing took it.
    virtual bool type_key(int /*typed*/) { return false; }
    virtual void drawing_timer_tick() {}
    // The preview of a mouse job, drawn over the painted page.
    virtual void draw_mouse_preview(Canvas&, const MouseEditing&) {}
};

// The file commands as the shell runs them (FileCommands is the real one);
// each returns after its own questions and messages.
class ShellFiles {
  public:
    virtual ~ShellFiles() = default;
    // New, Open, Save, Save as, the two imports and the insertion.
    virtual void run(CommandId /*id*/) {}
    // Opens a .dt3 file named on the command line, as Open does after its dialog.
    virtual bool open_file(const std::string& /*path*/) { return false; }
    // The save question before discarding unsaved work: false = abandon.
    virtual bool save_question() { return true; }
};

class Shell {
  public:
    Shell(ScreenDocument& doc, Settings& settings, ShellUi& ui, ShellSession& session,
          ShellScreen& screen, ShellFiles& files, Dialogs& dialogs);

    Mode mode() const { return session_.mode(); }
    // The link ON-LINE goes over; kNone while no connection is open.
    LinkKind connection() const { return connection_; }
    int number_display() const { return number_display_; }
    bool shift() const { return shift_; }

    // Runs a command of the command table; other ids do nothing.
    void command(int id);
    bool is_enabled(int id) const;
    // Opens a dialog as its command does, without the command's mode check.
    void open_dialog(DialogId dialog);
    void key_down(Key key);
    void key_up(Key key);
    // Any other key: outside drawing mode it types into the keypad clicked last.
    bool key_typed(int typed) { return screen_.type_key(typed); }
    void timer_tick();
    void paint(Canvas& canvas);
    void refresh_status();
    // A double-click on the error text of the status bar: the communication
    // log opens at the exchange that failed.
    void error_text_clicked();
    // A data file named at start (a double-click in a file manager): opened
    // like Open after its dialog, then shown.
    void open_file(const std::string& path);
    // The window's close request: false when the user abandoned it.
    bool close_requested();
    // The window is being destroyed: close the connection, save the settings.
    void destroy();

    // The mouse goes to a job that an editor handed over, else in drawing mode
    // to the design of the page, else to the running page.
    void mouse_down(int x, int y, PointerMods mods = {});
    void mouse_move(int x, int y, PointerMods mods = {});
    void mouse_up(int x, int y, PointerMods mods = {});
    // Drawing mode: a double-click opens the editor of the item under the pointer.
    void mouse_double_click(int x, int y);
    // Drawing mode: a right click selects the item under it unless it is
    // selected already; true when the context menu should open.
    bool context_click(int x, int y);
    // Drawing mode: the arrows move the selection one grid step (with Shift one
    // pixel), Escape ends a drag or clears the selection; false when not taken.
    bool design_key(DesignKey key);
    const MouseEditing& mouse_editing() const { return mouse_; }
    const DesignModel& design() const { return design_; }
    const UndoHistory& history() const { return history_; }
    // The page widget's size: what nothing may be moved out of.
    void set_page_area(int width, int height) { design_.set_page_area(width, height); }
    // An editor stored something: one step of the undo history.
    void document_changed(std::string_view label);
    // The text a command shows now ("元に戻す(&U) 移動 (3 個)").
    std::string command_text(int id) const;

    // The handlers of the command table.
    void file_command(CommandId id);
    void save_command(CommandId id);
    void insert_file(CommandId id);
    void exit(CommandId id);
    void next_page(CommandId id);
    void prev_page(CommandId id);
    void redisplay(CommandId id);
    void show_numbers(CommandId id);
    void undo(CommandId id);
    void redo(CommandId id);
    void edit_item(CommandId id);
    void delete_items(CommandId id);
    void select_all(CommandId id);
    void align_items(CommandId id);
    void copy_items(CommandId id);
    void paste_items(CommandId id);
    void page_offset_paste(DialogId dialog);
    // Drawing mode: the page shown with the item selected (the tag list's double-click).
    void go_to_item(int page, ItemRef item);
    // Counts the changes of the document (each undo step, an undo, another
    // file): the tag list reads again when it moved.
    uint64_t document_version() const { return version_; }
    // The availability of the commands above.
    bool can_undo(CommandId id) const;
    bool can_redo(CommandId id) const;
    bool has_selection(CommandId id) const;
    bool has_one_selected(CommandId id) const;
    bool can_align(CommandId id) const;
    bool can_align_any(CommandId id) const;
    void page_copy(CommandId id);
    void page_paste(CommandId id);
    void page_delete(CommandId id);
    void go_online(CommandId id);
    void go_offline(CommandId id);
    void go_drawing(CommandId id);
    // The dialog commands' handlers: each asks the dialogs and applies what they return.
    void edit_tag(DialogId editor);
    void edit_picture(DialogId dialog);
    void page_jump(DialogId dialog);
    void plc_connection(DialogId dialog);
    void environment(DialogId dialog);
    void show_monitor(DialogId dialog);
    void show_trend(DialogId dialog);

    // The status-bar texts as last set, for the window's first paint and tests.
    const std::array<std::string, 4>& status() const { return status_; }
    void set_status_text(int part, const std::string& text);

  private:
    // A dialog command's action: its shell handler, or the request itself.
    void open(const Action& dialog);
    void close_connection();
    void enter_run_page();
    void page_up(bool to_end);
    void page_down(bool to_end);
    bool require_drawing_mode();
    void key_paste();
    // The current page's tags were replaced: the page and, while it runs, the reads follow.
    void page_contents_changed();
    std::string file_status_text();
    // The state part: the mode, or "状態：通信異常" while ON-LINE values are stale.
    std::string mode_status_text() const;
    void set_mode(Mode mode);
    // An editor closed: takes up the mouse job it handed over, if any.
    void editor_closed();
    void mouse_step(const MouseStep& step);
    // A mouse job ended: its editor opens again on the work copy.
    void reopen_editor();
    // Records what changed in the document as one undo step; the modified mark
    // follows the history.
    void record_change(std::string label, CommitScope scope = {});
    // Drawing mode without a mouse job: the page's own design may act.
    bool designing() const;
    // After a change of the selection or the document by the design: show it.
    void design_shown(const std::optional<std::string>& label);
    void open_item_editor(ItemRef item);
    void take_back(bool redo);
    // After a command that may have made another document current (its name
    // and title state before it are given).
    void history_follows_file(const std::string& name, bool untitled);
    // Another page is shown: the selection of the last one goes.
    void follow_page();

    ScreenDocument& doc_;
    Settings& settings_;
    ShellUi& ui_;
    ShellSession& session_;
    ShellScreen& screen_;
    ShellFiles& files_;
    Dialogs& dialogs_;
    LinkKind connection_ = LinkKind::kNone;
    bool shift_ = false;
    int number_display_ = 0;
    bool shown_modified_ = false;  // the status bar's file name carries the mark
    std::array<std::string, 4> status_;
    MouseEditing mouse_;
    DesignModel design_;
    int design_page_ = 0;  // the page the selection belongs to
    UndoHistory history_;
    uint64_t version_ = 0;
};

}  // namespace kestrel
