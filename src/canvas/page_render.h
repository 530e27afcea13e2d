// Pages of a screen document drawn off the window: the picture drawing mode
// shows, by the same painter, for a file rendered or printed.
#pragma once

#include <QImage>
#include <memory>
#include <vector>

#include "canvas/qt_canvas.h"
#include "plc/plc_state.h"
#include "runtime/paint.h"
#include "screen/screen_model.h"

namespace kestrel {

// The page as the main window shows it: its client area, the window's 896 x
// 660 pixels less the menu bar and the status bar.
inline constexpr int kPageWidth = 896;
inline constexpr int kPageHeight = 619;

// The pages that hold a tag or a picture, in order.
std::vector<int> used_pages(const DocumentTables& doc);

class PageRenderer {
  public:
    // The document's current page is moved while a page is painted and put back.
    explicit PageRenderer(ScreenDocument& doc);
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    // Page `page` (0..99) as drawing mode paints it, with the tag numbers over
    // it when asked (as F6 shows them). The image lives until the next call.
    const QImage& paint(int page, bool numbers);

  private:
    ScreenDocument& doc_;
    std::unique_ptr<PlcShared> plc_;
    RuntimeState runtime_;
    CharDisplay chars_;
    KeypadEntries entries_;
    QImage image_;
    QtCanvas canvas_;
};

}  // namespace kestrel
