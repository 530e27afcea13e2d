/*
 * Turns window events, menu commands, keys and timer ticks into changes of the document, the mode,
 * the PLC session and the status bar, which the window, session, screen, file and dialog
 * interfaces then act on. Every change goes through record_change, which commits one undo step,
 * counts it in version_ and makes the modified flag follow the history. The design selection
 * belongs to design_page_, and follow_page clears it whenever another page is shown. The mouse
 * goes first to an editor's pending job, then to the drawing-mode design, then to the running
 * screen. Mode changes always pass through set_mode, which cancels any mouse job and clears the
 * selection.
 */
#include "shell/shell.h"

#include <cstdio>
#include <utility>
#include <vector>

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
    // Only the mode part starts filled; the other three parts stay empty until the first
    // refresh_status.
    status_[kStatusMode] = "状態：作画Mode";
    // The history's saved point is the document as given, unless the document arrives already
    // modified.
    history_.reset(doc_, !doc_.modified);
}

void Shell::set_status_text(int part, const std::string& text) {
    // Parts outside the four of status_ are ignored, so the window never receives an index the
    // shell does not keep.
    if (part < 0 || part >= static_cast<int>(status_.size())) return;
    status_[part] = text;
    ui_.set_status_text(part, text);
}

void Shell::error_text_clicked() {
    // The communication log exists only for the run modes; in drawing mode the click does nothing.
    if (mode() != Mode::kDrawing) dialogs_.show_comm_log_at(session_.error_exchange());
}

std::string Shell::mode_status_text() const {
    if (mode() == Mode::kOffline) return "状態：OFFLINE";
    // Any mode other than OFFLINE and ON-LINE shows the drawing-mode text.
    if (mode() != Mode::kOnline) return "状態：作画Mode";
    // Stale values take precedence over the write mode: ON-LINE with a failed link shows the
    // link-error text whatever write_mode is.
    if (screen_.link_failed()) return "状態：通信異常";
    return settings_.write_mode != 0 ? "状態：DEBUG中" : "状態：MONITOR";
}

void Shell::follow_page() {
    // The selection belongs to its page: another page shown starts without one.
    if (doc_.page() == design_page_) return;
    design_page_ = doc_.page();
    // Only a selection that existed triggers commands_changed; an empty one just moves to the new
    // page.
    if (design_.selection().empty()) return;
    design_.clear_selection();
    ui_.commands_changed();
}

void Shell::refresh_status() {
    follow_page();
    char page[16];
    // The page number is padded to two digits, e.g. current_page 3 gives "Page:03".
    std::snprintf(page, sizeof page, "Page:%02d", doc_.current_page);
    set_status_text(kStatusMode, mode_status_text());
    set_status_text(kStatusPage, page);
    set_status_text(kStatusFileName, file_status_text());
    const std::string selection =
        mode() == Mode::kDrawing ? design_.status_text(doc_) : std::string();
    // In drawing mode the maker part shows the selection's status text; an empty selection text,
    // or any run mode, falls back to the fixed maker text.
    set_status_text(kStatusMaker, selection.empty() ? "By Ortolan" : selection);
    screen_.clear_error_shown();
}

std::string Shell::file_status_text() {
    // Remembers which state the text was built for, so timer_tick can tell when the mark must
    // change.
    shown_modified_ = doc_.modified;
    return doc_.modified ? doc_.file_name + kModifiedMark : doc_.file_name;
}

bool Shell::is_enabled(int id) const {
    const Command* c = find_command(id);
    // Ids not in the command table count as enabled.
    if (c == nullptr) return true;
    // A document command is off only for an untitled, unmodified document; an untitled document
    // with edits keeps it on.
    if (c->needs_document && doc_.untitled && !doc_.modified) return false;
    // The availability predicate is a member function pointer called with the command's own id, so
    // one predicate such as can_align serves several commands.
    if (c->available != nullptr && !(this->*c->available)(c->id)) return false;
    return c->enabled_in.has(mode());
}

