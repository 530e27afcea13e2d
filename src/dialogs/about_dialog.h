// The about box: Kestrel's picture, the version, the compiler and Qt this build
// uses, and the maker.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPainterPath>
#include <QStringList>

namespace kestrel {

// A kestrel hovering with spread wings, seen from below, centred on (cx, cy):
// 88 units across, 36 high. The about box's picture and the program's icon.
QPainterPath kestrel_shape(qreal cx, qreal cy);

// The about box's picture, 200 x 104 pixels, drawn for Kestrel.
QImage about_picture();

// The lines under the picture: the version, the compiler, Qt (built with and
// running on), the maker.
QStringList about_lines();

class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace kestrel
