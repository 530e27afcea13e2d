// The application shell without Qt: the mode, the menu commands and their
// enabling, the keys, the timer tick, the status-bar texts and close/destroy.
// The window implements ShellUi; the subsystems behind the modes, the files and
// the page plug in through ShellServices.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/file_dialog.h"
#include "app/core/settings.h"
#include "screen/screen_model.h"

namespace kestrel {

class Canvas;

enum class Mode : int32_t { kDrawing = 0, kOffline = 1, kOnline = 2 };
enum class Connection : int32_t { kNone = 0, kTcp = 1, kSerial = 2 };

inline constexpr const char* kWindowTitle = "Kestrel Ver1.17.2";
inline constexpr int kWindowWidth = 896;
inline constexpr int kWindowHeight = 660;
inline constexpr const char* kCaption = "Kestrel";
inline constexpr std::array<int, 3> kStatusPartRightEdges{100, 160, 780};

// Command ids of the menu.
enum CommandId : int {
    kCmdNew = 11,
    kCmdOpen = 12,
    kCmdSave = 13,
    kCmdSaveAs = 14,
    kCmdImportOld30 = 15,
    kCmdImportOld50 = 16,
    kCmdExit = 17,
    kCmdNextPage = 21,
    kCmdPrevPage = 22,
    kCmdPageJump = 23,
    kCmdRedisplay = 24,
    kCmdShowTagNumbers = 25,
    kCmdShowPictureNumbers = 26,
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
    kCmdFtp = 51,
    kCmdPlcConnection = 61,
    kCmdEnvironment = 62,
    kCmdWinHelp = 71,
    kCmdPdfHelp = 72,
    kCmdAbout = 73,
    kCmdMakerPage = 74,
};

struct MenuItem {
    int id;  // 0 = separator
    const char* text;
};
struct MenuPopup {
    const char* title;
    std::array<MenuItem, 11> items;  // ends at the first {0, nullptr}
};
extern const std::array<MenuPopup, 7> kMenu;

enum class Key { kShift, kPageUp, kPageDown, kF1, kF2, kF5, kF6, kF7, kOther };

enum class MessageIcon { kNone, kInformation, kWarning, kError, kQuestion };
enum class Answer { kYes, kNo, kCancel };

// What the shell asks of the window. Texts are UTF-8.
class ShellUi {
  public:
    virtual ~ShellUi() = default;
    virtual void tell(std::string_view text, std::string_view caption = kCaption,
                      MessageIcon icon = MessageIcon::kNone, bool owned = true) = 0;
    virtual bool ask_yes_no(std::string_view text, std::string_view caption = kCaption) = 0;
    // Owned by the window, with the buttons Yes / No / Cancel.
    virtual Answer ask_yes_no_cancel(std::string_view /*text*/, std::string_view /*caption*/,
                                     MessageIcon /*icon*/) {
        return Answer::kCancel;
    }
    // A file dialog: the chosen path (UTF-8), or nothing when cancelled.
    virtual std::optional<std::string> choose_file(const FileDialogSpec& /*spec*/) {
        return std::nullopt;
    }
    virtual void set_status_text(int part, const std::string& text) = 0;
    // Invalidate the whole page and paint it now.
    virtual void repaint() = 0;
    // Dialog templates 201..212 and the help documents (71, 72, 74).
    virtual void open_dialog(int dialog_id) = 0;
    virtual void open_help(int command_id) = 0;
    // Command 17: close the window as its close button would.
    virtual void close_window() = 0;
    // Drawing outside a full repaint (refresh redraws, keypad entry lines) goes
    // onto this canvas; show_drawn() puts what was drawn on the screen.
    virtual Canvas& page_canvas() = 0;
    virtual void show_drawn() = 0;
};

// The subsystems behind the shell; every hook does nothing until its subsystem
// is built in.
class ShellServices {
  public:
    virtual ~ShellServices() = default;
    // Transports and worker.
    virtual bool tcp_connect() { return false; }
    virtual void tcp_disconnect() {}
    virtual int open_serial() { return -1; }
    virtual void close_serial() {}
    virtual bool start_worker() { return true; }
    virtual void stop_worker() {}
    virtual int32_t disconnect_request() const { return 0; }
    virtual void clear_disconnect_request() {}
    // Runtime screen.
    virtual void prepare_page() {}
    virtual void build_display_table() {}
    virtual void refresh_tick() {}
    virtual void reset_char_display() {}
    virtual void clear_error_shown() {}
    virtual void paint_page(Canvas&, int /*number_display*/) {}
    virtual void mouse_down(int /*x*/, int /*y*/) {}
    virtual void mouse_move(int /*x*/, int /*y*/) {}
    virtual void mouse_up(int /*x*/, int /*y*/) {}
    virtual void drawing_timer_tick() {}
    // File commands; each returns after its own questions and messages.
    virtual void file_command(int /*command_id*/) {}
    // Opens a .dt3 file named on the command line, as Open does after its dialog.
    virtual void open_file(const std::string& /*path*/) {}
    // The shell's mode changed (the worker and the runtime follow it).
    virtual void mode_changed(Mode /*mode*/) {}
    // The save question before discarding unsaved work: false = abandon.
    virtual bool save_question() { return true; }
};

class Shell {
  public:
    Shell(ScreenDocument& doc, Settings& settings, ShellUi& ui, ShellServices& services);

    Mode mode() const { return mode_; }
    Connection connection() const { return connection_; }
    int number_display() const { return number_display_; }
    bool shift() const { return shift_; }

    void command(int id);
    bool is_enabled(int id) const;
    void key_down(Key key);
    void key_up(Key key);
    void timer_tick();
    void paint(Canvas& canvas);
    void refresh_status();
    // A data file named at start (a double-click in a file manager): opened
    // like Open after its dialog, then shown.
    void open_file(const std::string& path);
    // The window's close request: false when the user abandoned it.
    bool close_requested();
    // The window is being destroyed: close the connection, save the settings.
    void destroy();

    void mouse_down(int x, int y) { services_.mouse_down(x, y); }
    void mouse_move(int x, int y) { services_.mouse_move(x, y); }
    void mouse_up(int x, int y) { services_.mouse_up(x, y); }

    // The status-bar texts as last set, for the window's first paint and tests.
    const std::array<std::string, 4>& status() const { return status_; }
    void set_status_text(int part, const std::string& text);

  private:
    void go_online();
    void go_offline();
    void go_drawing();
    void close_connection();
    void enter_run_page();
    void page_up(bool to_end);
    void page_down(bool to_end);
    bool require_drawing_mode();
    void key_paste();
    void set_mode(Mode mode);

    ScreenDocument& doc_;
    Settings& settings_;
    ShellUi& ui_;
    ShellServices& services_;
    Mode mode_ = Mode::kDrawing;
    Connection connection_ = Connection::kNone;
    bool shift_ = false;
    int number_display_ = 0;
    std::array<std::string, 4> status_;
};

}  // namespace kestrel