std::string Shell::command_text(int id) const {
    const Command* c = find_command(id);
    if (c == nullptr || c->text == nullptr) return {};
    const std::string& label = id == kCmdUndo   ? history_.undo_label()
                               : id == kCmdRedo ? history_.redo_label()
                                                : std::string();
    // Undo and redo append the label of their next step, e.g. "元に戻す(&U)" plus " 移動 (3 個)"; other
    // commands, or an empty label, give the bare text.
    return label.empty() ? c->text : std::string(c->text) + " " + label;
}

bool Shell::require_drawing_mode() {
    if (mode() == Mode::kDrawing) return true;
    ui_.tell("作画Modeにして下さい");
    return false;
}

void Shell::command(int id) {
    const Command* c = find_command(id);
    if (c == nullptr) return;
    // Run before the action too, so a handler sees a selection that belongs to the page shown.
    follow_page();
    if (c->drawing_only && !require_drawing_mode()) return;
    switch (c->action.kind) {
        case Action::Kind::kHandler:
            (this->*c->action.handler)(c->id);
            break;
        case Action::Kind::kDialog:
            open(c->action);
            break;
        case Action::Kind::kHelp:
            dialogs_.help(c->action.topic);
            break;
        case Action::Kind::kNone:
            break;
    }
    follow_page();  // a page command leaves no selection of the page before
}

void Shell::open_dialog(DialogId dialog) {
    if (const Command* c = find_dialog_command(dialog)) open(c->action);
}

// A shell opener takes precedence over the Dialogs member; an action with neither does nothing.
void Shell::open(const Action& dialog) {
    if (dialog.opener)
        (this->*dialog.opener)(dialog.dialog);
    else if (dialog.show)
        (dialogs_.*dialog.show)();
}

void Shell::edit_tag(DialogId editor) {
    // The tag editor starts on the first free slot, not on a copy of an existing tag.
    doc_.editing.request.tag_start = EditorStart::kFirstFreeSlot;
    dialogs_.edit_tag(editor);
    // Picks up any mouse job the editor handed over and records what it stored as one step.
    editor_closed();
}

void Shell::edit_picture(DialogId) {
    doc_.editing.request.picture_start = EditorStart::kFirstFreeSlot;
    dialogs_.edit_picture();
    editor_closed();
}

void Shell::page_jump(DialogId) {
    if (const std::optional<int> page = dialogs_.page_jump(doc_.current_page)) {
        // A page that is out of range is brought into range through clamp_start_page rather than
        // rejected.
        doc_.current_page = clamp_start_page(*page);
        ui_.repaint();
    }
}

