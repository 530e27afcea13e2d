// The run screen: the page as it runs OFF-LINE and ON-LINE. It keeps the
// refresh state, the character display and the keypad entries, takes the
// operator's mouse and paints the page in every mode.
#pragma once

#include <string>

#include "runtime/input.h"
#include "runtime/keypad.h"
#include "runtime/refresh.h"
#include "runtime/tag_draw.h"
#include "screen/screen_model.h"
#include "shell/plc_session.h"
#include "shell/shell.h"

namespace kestrel {

class RunScreen : public ShellScreen, private RefreshHost, private InputHost {
  public:
    RunScreen(ScreenDocument& doc, PlcSession& session, ShellUi& ui);

    void prepare_page() override;
    void build_display_table() override;
    void refresh_tick() override;
    void reset_char_display() override;
    void clear_error_shown() override { runtime_.error_shown = false; }
    bool link_failed() const override { return runtime_.stale; }
    void paint_page(Canvas& canvas, int number_display) override;
    // Operator input outside drawing mode.
    void mouse_down(int x, int y) override;
    void mouse_up(int x, int y) override;
    bool type_key(int typed) override;
    void draw_mouse_preview(Canvas& canvas, const MouseEditing& mouse) override;

    RuntimeState& runtime() { return runtime_; }
    CharDisplay& char_display() { return char_display_; }
    KeypadEntries& entries() { return entries_; }
    InputState& input() { return input_; }

  private:
    // RefreshHost: the error text in the file-name part of the status bar, and
    // the full repaint of a page switch.
    void set_status_text(const std::string& text) override;
    void full_repaint() override;
    // InputHost: what a press changes is drawn on the page at once.
    void show_entry_line(int32_t tag_x, int32_t tag_y, const EntryLine& line) override {
        draw_entry_line(ui_.page_canvas(), tag_x, tag_y, line);
    }
    void show_pressed(const Rect& face) override { ui_.page_canvas().draw_pressed(face); }
    void beep() override { ui_.page_canvas().beep(); }
    void page_switched() override;
    // The status bar says why the operator's last write went nowhere.
    void note_refusal();

    ScreenDocument& doc_;
    PlcSession& session_;
    ShellUi& ui_;
    RuntimeState runtime_;
    CharDisplay char_display_;
    KeypadEntries entries_;
    InputState input_;
    uint32_t unsent_seen_ = 0;  // the worker's count of unsent writes, as last told
};

}  // namespace kestrel
