// A ShellUi that records what the shell showed and answers questions from a script.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "tests_common/recording_canvas.h"

namespace kestrel {

class FakeShellUi : public ShellUi {
  public:
    struct Message {
        std::string text;
        std::string caption;
        bool owned;
        MessageIcon icon = MessageIcon::kNone;
    };
    std::vector<Message> told;
    std::vector<std::string> asked;
    std::deque<bool> answers;  // empty: answer yes
    // Yes/No/Cancel questions: the texts asked, and the answers (empty: Cancel).
    std::vector<std::string> asked_three_way;
    std::deque<Answer> three_way_answers;
    // File dialogs: the ones shown, and the paths chosen (empty or nullopt: cancel).
    std::vector<FileDialogOptions> file_dialogs;
    std::deque<std::optional<std::string>> chosen_files;
    int repaints = 0;
    int closes = 0;
    std::string status[4];

    void tell(std::string_view text, std::string_view caption, MessageIcon icon,
              bool owned) override {
        told.push_back({std::string(text), std::string(caption), owned, icon});
    }
    bool ask_yes_no(std::string_view text, std::string_view) override {
        asked.emplace_back(text);
        if (answers.empty()) return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    Answer ask_yes_no_cancel(std::string_view text, std::string_view, MessageIcon) override {
        asked_three_way.emplace_back(text);
        if (three_way_answers.empty()) return Answer::kCancel;
        const Answer a = three_way_answers.front();
        three_way_answers.pop_front();
        return a;
    }
    std::optional<std::string> choose_file(const FileDialogOptions& options) override {
        file_dialogs.push_back(options);
        if (chosen_files.empty()) return std::nullopt;
        auto path = chosen_files.front();
        chosen_files.pop_front();
        return path;
    }
    void set_status_text(int part, const std::string& text) override { status[part] = text; }
    void repaint() override { ++repaints; }
    void close_window() override { ++closes; }
    Canvas& page_canvas() override { return canvas; }
    void show_drawn() override { ++shows; }
    // The clipboard as one process-wide clipboard holds it.
    void put_clipboard(const std::string& items, const std::string& text) override {
        clipboard_items_ = items;
        clipboard_text = text;
    }
    std::optional<std::string> clipboard_items() override { return clipboard_items_; }
    std::optional<std::string> clipboard_items_;
    std::string clipboard_text;

    RecordingCanvas canvas;
    int shows = 0;
};

}  // namespace kestrel