void Shell::plc_connection(DialogId) {
    // The settings are replaced only when the dialog returns new ones; a cancel leaves them as
    // they were.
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

void Shell::show_trend(DialogId) {
    if (mode() != Mode::kDrawing) dialogs_.show_trend(settings_);
}

void Shell::file_command(CommandId id) {
    // The name and title state from before the command let history_follows_file tell whether
    // another document became current.
    const std::string name = doc_.file_name;
    const bool untitled = doc_.untitled;
    files_.run(id);
    history_follows_file(name, untitled);
    ui_.repaint();
    refresh_status();
}

void Shell::history_follows_file(const std::string& name, bool untitled) {
    // Another document made current: the history starts again from it.
    if (history_.differs(doc_) || doc_.file_name != name || doc_.untitled != untitled) {
        history_.reset(doc_, !doc_.modified);
        ++version_;
        design_.clear_selection();
        ui_.commands_changed();
    }
}

void Shell::save_command(CommandId id) {
    files_.run(id);
    // Only a save that left the document unmodified moves the history's saved point; a cancelled
    // or failed save keeps the old one.
    if (!doc_.modified) history_.mark_saved();
    refresh_status();
}

void Shell::insert_file(CommandId id) {
    files_.run(id);
    // Commits the inserted pages as one step; setting modified afterwards overrides the history's
    // saved state, so even an insertion that changed nothing is marked.
    record_change("ファイルの挿入");
    doc_.modified = true;  // whatever the outcome
    // The inserted pages are shown at once (and the status bar's mark).
    ui_.repaint();
    refresh_status();
}

void Shell::exit(CommandId) {
    ui_.close_window();
}

void Shell::next_page(CommandId) {
    // The page stays within 0 to kPages - 1; at either end nothing changes and nothing is
    // repainted.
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
    // 1 shows tag numbers and 2 picture numbers; paint resets the value to 0, so the numbers last
    // one paint only.
    number_display_ = id == kCmdShowTagNumbers ? 1 : 2;
    ui_.repaint();
}

void Shell::page_copy(CommandId) {
    // Uses the menu's page clipboard, which is separate from the key_page_clipboard used by F1 and
    // F2.
    copy_page(doc_, doc_.editing.page_clipboard);
}

void Shell::page_paste(CommandId) {
    if (ui_.ask_yes_no("コピーしたページを貼付しますか？")) {
        paste_page(doc_, doc_.editing.page_clipboard);
        // Set before record_change, which replaces it with the history's state whenever it commits
        // a step; if no step is committed, this true stays.
        doc_.modified = true;  // a changed page must not close without the save question
        record_change("ページ貼付");
        page_contents_changed();
    }
}

void Shell::page_delete(CommandId) {
    if (ui_.ask_yes_no("このページを削除しますか？")) {
        clear_page(doc_);
        doc_.modified = true;
        record_change("ページ削除");
        page_contents_changed();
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
    design_.clear_selection();
    ui_.commands_changed();
}

void Shell::close_connection() {
    // connection_ records which transport is open, so only that one is closed; after this, calling
    // it again closes nothing.
    if (is_tcp(connection_)) session_.tcp_disconnect();
    if (connection_ == LinkKind::kSerial) session_.close_serial();
    connection_ = LinkKind::kNone;
}

void Shell::enter_run_page() {
    // Each entry into a run mode starts on the configured start page, clamped, and then builds the
    // screen's tables for it.
    doc_.current_page = clamp_start_page(settings_.start_page);
    screen_.prepare_page();
    screen_.build_display_table();
}

void Shell::go_online(CommandId) {
    const bool was_offline = mode() == Mode::kOffline;
    // OFF-LINE's simulation worker must stop before a real transport takes over.
    if (was_offline) session_.stop_worker();
    bool connected = false;
    std::string text = "作画モードのみ使用出来ます。";
    // connection_mode 0 selects TCP, with ascii_code 1 for ASCII and any other value for binary;
    // every other connection_mode selects the serial port.
    if (settings_.connection_mode == 0) {
        const ConnectOutcome c = session_.tcp_connect();
        connected = c.connected;
        if (connected) {
            connection_ = settings_.ascii_code == 1 ? LinkKind::kTcpAscii : LinkKind::kTcpBinary;
            session_.clear_disconnect_request();
        }
        // One message: what failed follows the text, as on the serial line. A
        // second box in a row would swallow the next clicks.
        if (!c.cause.empty()) text += "\n(" + c.cause + ")";
    } else {
        const int result = session_.open_serial();
        connected = result == kSerialOpened;
        if (connected) connection_ = LinkKind::kSerial;
        // The serial failure text is appended even after a successful open, but text is shown only
        // when the connection fails.
        text += "\n(" + serial_open_failure_text(result, settings_.com_port) + ")";
    }
    if (!connected) {
        ui_.tell(text, "PLCと接続が出来ません！", MessageIcon::kNone, false);
        // OFF-LINE stays the mode, so its simulation must keep running.
        if (was_offline) session_.start_worker();
        return;
    }
    // The mode changes only after the connection is open, so a failed attempt leaves the previous
    // mode and its worker in place.
    set_mode(Mode::kOnline);
    enter_run_page();
    ui_.tell(settings_.write_mode != 0 ? "DebugモードでON-LINEに設定しました"
                                       : "MonitorモードでON-LINEに設定しました");
    refresh_status();
    ui_.repaint();
}

void Shell::go_offline(CommandId) {
    // Any open link is closed before the simulation worker starts.
    close_connection();
    session_.start_worker();
    set_mode(Mode::kOffline);
    enter_run_page();
    ui_.tell("OFF-LINEに設定しました");
    refresh_status();
    ui_.repaint();
}

void Shell::go_drawing(CommandId) {
    // The simulation worker runs only in OFF-LINE, so it is stopped only when leaving that mode.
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
    // With Shift held, PageUp jumps to page 0 instead of stepping back one page; on page 0 nothing
    // happens.
    doc_.current_page = to_end ? 0 : doc_.current_page - 1;
    // In a run mode the screen re-reads the new page's items before the repaint.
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
    // A page counts as used when its first tag slot or first picture slot is not empty; only then
    // is overwriting asked about.
    const bool used = doc_.tag(page, 0).tag_type != 0 || doc_.picture(page, 0).pic_kind != 0;
    if (!used || ui_.ask_yes_no("上書きしても良いですか？")) {
        paste_page(doc_, doc_.editing.key_page_clipboard);
        doc_.modified = true;
        record_change("ページ貼付");
    }
    // Runs even when the question was declined, so the page is repainted in either case.
    page_contents_changed();
}

void Shell::page_contents_changed() {
    // While the page runs, the worker reads what the page now shows from the
    // next cycle on, not only after a page change.
    if (mode() != Mode::kDrawing) screen_.prepare_page();
    ui_.repaint();
}

void Shell::key_down(Key key) {
    switch (key) {
        case Key::kEscape:
            // Escape cancels the mouse job on the work copy; the resulting step reopens its
            // editor.
            if (mouse_.active()) mouse_step(mouse_.cancel(doc_.editing));
            break;
        case Key::kShift:
            // Shift is held until key_up, and page keys read it to jump to the first or last page.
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
    // Page keys may have changed the page shown, so the selection is checked against it.
    follow_page();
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
    // The mode part is rewritten only when its text changed, e.g. when the link fails or recovers.
    if (const std::string state = mode_status_text(); state != status_[kStatusMode])
        set_status_text(kStatusMode, state);
    // Only a TCP link can be disconnected by request; the request is ignored on serial or with no
    // link.
    if (session_.disconnect_request() != 0 && is_tcp(connection_)) {
        session_.tcp_disconnect();
        connection_ = LinkKind::kNone;
        // The link is already closed here, so set_mode alone takes the program to drawing mode
        // without going through go_drawing.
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
    follow_page();
    screen_.paint_page(canvas, number_display_);
    // The job's preview is drawn over the page, and the design's selection marks over both.
    if (mouse_.has_preview()) screen_.draw_mouse_preview(canvas, mouse_);
    if (designing()) design_.draw(canvas, doc_);
    // Numbers requested by F6, F7 or the menu are shown for this one paint only.
    number_display_ = 0;
    refresh_status();
}

void Shell::mouse_down(int x, int y, PointerMods mods) {
    // A pending mouse job takes every press, even outside drawing mode.
    if (mouse_.active()) return mouse_step(mouse_.press(doc_.editing, x, y));
    if (designing()) {
        follow_page();
        // Committing pending edits first keeps them out of the drag's own undo step.
        record_change("編集");  // anything not recorded yet is not taken into the drag
        design_.press(doc_, x, y, mods);
        // A press changes the selection but records nothing, so no label is passed.
        return design_shown(std::nullopt);
    }
    screen_.mouse_down(x, y);
}

void Shell::mouse_move(int x, int y, PointerMods mods) {
    if (mouse_.active()) return mouse_step(mouse_.move(doc_.editing, x, y));
    if (designing()) {
        // Only a move that changed something is repainted.
        if (design_.move(doc_, x, y, mods)) ui_.repaint();
        return;
    }
    screen_.mouse_move(x, y);
}

void Shell::mouse_up(int x, int y, PointerMods mods) {
    if (mouse_.active()) return mouse_step(mouse_.release(doc_.editing, x, y));
    if (designing()) {
        // A release without a drag in progress is ignored.
        if (design_.drag() != DesignModel::Drag::kNone)
            design_shown(design_.release(doc_, x, y, mods));
        return;
    }
    screen_.mouse_up(x, y);
}

void Shell::mouse_double_click(int x, int y) {
    if (!designing()) return;
    // A double-click on empty space does nothing and keeps the selection.
    if (const std::optional<ItemRef> item = hit_item(doc_, doc_.page(), x, y)) {
        design_.set_selection({*item});
        open_item_editor(*item);
    }
}

bool Shell::context_click(int x, int y) {
    if (!designing()) return false;
    follow_page();
    // Any drag in progress is abandoned before the selection changes.
    design_.cancel_drag(doc_);
    const std::optional<ItemRef> item = hit_item(doc_, doc_.page(), x, y);
    // Right-clicking empty space clears the selection; right-clicking a selected item keeps the
    // whole selection, so the menu acts on all of it.
    if (!item)
        design_.clear_selection();
    else if (!design_.selected(*item))
        design_.set_selection({*item});
    design_shown(std::nullopt);
    return true;
}

bool Shell::design_key(DesignKey key) {
    if (!designing()) return false;
    follow_page();
    // Shift turns the grid step into a one-pixel step.
    const int32_t step = shift_ ? 1 : kDesignGrid;
    switch (key) {
        case DesignKey::kEscape:
            // Escape ends a drag first; only when there was no drag does it clear the selection,
            // and with neither it is not taken.
            if (design_.cancel_drag(doc_)) {
                design_shown(std::nullopt);
                return true;
            }
            if (design_.selection().empty()) return false;
            design_.clear_selection();
            design_shown(std::nullopt);
            return true;
        case DesignKey::kLeft:
        case DesignKey::kRight:
        case DesignKey::kUp:
        case DesignKey::kDown: {
            // Arrows are ignored without a selection or during a drag, so the window can use them
            // for something else.
            if (design_.selection().empty() || design_.drag() != DesignModel::Drag::kNone)
                return false;
            // Only one axis moves per key, e.g. kLeft gives dx = -step and dy = 0, and kDown gives
            // dx = 0 and dy = step.
            const int32_t dx = key == DesignKey::kLeft    ? -step
                               : key == DesignKey::kRight ? step
                                                          : 0;
            const int32_t dy = key == DesignKey::kUp ? -step : key == DesignKey::kDown ? step : 0;
            // Pending edits become their own step before the nudge records its own.
            record_change("編集");
            design_shown(design_.nudge(doc_, dx, dy));
            return true;
        }
    }
    return false;
}

bool Shell::designing() const {
    // A pending mouse job takes the mouse away from the design even in drawing mode.
    return mode() == Mode::kDrawing && !mouse_.active();
}

void Shell::design_shown(const std::optional<std::string>& label) {
    // A design edit touches the current page's tags and pictures only.
    if (label) record_change(*label, CommitScope{doc_.page(), false});
    // The page shown is the selection's page now, so follow_page will keep this selection.
    design_page_ = doc_.page();
    ui_.repaint();
    refresh_status();
    ui_.commands_changed();
}

void Shell::record_change(std::string label, CommitScope scope) {
    // A commit that finds nothing changed returns false, and then version_, the modified flag and
    // the commands stay as they were.
    if (!history_.commit(doc_, std::move(label), doc_.page(), scope)) return;
    ++version_;
    doc_.modified = !history_.at_saved();
    // Keeps the design's selection to items that still exist after the change.
    design_.keep_defined(doc_);
    ui_.commands_changed();
}

void Shell::document_changed(std::string_view label) {
    record_change(std::string(label));
}

void Shell::undo(CommandId) {
    take_back(false);
}

void Shell::redo(CommandId) {
    take_back(true);
}

void Shell::take_back(bool redo) {
    // Undo and redo work only in drawing mode without a job or drag; pending edits are committed
    // first, so an undo takes them back as well.
    if (!designing() || design_.drag() != DesignModel::Drag::kNone) return;
    record_change("編集");
    const UndoStep* step = redo ? history_.redo(doc_) : history_.undo(doc_);
    // With nothing to undo or redo, the pending-edit commit above is the only effect.
    if (step == nullptr) return;
    ++version_;
    // Back to the page of the step, with what it changed there selected.
    doc_.current_page = clamp_page(step->page);
    const int page = doc_.page();
    std::vector<ItemRef> items;
    for (const auto& c : step->tags) {
        // Each change index spans all pages: index / kSlotsPerPage is its page and index %
        // kSlotsPerPage its slot, and only the changes on the step's page are selected.
        if (c.index / kSlotsPerPage == page)
            items.push_back({ItemKind::kTag, c.index % kSlotsPerPage});
    }
    for (const auto& c : step->pictures) {
        if (c.index / kSlotsPerPage == page)
            items.push_back({ItemKind::kPicture, c.index % kSlotsPerPage});
    }
    design_.set_selection(std::move(items));
    design_.keep_defined(doc_);
    // An undo or redo can step back to the saved point, clearing the modified mark.
    doc_.modified = !history_.at_saved();
    design_shown(std::nullopt);
}

void Shell::edit_item(CommandId) {
    // The editor opens only when exactly one item is selected.
    if (designing() && design_.selection().size() == 1) open_item_editor(design_.selection()[0]);
}

void Shell::open_item_editor(ItemRef item) {
    const int page = doc_.page();
    record_change("編集");
    // The editor opens on the item's own slot.
    if (item.kind == ItemKind::kTag) {
        doc_.current_tag_no = item.slot;
        // The editor works on a copy of the slot; the document changes only when the editor stores
        // it.
        doc_.editing.tag_work = doc_.tag(page, item.slot);
        doc_.editing.request.tag_start = EditorStart::kWorkCopy;
        // The tag editor is the one for the tag's type, not one chosen by the command.
        dialogs_.edit_tag(tag_editor_dialog(editor_of(doc_.editing.tag_work.tag_type)));
    } else {
        doc_.current_pic_no = item.slot;
        doc_.editing.picture_work = doc_.picture(page, item.slot);
        doc_.editing.request.picture_start = EditorStart::kWorkCopy;
        dialogs_.edit_picture();
    }
    editor_closed();
}

void Shell::delete_items(CommandId) {
    if (!designing()) return;
    record_change("編集");
    // delete_selection gives the step's label, or none when nothing was deleted.
    design_shown(design_.delete_selection(doc_));
}

void Shell::select_all(CommandId) {
    if (!designing()) return;
    design_.select_all(doc_);
    design_shown(std::nullopt);
}

namespace {

// Maps each align command to its operation; align_items and can_align both look commands up here.
constexpr std::pair<CommandId, AlignOp> kAlignCommands[] = {
    {kCmdAlignLeft, AlignOp::kLeft},
    {kCmdAlignRight, AlignOp::kRight},
    {kCmdAlignTop, AlignOp::kTop},
    {kCmdAlignBottom, AlignOp::kBottom},
    {kCmdAlignCentresH, AlignOp::kCentresH},
    {kCmdAlignCentresV, AlignOp::kCentresV},
    {kCmdSameWidth, AlignOp::kSameWidth},
    {kCmdSameHeight, AlignOp::kSameHeight},
    {kCmdDistributeH, AlignOp::kDistributeH},
    {kCmdDistributeV, AlignOp::kDistributeV},
};

// A linear search, with nothing for ids that are not align commands.
std::optional<AlignOp> align_op(CommandId id) {
    for (const auto& [command, op] : kAlignCommands) {
        if (command == id) return op;
    }
    return std::nullopt;
}

}  // namespace

void Shell::align_items(CommandId id) {
    const std::optional<AlignOp> op = align_op(id);
    // A non-align id or a mode other than design does nothing.
    if (!designing() || !op) return;
    record_change("編集");
    design_shown(design_.align(doc_, *op));
}

void Shell::copy_items(CommandId id) {
    if (!designing() || design_.selection().empty()) return;
    const ItemClip clip = kestrel::copy_items(doc_, doc_.page(), design_.selection());
    // Copying puts two forms on the clipboard: the encoded items for a paste in Kestrel and their
    // text for other programs.
    ui_.put_clipboard(encode_clip(clip), clip_text(clip));
    if (id != kCmdCutItems) return;
    record_change("編集");
    // A cut is labelled with the number of items copied, e.g. "切り取り (3 個)".
    if (design_.delete_selection(doc_))
        return design_shown("切り取り (" + std::to_string(clip.items.size()) + " 個)");
    design_shown(std::nullopt);
}

void Shell::paste_items(CommandId id) {
    if (!designing()) return;
    const std::optional<std::string> bytes = ui_.clipboard_items();
    const std::optional<ItemClip> clip = bytes ? decode_clip(*bytes) : std::nullopt;
    // Missing clipboard data and data that fails to decode give the same message.
    if (!clip) return ui_.tell("クリップボードに貼り付けられるタグ・絵画がありません。");
    DeviceOffset offset;
    if (id == kCmdOffsetPaste) {
        const std::optional<DeviceOffset> chosen = dialogs_.offset_paste(*clip);
        // Cancelling the offset dialog cancels the paste; a plain paste uses the default
        // DeviceOffset.
        if (!chosen) return;
        offset = *chosen;
    }
    record_change("編集");
    const PasteResult pasted = kestrel::paste_items(doc_, doc_.page(), *clip, offset,
                                                    design_.page_width(), design_.page_height());
    // A failed paste returns before the selection and the paste step, so the document is left as
    // the earlier record_change saw it.
    if (!pasted.error.empty()) return ui_.tell(pasted.error, kCaption, MessageIcon::kWarning);
    design_.set_selection(pasted.placed);
    // The labels' copies are new comments: the step holds them with the items.
    record_change("貼り付け (" + std::to_string(pasted.placed.size()) + " 個)",
                  CommitScope{doc_.page(), true});
    design_shown(std::nullopt);
}

void Shell::page_offset_paste(DialogId) {
    const PageBuffer& page = doc_.editing.page_clipboard;
    const std::optional<DeviceOffset> offset = dialogs_.offset_paste(page_clip(page));
    if (!offset) return;
    const std::optional<PageBuffer> moved = offset_page(page, *offset);
    // A nullopt here ends the paste with nothing recorded.
    if (!moved) return;  // the dialog lets no offset through that leaves a range
    // The first record_change commits pending edits; the second makes the paste a step of its own.
    record_change("編集");
    paste_page(doc_, *moved);
    doc_.modified = true;
    record_change("ページ貼付");
    ui_.repaint();
}

void Shell::go_to_item(int page, ItemRef item) {
    // Ignored in the run modes and while a mouse job is pending.
    if (mode() != Mode::kDrawing || mouse_.active()) return;
    record_change("編集");
    doc_.current_page = clamp_page(page);
    follow_page();
    // An empty slot gives an empty selection, but the page is still shown.
    design_.set_selection(item_defined(doc_, doc_.page(), item) ? std::vector<ItemRef>{item}
                                                                : std::vector<ItemRef>{});
    design_shown(std::nullopt);
}

bool Shell::can_undo(CommandId) const {
    return history_.can_undo();
}

bool Shell::can_redo(CommandId) const {
    return history_.can_redo();
}

bool Shell::has_selection(CommandId) const {
    return !design_.selection().empty();
}

bool Shell::has_one_selected(CommandId) const {
    return design_.selection().size() == 1;
}

bool Shell::can_align(CommandId id) const {
    const std::optional<AlignOp> op = align_op(id);
    return op && design_.can_align(*op);
}

bool Shell::can_align_any(CommandId) const {
    // The menu entry that groups the align commands is enabled whenever left alignment is
    // possible.
    return design_.can_align(AlignOp::kLeft);
}

void Shell::editor_closed() {
    // The editor may have asked for a mouse job in doc_.editing.request; begin takes it up, and
    // the request is cleared so it is not taken twice.
    mouse_.begin(doc_.editing);
    doc_.editing.request.job = MouseJob::kNone;  // taken up
    ui_.show_mouse_job(mouse_.waiting(), mouse_.active());
    // What the editor stored and did not record itself is one step.
    record_change("登録");
    design_.keep_defined(doc_);
    ui_.repaint();
    refresh_status();
    ui_.commands_changed();
}

void Shell::mouse_step(const MouseStep& step) {
    // A finished job reopens its editor; otherwise the pointer follows the job's waiting and
    // active state.
    if (step.done) return reopen_editor();
    if (step.redraw) ui_.repaint();
    ui_.show_mouse_job(mouse_.waiting(), mouse_.active());
}

void Shell::reopen_editor() {
    // The job and its editor are read before finish clears them.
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
}

void Shell::open_file(const std::string& path) {
    const std::string name = doc_.file_name;
    const bool untitled = doc_.untitled;
    // Same as file_command: the history is reset only if another document became current.
    files_.open_file(path);
    history_follows_file(name, untitled);
    ui_.repaint();
    refresh_status();
}

bool Shell::close_requested() {
    // The file commands' save question decides; false keeps the window open.
    return files_.save_question();
}

void Shell::destroy() {
    // The monitor closes and the link is dropped before the settings are saved.
    dialogs_.close_monitor();
    close_connection();
    save_settings(settings_);  // a failed write is not reported
}

}  // namespace kestrel
