// A ShellUi that records what the shell showed and answers questions from a script.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/core/shell.h"
#include "tests_common/recording_canvas.h"

namespace kestrel {

class FakeShellUi : public ShellUi {
  public:
    struct Message {
        std::string text;
        std::string caption;
        bool owned;
    };
    std::vector<Message> told;
    std::vector<std::string> asked;
    std::deque<bool> answers;  // empty: answer yes
    std::vector<int> dialogs;
    std::vector<int> help;
    int repaints = 0;
    int closes = 0;
    std::string status[4];

    void tell(std::string_view text, std::string_view caption, MessageIcon, bool owned) override {
        told.push_back({std::string(text), std::string(caption), owned});
    }
    bool ask_yes_no(std::string_view text, std::string_view) override {
        asked.emplace_back(text);
        if (answers.empty()) return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    void set_status_text(int part, const std::string& text) override { status[part] = text; }
    void repaint() override { ++repaints; }
    void open_dialog(int id) override { dialogs.push_back(id); }
    void open_help(int id) override { help.push_back(id); }
    void close_window() override { ++closes; }
    Canvas& page_canvas() override { return canvas; }
    void show_drawn() override { ++shows; }

    RecordingCanvas canvas;
    int shows = 0;
};

}  // namespace kestrel
