// A Canvas that records every call as one line of text, for tests.
#pragma once

#include <string>
#include <vector>

#include "runtime/canvas.h"

namespace kestrel {

// Turns each drawing call into one line of text appended to calls, so a test can compare what was
// drawn, in order, with expected strings; nothing is drawn.
class RecordingCanvas : public Canvas {
  public:
    // One entry per call, oldest first; nothing here clears it, so a second drawing pass adds
    // after the first.
    std::vector<std::string> calls;

    void draw_bitmap(int id, int x, int y, int w, int h) override {
        // For example draw_bitmap(3, 10, 20, 32, 16) records "bitmap 3 10,20 32x16".
        add("bitmap " + std::to_string(id) + " " + xy(x, y) + " " + std::to_string(w) + "x" +
            std::to_string(h));
    }
    void draw_tag_text(int x, int y, std::string_view text) override {
        add("text " + xy(x, y) + " \"" + std::string(text) + "\"");
    }
    void draw_text_in_rect(const Rect& r, std::string_view text, bool centred) override {
        // The centred flag picks "label", otherwise "rtext", so both kinds stay apart; a centred
        // rect from (0,0) to (40,12) gives "label 0,0-40,12" and the quoted text.
        add(std::string(centred ? "label " : "rtext ") + xy(r.left, r.top) + "-" +
            xy(r.right, r.bottom) + " \"" + std::string(text) + "\"");
    }
    void draw_line(int x1, int y1, int x2, int y2) override {
        add("line " + xy(x1, y1) + "-" + xy(x2, y2));
    }
    void draw_overlay_text(int x, int y, std::string_view text) override {
        add("overlay " + xy(x, y) + " \"" + std::string(text) + "\"");
    }
    void clear() override { add("clear"); }
    void beep() override { add("beep"); }
    void draw_stale(const Rect& r) override {
        add("stale " + xy(r.left, r.top) + "-" + xy(r.right, r.bottom));
    }
    void draw_pressed(const Rect& r) override {
        add("pressed " + xy(r.left, r.top) + "-" + xy(r.right, r.bottom));
    }

  private:
    static std::string xy(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }
    void add(std::string s) { calls.push_back(std::move(s)); }
};

}  // namespace kestrel
