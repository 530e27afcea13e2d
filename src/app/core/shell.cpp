/*
 * Turns menu commands, keys, timer ticks and paints into changes of the document, the mode and the
 * status bar, with ShellServices doing the work and ShellUi the showing. go_drawing, go_offline
 * and go_online move between the three modes, tearing down or starting the worker and connection
 * before set_mode passes the mode on. connection_ records the open transport so close_connection
 * can undo it, and refresh_status rewrites all four status parts.
 */
#include "app/core/shell.h"

#include <cstdio>

namespace kestrel {

// Seven popups in menu order; each {0, nullptr} entry has no command id and no text and sits
// between groups of items.
const std::array<MenuPopup, 7> kMenu{{
    {"ファイル(&F)",
     {{{kCmdNew, "新規作成(&N)"},
       {kCmdOpen, "開く(&O)"},
       {kCmdSave, "上書き保存(&S)"},
       {kCmdSaveAs, "名前を付けて保存(&A)"},
       {0, nullptr},
       {kCmdImportOld30, "旧30ファイル読込(&D)"},
       {kCmdImportOld50, "旧50ファイル読込(&D)"},
       {0, nullptr},
       {kCmdExit, "終了(&X)"}}}},
    {"表示(&S)",
     {{{kCmdPrevPage, "前ページ(PgUp)"},
       {kCmdNextPage, "次ページ(PgDn)"},
       {kCmdPageJump, "ページジャンプ(&J)"},
       {0, nullptr},
       {kCmdRedisplay, "再表示(F5)"},
       {0, nullptr},
       {kCmdShowTagNumbers, "Item番号表示(F6)"},
       {kCmdShowPictureNumbers, "絵画番号表示(F7)"}}}},
    {"作画(&S)",
     {{{kCmdBitIo, "Bit入出力(&I)"},
       {kCmdNumericIo, "数値入出力(&O)"},
       {kCmdCharIo, "文字入出力(&G)"},
       {kCmdNumericSet, "数値設定(&D)"},
       {0, nullptr},
       {kCmdPicture, "絵画(D)"},
       {0, nullptr},
       {kCmdPageCopy, "ページ複写(F1)"},
       {kCmdPagePaste, "ページ貼付(F2)"},
       {kCmdPageDelete, "ページ削除(&E)"},
       {kCmdInsertFile, "ファイルの挿入(&R)"}}}},
    {"実行(&G)",
     {{{kCmdOnline, "ON-LINE(&O)"},
       {kCmdOffline, "OFF-LINE(&F)"},
       {kCmdDrawingMode, "作画Mode(&W)"},
       {0, nullptr},
       {kCmdMonitor, "モニタ(&I)"}}}},
    {"FTP(&P)", {{{kCmdFtp, "FTP転送(&F)"}}}},
    {"設定(&P)",
     {{{kCmdPlcConnection, "PLC接続設定(&P)"}, {0, nullptr}, {kCmdEnvironment, "環境設定(&I)"}}}},
    {"ﾍﾙﾌﾟ(&H)",
     {{{kCmdWinHelp, "Winﾍﾙﾌﾟ(&W)"},
       {kCmdPdfHelp, "PDFﾍﾙﾌﾟ(&P)"},
       {0, nullptr},
       {kCmdAbout, "このソフトについて(&S)"},
       {kCmdMakerPage, "Ortolan(&H)"}}}},
}};

namespace {

// The editor dialog of each drawing command.
int editor_dialog(int id) {
    // Maps the five drawing commands to their editor dialog ids; any other id gives 0.
    switch (id) {
        case kCmdBitIo:
            return 202;
        case kCmdNumericIo:
            return 203;
        case kCmdCharIo:
            return 204;
        case kCmdNumericSet:
            return 212;
        case kCmdPicture:
            return 210;
        default:
            return 0;
    }
}

}  // namespace

Shell::Shell(ScreenDocument& doc, Settings& settings, ShellUi& ui, ShellServices& services)
    : doc_(doc), settings_(settings), ui_(ui), services_(services) {
    // Part 0 reads drawing mode before the first refresh_status().
    status_[0] = "状態：作画Mode";
}

void Shell::set_status_text(int part, const std::string& text) {
    if (part < 0 || part >= static_cast<int>(status_.size())) return;
    status_[part] = text;
    ui_.set_status_text(part, text);
}

void Shell::refresh_status() {
    const char* mode_text = "状態：作画Mode";
    if (mode_ == Mode::kOffline) mode_text = "状態：OFFLINE";
    // ON-LINE shows the debug text when debris_write_mode is nonzero and the monitor text
    // otherwise.
    if (mode_ == Mode::kOnline)
        mode_text = settings_.debris_write_mode != 0 ? "状態：DEBUG中" : "状態：MONITOR";
    char page[16];
    // At least two digits: page 7 gives "Page:07", well inside the 16-byte buffer.
    std::snprintf(page, sizeof page, "Page:%02d", doc_.current_page);
    set_status_text(0, mode_text);
    set_status_text(1, page);
    set_status_text(2, doc_.file_name);
    set_status_text(3, "By Ortolan");
    services_.clear_error_shown();
}

bool Shell::is_enabled(int id) const {
    switch (id) {
        case kCmdOnline:
            return mode_ != Mode::kOnline;
        case kCmdOffline:
            return mode_ != Mode::kOffline;
        case kCmdNew:
        case kCmdOpen:
        case kCmdNextPage:
        case kCmdPrevPage:
        case kCmdPageJump:
        case kCmdShowTagNumbers:
        case kCmdShowPictureNumbers:
        case kCmdBitIo:
        case kCmdNumericIo:
        case kCmdCharIo:
        case kCmdPicture:
        case kCmdPlcConnection:
        case kCmdEnvironment:
            return mode_ == Mode::kDrawing;
        case kCmdDrawingMode:
        case kCmdMonitor:
            return mode_ != Mode::kDrawing;
        case kCmdSave:
        case kCmdSaveAs:
            // Save and Save as are off only for an untitled document with no edits; a new document
            // becomes savable as soon as it is modified.
            return !(doc_.untitled && !doc_.modified);
        // Anything not listed, such as Exit, the page clipboard commands and the numeric setting
        // editor, stays enabled; command() holds that editor to drawing mode through
        // require_drawing_mode().
        default:
            return true;
    }
}

bool Shell::require_drawing_mode() {
    if (mode_ == Mode::kDrawing) return true;
    ui_.tell("作画Modeにして下さい");
    return false;
}

void Shell::command(int id) {
    switch (id) {
        case kCmdNew:
        case kCmdOpen:
        case kCmdImportOld30:
        case kCmdImportOld50:
            services_.file_command(id);
            // These commands can replace the document, so the page is repainted and the status bar
            // picks up the new file name and page.
            ui_.repaint();
            refresh_status();
            break;
        case kCmdSave:
        case kCmdSaveAs:
            services_.file_command(id);
            refresh_status();
            break;
        case kCmdExit:
            ui_.close_window();
            break;
        case kCmdNextPage:
            // Moves only within 0 to kPages - 1, and repaints only when the page changed.
            if (doc_.current_page < kPages - 1) {
                ++doc_.current_page;
                ui_.repaint();
            }
            break;
        case kCmdPrevPage:
            if (doc_.current_page > 0) {
                --doc_.current_page;
                ui_.repaint();
            }
            break;
        case kCmdPageJump:
            ui_.open_dialog(209);
            break;
        case kCmdRedisplay:
            ui_.repaint();
            break;
        case kCmdShowTagNumbers:
        case kCmdShowPictureNumbers:
            // 1 shows tag numbers, 2 picture numbers; paint() hands the value on once and sets it
            // back to 0, so the numbers appear for a single paint.
            number_display_ = id == kCmdShowTagNumbers ? 1 : 2;
            ui_.repaint();
            break;
        case kCmdBitIo:
        case kCmdNumericIo:
        case kCmdCharIo:
        case kCmdNumericSet:
        case kCmdPicture:
            if (!require_drawing_mode()) break;
            // The editor's request slot is set to -1 before its dialog opens: the picture slot for
            // Picture, the tag slot for the other editors.
            if (id == kCmdPicture)
                doc_.editing.picture_editor_request = -1;
            else
                doc_.editing.tag_editor_request = -1;
            ui_.open_dialog(editor_dialog(id));
            ui_.repaint();
            break;
        case kCmdPageCopy:
            // The menu's copy and paste use page_clipboard, apart from the key_page_clipboard used
            // by F1 and F2.
            copy_page(doc_, doc_.editing.page_clipboard);
            break;
        case kCmdPagePaste:
            if (ui_.ask_yes_no("コピーしたページを貼付しますか？")) {
                paste_page(doc_, doc_.editing.page_clipboard);
                doc_.modified = true;  // a changed page must not close without the save question
                ui_.repaint();
            }
            break;
        case kCmdPageDelete:
            if (ui_.ask_yes_no("このページを削除しますか？")) {
                clear_page(doc_);
                doc_.modified = true;
                ui_.repaint();
            }
            break;
        case kCmdInsertFile:
            services_.file_command(id);
            // The document is marked modified after the insertion command returns, whatever it
            // did.
            doc_.modified = true;
            break;
        case kCmdOnline:
            go_online();
            break;
        case kCmdOffline:
            go_offline();
            break;
        case kCmdDrawingMode:
            go_drawing();
            break;
        case kCmdMonitor:
            if (mode_ != Mode::kDrawing) ui_.open_dialog(207);
            break;
        case kCmdFtp:
            ui_.open_dialog(211);
            break;
        case kCmdPlcConnection:
            ui_.open_dialog(205);
            break;
        case kCmdEnvironment:
            ui_.open_dialog(208);
            break;
        case kCmdAbout:
            ui_.open_dialog(201);
            break;
        case kCmdWinHelp:
        case kCmdPdfHelp:
        case kCmdMakerPage:
            ui_.open_help(id);
            break;
        default:
            break;
    }
}

void Shell::set_mode(Mode mode) {
    mode_ = mode;
    services_.mode_changed(mode);
}

void Shell::close_connection() {
    // connection_ decides which transport is torn down; with none open nothing is closed, and it
    // ends as kNone either way.
    if (connection_ == Connection::kTcp) services_.tcp_disconnect();
    if (connection_ == Connection::kSerial) services_.close_serial();
    connection_ = Connection::kNone;
}

void Shell::enter_run_page() {
    // The run page starts at the configured start page, clamped, and is prepared before its
    // display table is built.
    doc_.current_page = clamp_start_page(settings_.state_draw_no);
    services_.prepare_page();
    services_.build_display_table();
}

void Shell::go_online() {
    const bool was_offline = mode_ == Mode::kOffline;
    // An OFF-LINE worker runs without links and is stopped first, since opening a transport starts
    // a worker of its own.
    if (was_offline) services_.stop_worker();
    bool connected = false;
    if (settings_.plc_conection_mode == 0) {
        connected = services_.tcp_connect();
        if (connected) {
            connection_ = Connection::kTcp;
            // A stale disconnect request is cleared so the next timer tick does not drop the
            // connection just made.
            services_.clear_disconnect_request();
        }
    } else {
        connected = services_.open_serial() == 0;
        if (connected) connection_ = Connection::kSerial;
    }
    if (!connected) {
        ui_.tell("作画モードのみ使用出来ます。", "PLCと接続が出来ません！", MessageIcon::kNone,
                 false);
        // OFF-LINE stays the mode, so its simulation must keep running.
        if (was_offline) services_.start_worker();
        return;
    }
    // The mode becomes ON-LINE only once a transport is open, and the run page is entered under
    // that mode.
    set_mode(Mode::kOnline);
    enter_run_page();
    ui_.tell(settings_.debris_write_mode != 0 ? "DebugモードでON-LINEに設定しました"
                                              : "MonitorモードでON-LINEに設定しました");
    refresh_status();
    ui_.repaint();
}

void Shell::go_offline() {
    // Any ON-LINE transport and its worker are shut before the OFF-LINE worker starts without
    // links.
    close_connection();
    services_.start_worker();
    set_mode(Mode::kOffline);
    enter_run_page();
    ui_.tell("OFF-LINEに設定しました");
    refresh_status();
    ui_.repaint();
}

void Shell::go_drawing() {
    // An OFF-LINE worker is stopped here; an ON-LINE one is stopped with its transport by
    // close_connection().
    if (mode_ == Mode::kOffline) services_.stop_worker();
    close_connection();
    set_mode(Mode::kDrawing);
    ui_.tell("作画Modeに設定しました");
    services_.reset_char_display();
    refresh_status();
}

void Shell::page_up(bool to_end) {
    if (doc_.current_page <= 0) return;
    // With Shift held (to_end), PgUp jumps to page 0, so from page 5 it goes to 0, not 4; outside
    // drawing mode the new page is prepared for running.
    doc_.current_page = to_end ? 0 : doc_.current_page - 1;
    if (mode_ != Mode::kDrawing) services_.prepare_page();
    ui_.repaint();
}

void Shell::page_down(bool to_end) {
    if (doc_.current_page >= kPages - 1) return;
    // Mirrors page_up: Shift jumps to kPages - 1, and at the last page nothing happens, not even a
    // repaint.
    doc_.current_page = to_end ? kPages - 1 : doc_.current_page + 1;
    if (mode_ != Mode::kDrawing) services_.prepare_page();
    ui_.repaint();
}

void Shell::key_paste() {
    const int page = doc_.page();
    // The page counts as used when its first tag slot has a type or its first picture slot a kind;
    // only then is the user asked before overwriting.
    const bool used = doc_.tag(page, 0).tag_type != 0 || doc_.picture(page, 0).pic_kind != 0;
    if (!used || ui_.ask_yes_no("上書きしても良いですか？")) {
        paste_page(doc_, doc_.editing.key_page_clipboard);
        doc_.modified = true;
    }
    ui_.repaint();
}

void Shell::key_down(Key key) {
    switch (key) {
        case Key::kShift:
            // shift_ stays set from here until Shift's key_up, and while set it makes PgUp and
            // PgDn jump to the ends.
            shift_ = true;
            break;
        case Key::kPageUp:
            page_up(shift_);
            break;
        case Key::kPageDown:
            page_down(shift_);
            break;
        case Key::kF1:
            copy_page(doc_, doc_.editing.key_page_clipboard);
            break;
        case Key::kF2:
            key_paste();
            break;
        case Key::kF5:
            ui_.repaint();
            break;
        case Key::kF6:
            command(kCmdShowTagNumbers);
            break;
        case Key::kF7:
            command(kCmdShowPictureNumbers);
            break;
        case Key::kOther:
            break;
    }
}

void Shell::key_up(Key key) {
    if (key == Key::kShift) shift_ = false;
}

void Shell::timer_tick() {
    if (mode_ == Mode::kDrawing) {
        services_.drawing_timer_tick();
        return;
    }
    services_.refresh_tick();
    // A disconnect request drops only a TCP connection; the shell then clears connection_ and
    // falls back to drawing mode.
    if (services_.disconnect_request() != 0 && connection_ == Connection::kTcp) {
        services_.tcp_disconnect();
        connection_ = Connection::kNone;
        set_mode(Mode::kDrawing);
        ui_.tell("強制切断しました。");
        // The status bar must not go on showing ON-LINE until something repaints.
        refresh_status();
    }
}

void Shell::paint(Canvas& canvas) {
    services_.paint_page(canvas, number_display_);
    number_display_ = 0;
    refresh_status();
}

void Shell::open_file(const std::string& path) {
    services_.open_file(path);
    ui_.repaint();
    refresh_status();
}

bool Shell::close_requested() {
    return services_.save_question();
}

void Shell::destroy() {
    close_connection();
    save_settings(settings_);  // a failed write is not reported
}

}  // namespace kestrel
