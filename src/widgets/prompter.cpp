/*
 * Shows the program's message boxes through QMessageBox. Each call builds a modal box on the stack
 * for the given owner, widens it with fit_caption so the title bar shows the whole caption, runs
 * it with exec() and turns the button pressed into the caller's answer. make_message_box_prompter
 * hands out this implementation behind the Prompter interface, and the object keeps no state
 * between calls.
 */
#include "widgets/prompter.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "widgets/dialog_controls.h"

namespace kestrel {

namespace {

// kNone leaves the switch and ends at NoIcon; any value not listed in the switch ends there too.
QMessageBox::Icon to_qt(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::kInformation:
            return QMessageBox::Information;
        case MessageIcon::kWarning:
            return QMessageBox::Warning;
        case MessageIcon::kError:
            return QMessageBox::Critical;
        case MessageIcon::kQuestion:
            return QMessageBox::Question;
        case MessageIcon::kNone:
            break;
    }
    return QMessageBox::NoIcon;
}

class MessageBoxPrompter : public Prompter {
  public:
    void tell(QWidget* owner, const QString& text, const QString& caption,
              MessageIcon icon) override {
        QMessageBox box(to_qt(icon), caption, text, QMessageBox::Ok, owner);
        fit_caption(box);
        box.exec();
    }
    bool ask_yes_no(QWidget* owner, const QString& text, const QString& caption) override {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No,
                        owner);
        fit_caption(box);
        return box.exec() == QMessageBox::Yes;
    }
    // No is made the default button, so Enter answers No here, and true comes back only when Yes
    // is pressed.
    bool confirm(QWidget* owner, const QString& text, const QString& caption) override {
        QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                        owner);
        box.setDefaultButton(QMessageBox::No);
        fit_caption(box);
        return box.exec() == QMessageBox::Yes;
    }
    Answer ask_yes_no_cancel(QWidget* owner, const QString& text, const QString& caption,
                             MessageIcon icon) override {
        QMessageBox box(to_qt(icon), caption, text,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner);
        fit_caption(box);
        // Escape or the title bar's close button gives neither Yes nor No, so those answers fall
        // to the default branch and count as kCancel.
        switch (box.exec()) {
            case QMessageBox::Yes:
                return Answer::kYes;
            case QMessageBox::No:
                return Answer::kNo;
            default:
                return Answer::kCancel;
        }
    }
};

}  // namespace

// The spacer goes in a new row under everything else and spans every column, so it adds width
// without moving the text or the buttons; a box whose layout is not a grid is left at its own
// size.
void fit_caption(QMessageBox& box) {
    const int wanted = caption_room(box.windowTitle());
    // QMessageBox sizes itself to its contents and ignores a minimum width:
    // a spacer across its grid is what widens it.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

std::unique_ptr<Prompter> make_message_box_prompter() {
    return std::make_unique<MessageBoxPrompter>();
}

}  // namespace kestrel
