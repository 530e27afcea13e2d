// A Prompter for end-to-end runs: keeps the texts it is told, answers a yes/no
// question with `yes` (yes unless told) and a yes/no/cancel one with no (so
// nothing is saved on the way out).
#pragma once

#include <QString>
#include <vector>

#include "widgets/prompter.h"

namespace kestrel {

class QuietPrompter : public Prompter {
  public:
    std::vector<QString> told;
    bool yes = true;
    void tell(QWidget*, const QString& text, const QString&, MessageIcon) override {
        told.push_back(text);
    }
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return yes; }
    Answer ask_yes_no_cancel(QWidget*, const QString&, const QString&, MessageIcon) override {
        return Answer::kNo;
    }
};

}  // namespace kestrel
