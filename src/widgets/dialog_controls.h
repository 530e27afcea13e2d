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

#include <functional>

#include "shell/dialogs.h"

namespace kestrel {

// What a dialog's "ﾍﾙﾌﾟ" button calls with the dialog's topic.
using HelpRequest = std::function<void(HelpTopic topic)>;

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

// The width a title bar needs to show `caption` whole: the window manager's
// icon and buttons beside the caption, which it draws in a font of its own.
int caption_room(const QString& caption);
// Fixes a small dialog at the size of its contents, but wide enough that its
// title bar shows the whole caption instead of cutting it to "ペ… プ".
void fix_size_showing_caption(QWidget* dialog);

// Where a tool window of `size` (its frame) opens next to the window framed by
// `owner`: to its right, else its left, below, above; when it fits on no side,
// over the window but below `menu_bottom` (the menu bar stays reachable).
// Always within `screen` as far as the size allows.
QPoint beside_owner(const QRect& owner, int menu_bottom, const QSize& size, const QRect& screen);
// Moves `window` (not shown yet, or shown) to beside_owner() of `owner`, on
// the owner's screen; `menu_bar` may be null.
void place_beside(QWidget* window, const QWidget* owner, const QWidget* menu_bar);

}  // namespace kestrel
