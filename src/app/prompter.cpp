/*
 * Shows messages and questions as modal QMessageBox dialogs parented to the given owner. exec
 * blocks until the user answers. to_qt maps the program's icons to Qt's, and kNone or any unlisted
 * value gives no icon. A yes/no question counts anything but Yes, such as closing the box, as no.
 */
#include "app/prompter.h"

#include <QMessageBox>

namespace kestrel {

namespace {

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
        box.exec();
    }
    bool ask_yes_no(QWidget* owner, const QString& text, const QString& caption) override {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No,
                        owner);
        return box.exec() == QMessageBox::Yes;
    }
    Answer ask_yes_no_cancel(QWidget* owner, const QString& text, const QString& caption,
                             MessageIcon icon) override {
        QMessageBox box(to_qt(icon), caption, text,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, owner);
        // Escape, closing the box or any other result counts as kCancel, so only an explicit Yes
        // or No changes anything.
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

std::unique_ptr<Prompter> make_message_box_prompter() {
    return std::make_unique<MessageBoxPrompter>();
}

}  // namespace kestrel
