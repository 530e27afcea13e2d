#include "shell/shell.h"

#include <cstdio>

#include "plc/serial_transport.h"

namespace kestrel {

Shell::Shell(ScreenDocument& doc, Settings& settings, ShellUi& ui, ShellSession& session,
             ShellScreen& screen, ShellFiles& files, Dialogs& dialogs)
    : doc_(doc),
      settings_(settings),
      ui_(ui),
      session_(session),
      screen_(screen),
      files_(files),
      dialogs_(dialogs) {
    status_[kStatusMode] = "状態：作画Mode";
}

void Shell::set_status_text(int part, const std::string& text) {
    if (part < 0 || part >= static_cast<int>(status_.size())) return;
    status_[part] = text;
    ui_.set_status_text(part, text);
}

void Shell::error_text_clicked() {
    if (mode() != Mode::kDrawing) dialogs_.show_comm_log_at(session_.error_exchange());
}

std::string Shell::mode_status_text() const {
    if (mode() == Mode::kOffline) return "状態：OFFLINE";
    if (mode() != Mode::kOnline) return "状態：作画Mode";
    if (screen_.link_failed()) return "状態：通信異常";
    return settings_.debris_write_mode != 0 ? "状態：DEBUG中" : "状態：MONITOR";
}

void Shell::refresh_status() {
    char page[16];
    std::snprintf(page, sizeof page, "Page:%02d", doc_.current_page);
    set_status_text(kStatusMode, mode_status_text());
    set_status_text(kStatusPage, page);
    set_status_text(kStatusFileName, file_status_text());
    set_status_text(kStatusMaker, "By Ortolan");
    screen_.clear_error_shown();
}

std::string Shell::file_status_text() {
    shown_modified_ = doc_.modified;
    return doc_.modified ? doc_.file_name + kModifiedMark : doc_.file_name;
}

bool Shell::is_enabled(int id) const {
    const Command* c = find_command(id);
    if (c == nullptr) return true;
    if (c->needs_document && doc_.untitled && !doc_.modified) return false;
    return c->enabled_in.has(mode());
}

bool Shell::require_drawing_mode() {
    if (mode() == Mode::kDrawing) return true;
    ui_.tell("作画Modeにして下さい");
    return false;
}

void Shell::command(int id) {
    const Command* c = find_command(id);
    if (c == nullptr) return;
    if (c->drawing_only && !require_drawing_mode()) return;
    switch (c->action.kind) {
        case Action::Kind::kHandler:
            (this->*c->action.handler)(c->id);
            break;
        case Action::Kind::kDialog:
            (this->*c->action.opener)(c->action.dialog);
            break;
        case Action::Kind::kHelp:
            dialogs_.help(c->action.topic);
            break;
        case Action::Kind::kNone:
            break;
    }
}

void Shell::open_dialog(DialogId dialog) {
    if (const Command* c = find_dialog_command(dialog)) (this->*c->action.opener)(dialog);
}

void Shell::edit_tag(DialogId editor) {
    doc_.editing.request.tag_start = EditorStart::kFirstFreeSlot;
    dialogs_.edit_tag(editor);
    editor_closed();
    ui_.repaint();
    refresh_status();
}

void Shell::edit_picture(DialogId) {
    doc_.editing.request.picture_start = EditorStart::kFirstFreeSlot;
    dialogs_.edit_picture();
    editor_closed();
    ui_.repaint();
    refresh_status();
}

void Shell::page_jump(DialogId) {
    if (const std::optional<int> page = dialogs_.page_jump(doc_.current_page)) {
        doc_.current_page = clamp_start_page(*page);
        ui_.repaint();
    }
}

void Shell::plc_connection(DialogId) {
    if (std::optional<Settings> changed = dialogs_.plc_connection(settings_))
        settings_ = std::move(*changed);
}

void Shell::environment(DialogId) {
    if (std::optional<Settings> changed = dialogs_.environment(settings_))
        settings_ = std::move(*changed);
}

void Shell::show_monitor(DialogId) {
    if (mode() != Mode::kDrawing) dialogs_.show_monitor();
}

void Shell::show_comm_log(DialogId) {
    dialogs_.show_comm_log();
}

void Shell::ftp(DialogId) {
    dialogs_.ftp();
}

void Shell::about(DialogId) {
    dialogs_.about();
}

void Shell::file_command(CommandId id) {
    files_.run(id);
    ui_.repaint();
    refresh_status();
}

void Shell::save_command(CommandId id) {
    files_.run(id);
    refresh_status();
}

void Shell::insert_file(CommandId id) {
    files_.run(id);
    doc_.modified = true;  // whatever the outcome
    // The inserted pages are shown at once (and the status bar's mark).
    ui_.repaint();
    refresh_status();
}

void Shell::exit(CommandId) {
    ui_.close_window();
}

void Shell::next_page(CommandId) {
    if (doc_.current_page < kPages - 1) {
        ++doc_.current_page;
        ui_.repaint();
    }
}

void Shell::prev_page(CommandId) {
    if (doc_.current_page > 0) {
        --doc_.current_page;
        ui_.repaint();
    }
}

void Shell::redisplay(CommandId) {
    ui_.repaint();
}

void Shell::show_numbers(CommandId id) {
    number_display_ = id == kCmdShowTagNumbers ? 1 : 2;
    ui_.repaint();
}

void Shell::page_copy(CommandId) {
    copy_page(doc_, doc_.editing.page_clipboard);
}

void Shell::page_paste(CommandId) {
    if (ui_.ask_yes_no("コピーしたページを貼付しますか？")) {
        paste_page(doc_, doc_.editing.page_clipboard);
        doc_.modified = true;  // a changed page must not close without the save question
        ui_.repaint();
    }
}

void Shell::page_delete(CommandId) {
    if (ui_.ask_yes_no("このページを削除しますか？")) {
        clear_page(doc_);
        doc_.modified = true;
        ui_.repaint();
    }
}

void Shell::set_mode(Mode mode) {
    // A job handed over for drawing mode ends with it: the next click in the
    // new mode operates the page, it does not place a tag.
    if (mouse_.active()) {
        mouse_.cancel(doc_.editing);
        mouse_.finish();
        ui_.show_mouse_job(false, false);
    }
    session_.set_mode(mode);
}

void Shell::close_connection() {
    if (connection_ == Connection::kTcp) session_.tcp_disconnect();
    if (connection_ == Connection::kSerial) session_.close_serial();
    connection_ = Connection::kNone;
}

void Shell::enter_run_page() {
    doc_.current_page = clamp_start_page(settings_.state_draw_no);
    screen_.prepare_page();
    screen_.build_display_table();
}

void Shell::go_online(CommandId) {
    const bool was_offline = mode() == Mode::kOffline;
    if (was_offline) session_.stop_worker();
    bool connected = false;
    std::string text = "作画モードのみ使用出来ます。";
    if (settings_.plc_conection_mode == 0) {
        connected = session_.tcp_connect();
        if (connected) {
            connection_ = Connection::kTcp;
            session_.clear_disconnect_request();
        }
    } else {
        const int result = session_.open_serial();
        connected = result == kSerialOpened;
        if (connected) connection_ = Connection::kSerial;
        // The serial line has no message of its own: what failed follows the text.
        text += "\n(" + serial_open_failure_text(result, settings_.plc_com_port_no) + ")";
    }
    if (!connected) {
        ui_.tell(text, "PLCと接続が出来ません！", MessageIcon::kNone, false);
        // OFF-LINE stays the mode, so its simulation must keep running.
        if (was_offline) session_.start_worker();
        return;
    }
    set_mode(Mode::kOnline);
    enter_run_page();
    ui_.tell(settings_.debris_write_mode != 0 ? "DebugモードでON-LINEに設定しました"
                                              : "MonitorモードでON-LINEに設定しました");
    refresh_status();
    ui_.repaint();
}

void Shell::go_offline(CommandId) {
    close_connection();
    session_.start_worker();
    set_mode(Mode::kOffline);
    enter_run_page();
    ui_.tell("OFF-LINEに設定しました");
    refresh_status();
    ui_.repaint();
}

void Shell::go_drawing(CommandId) {
    if (mode() == Mode::kOffline) session_.stop_worker();
    close_connection();
    set_mode(Mode::kDrawing);
    ui_.tell("作画Modeに設定しました");
    screen_.reset_char_display();
    refresh_status();
    // The page in its drawing look: no value of the run left on it.
    ui_.repaint();
}

void Shell::page_up(bool to_end) {
    if (doc_.current_page <= 0) return;
    doc_.current_page = to_end ? 0 : doc_.current_page - 1;
    if (mode() != Mode::kDrawing) screen_.prepare_page();
    ui_.repaint();
}

void Shell::page_down(bool to_end) {
    if (doc_.current_page >= kPages - 1) return;
    doc_.current_page = to_end ? kPages - 1 : doc_.current_page + 1;
    if (mode() != Mode::kDrawing) screen_.prepare_page();
    ui_.repaint();
}

void Shell::key_paste() {
    const int page = doc_.page();
    const bool used = doc_.tag(page, 0).tag_type != 0 || doc_.picture(page, 0).pic_kind != 0;
    if (!used || ui_.ask_yes_no("上書きしても良いですか？")) {
        paste_page(doc_, doc_.editing.key_page_clipboard);
        doc_.modified = true;
    }
    ui_.repaint();
}

void Shell::key_down(Key key) {
    switch (key) {
        case Key::kEscape:
            if (mouse_.active()) mouse_step(mouse_.cancel(doc_.editing));
            break;
        case Key::kShift:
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
    // Edits that repaint nothing (a dialog's) still show their mark within a tick.
    if (doc_.modified != shown_modified_) set_status_text(kStatusFileName, file_status_text());
    if (mode() == Mode::kDrawing) {
        // A picture's preview follows the pointer at the timer's pace.
        if (mouse_.active()) mouse_step(mouse_.tick(doc_.editing));
        screen_.drawing_timer_tick();
        return;
    }
    screen_.refresh_tick();
    if (const std::string state = mode_status_text(); state != status_[kStatusMode])
        set_status_text(kStatusMode, state);
    if (session_.disconnect_request() != 0 && connection_ == Connection::kTcp) {
        session_.tcp_disconnect();
        connection_ = Connection::kNone;
        set_mode(Mode::kDrawing);
        // The page goes back to its drawing-mode look at once (lamps unlit,
        // character outputs lettered), so that no PLC value stays on screen as
        // if live; nor may the status bar go on showing ON-LINE.
        screen_.reset_char_display();
        refresh_status();
        ui_.repaint();
        ui_.tell("強制切断しました。");
    }
}

void Shell::paint(Canvas& canvas) {
    screen_.paint_page(canvas, number_display_);
    if (mouse_.has_preview()) screen_.draw_mouse_preview(canvas, mouse_);
    number_display_ = 0;
    refresh_status();
}

void Shell::mouse_down(int x, int y) {
    if (mouse_.active()) return mouse_step(mouse_.press(doc_.editing, x, y));
    screen_.mouse_down(x, y);
}

void Shell::mouse_move(int x, int y) {
    if (mouse_.active()) return mouse_step(mouse_.move(doc_.editing, x, y));
    screen_.mouse_move(x, y);
}

void Shell::mouse_up(int x, int y) {
    if (mouse_.active()) return mouse_step(mouse_.release(doc_.editing, x, y));
    screen_.mouse_up(x, y);
}

void Shell::editor_closed() {
    mouse_.begin(doc_.editing);
    doc_.editing.request.job = MouseJob::kNone;  // taken up
    ui_.show_mouse_job(mouse_.waiting(), mouse_.active());
}

void Shell::mouse_step(const MouseStep& step) {
    if (step.done) return reopen_editor();
    if (step.redraw) ui_.repaint();
    ui_.show_mouse_job(mouse_.waiting(), mouse_.active());
}

void Shell::reopen_editor() {
    const MouseJob job = mouse_.job();
    const TagEditor editor = mouse_.editor_to_reopen(doc_.editing);
    mouse_.finish();
    ui_.show_mouse_job(false, false);
    // The editor opens on the work copy as the mouse left it.
    if (job == MouseJob::kDrawPicture) {
        doc_.editing.request.picture_start = EditorStart::kWorkCopy;
        dialogs_.edit_picture();
    } else if (editor != TagEditor::kNone) {
        doc_.editing.request.tag_start = EditorStart::kWorkCopy;
        dialogs_.edit_tag(tag_editor_dialog(editor));
    }
    editor_closed();
    ui_.repaint();
    refresh_status();
}

void Shell::open_file(const std::string& path) {
    files_.open_file(path);
    ui_.repaint();
    refresh_status();
}

bool Shell::close_requested() {
    return files_.save_question();
}

void Shell::destroy() {
    dialogs_.close_monitor();
    close_connection();
    save_settings(settings_);  // a failed write is not reported
}

}  // namespace kestrel
