// A Prompter for dialog tests: records every message box and answers the
// questions from a script.
#pragma once

#include <QString>
#include <deque>
#include <vector>

#include "widgets/prompter.h"

namespace kestrel {

class RecordingPrompter : public Prompter {
  public:
    struct Box {
        QString text;
        QString caption;
    };
    std::vector<Box> boxes;
    std::deque<Answer> answers;  // for ask_yes_no_cancel, in order; Cancel when empty

    void tell(QWidget*, const QString& text, const QString& caption, MessageIcon) override {
        boxes.push_back({text, caption});
    }
    bool ask_yes_no(QWidget*, const QString& text, const QString& caption) override {
        boxes.push_back({text, caption});
        return next() == Answer::kYes;
    }
    Answer ask_yes_no_cancel(QWidget*, const QString& text, const QString& caption,
                             MessageIcon) override {
        boxes.push_back({text, caption});
        return next();
    }

  private:
    Answer next() {
        if (answers.empty()) return Answer::kCancel;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
};

}  // namespace kestrel
