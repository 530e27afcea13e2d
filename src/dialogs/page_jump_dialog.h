// The page jump: a page number with "+" and "-"; a thin QDialog over the
// environment form's page reading.
#pragma once

#include <QDialog>

class QLineEdit;

namespace kestrel {

class PageJumpDialog : public QDialog {
    Q_OBJECT
  public:
    explicit PageJumpDialog(int current_page, QWidget* parent = nullptr);

    // After exec(): the page "閉じる" chose (the current page after the close box).
    int page() const { return page_number_; }

  private:
    int page_number_;
    QLineEdit* page_ = nullptr;
};

}  // namespace kestrel
