// Controls of the settings dialogs named by their numeric ids: buttons,
// labels, and edit fields for small decimal numbers that refuse, key by key,
// anything that cannot become a number within their range (a minus, letters,
// 256 for an address part, 0 for a port).
#pragma once

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

#include "shell/dialogs.h"

namespace kestrel {

class RangeValidator : public QValidator {
  public:
    RangeValidator(int low, int high, QObject* parent)
        : QValidator(parent), low_(low), high_(high) {}
    State validate(QString& input, int& pos) const override;

  private:
    int low_;
    int high_;
};

// A right-aligned edit for low..high holding as many characters as high has digits.
QLineEdit* make_number_field(int control_id, int low, int high, QWidget* parent = nullptr);

// "id<n>": the objectName that carries a control's numeric id.
QString control_name(int control_id);

// "dlg<n>": the objectName that carries a dialog's number.
QString dialog_name(DialogId dialog);

// A push button that Enter does not press unless it is made the default.
QPushButton* make_button(int control_id, const char* text);
QLabel* make_label(int control_id, const char* text);

// The page number field with its "+" and "-" (the environment dialog's start
// page, the page jump); `page` is set to the field.
QHBoxLayout* make_page_row(QWidget* owner, QLineEdit*& page);

}  // namespace kestrel
