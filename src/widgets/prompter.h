// Message boxes behind a replaceable interface, so tests can answer them.
#pragma once

#include <QString>
#include <memory>

#include "shell/shell.h"

class QMessageBox;
class QWidget;

namespace kestrel {

class Prompter {
  public:
    virtual ~Prompter() = default;
    virtual void tell(QWidget* owner, const QString& text, const QString& caption,
                      MessageIcon icon) = 0;
    virtual bool ask_yes_no(QWidget* owner, const QString& text, const QString& caption) = 0;
    virtual Answer ask_yes_no_cancel(QWidget* owner, const QString& text, const QString& caption,
                                     MessageIcon icon) = 0;
};

// The QMessageBox one.
std::unique_ptr<Prompter> make_message_box_prompter();

// Widens a message box so that the window manager's title bar shows its whole
// caption: a box sized to a short text ("OFF-LINEに設定しました") would cut a
// long caption ("PLCと接続が出来ません！") to "PLCと接…".
void fit_caption(QMessageBox& box);

}  // namespace kestrel
