// デバイスオフセット貼付: two offsets (word and bit devices) and the preview of
// every device before and after; a thin QDialog over OffsetPasteModel. OK is
// off while a field is no number or a device would leave its range.
#pragma once

#include <QDialog>

#include "runtime/offset_paste_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kestrel {

class OffsetPasteDialog : public QDialog {
    Q_OBJECT
  public:
    explicit OffsetPasteDialog(const ItemClip& clip, QWidget* parent = nullptr);

    // After exec() == Accepted: the offsets chosen.
    DeviceOffset offset() const { return model_.offset().value_or(DeviceOffset{}); }
    QLineEdit* word_field() const { return word_; }
    QLineEdit* bit_field() const { return bit_; }
    QTableWidget* table() const { return table_; }
    QLabel* status_line() const { return status_; }
    QPushButton* ok_button() const { return ok_; }

  private:
    void follow_fields();

    OffsetPasteModel model_;
    QLineEdit* word_ = nullptr;
    QLineEdit* bit_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace kestrel
