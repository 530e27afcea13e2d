/*
 * Joins the page to the PLC session: each refresh tick gives the page canvas, character display
 * and keypad entries to the runtime refresher, and presses, releases and typed keys reach the
 * runtime input code only outside drawing mode. The class is its own refresh and input host, so
 * those routines call back into it to set the status text, repaint, draw pressed faces, beep or
 * prepare a switched page.
 */
#include "shell/run_screen.h"

#include "runtime/paint.h"

namespace kestrel {

RunScreen::RunScreen(ScreenDocument& doc, PlcSession& session, ShellUi& ui)
    : doc_(doc), session_(session), ui_(ui) {}

void RunScreen::prepare_page() {
    kestrel::prepare_page(doc_, session_.plc());
}

void RunScreen::build_display_table() {
    kestrel::build_display_table(doc_, runtime_);
}

void RunScreen::refresh_tick() {
    const RefreshTarget target{ui_.page_canvas(), char_display_, entries_, *this};
    if (kestrel::refresh_tick(doc_, session_.plc(), runtime_, target)) ui_.show_drawn();
    // The note shows only when the worker's count differs from the last one seen, so an unchanged
    // count is not re-shown on every tick.
    const uint32_t unsent = session_.plc().unsent_writes.load(std::memory_order_acquire);
    if (unsent != unsent_seen_) {
        unsent_seen_ = unsent;
        ui_.show_note(kUnsentWriteText);
    }
}

void RunScreen::note_refusal() {
    if (input_.refusal != WriteRefusal::kNone) ui_.show_note(write_refusal_text(input_.refusal));
}

void RunScreen::set_status_text(const std::string& text) {
    ui_.set_status_text(kStatusFileName, text);  // the PLC error while there is one
}

void RunScreen::full_repaint() {
    ui_.repaint();
}

void RunScreen::reset_char_display() {
    char_display_.reset();
}

void RunScreen::paint_page(Canvas& canvas, int number_display) {
    kestrel::paint_page(canvas,
                        PaintSources{doc_, session_.plc().images, runtime_, char_display_, entries_,
                                     session_.mode() == Mode::kDrawing, number_display});
}

void RunScreen::mouse_down(int x, int y) {
    // In drawing mode a press does nothing here, so no write can be queued while the page is
    // edited.
    if (session_.mode() == Mode::kDrawing) return;
    press_tags(InputTarget{doc_, session_.plc(), entries_, input_, *this}, x, y);
    ui_.show_drawn();
    note_refusal();
}

void RunScreen::draw_mouse_preview(Canvas& canvas, const MouseEditing& mouse) {
    mouse.draw_preview(canvas, TagDrawContext{char_display_, entries_}, doc_.editing);
}

void RunScreen::mouse_up(int /*x*/, int /*y*/) {
    // Cleared on every release, in any mode, so the next press can switch pages again.
    input_.page_switch_done = false;
    if (session_.mode() != Mode::kDrawing && release_tags(session_.plc(), input_)) ui_.repaint();
}

bool RunScreen::type_key(int typed) {
    if (session_.mode() == Mode::kDrawing) return false;
    if (!type_into_keypad(InputTarget{doc_, session_.plc(), entries_, input_, *this}, typed))
        return false;
    ui_.show_drawn();
    note_refusal();
    return true;
}

void RunScreen::page_switched() {
    // The new page is prepared before the repaint so that the repaint draws it.
    prepare_page();
    ui_.repaint();
}

}  // namespace kestrel
