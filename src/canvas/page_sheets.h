// The printed form of a screen file: for each page a sheet with a header (file
// name, page, date), the page's picture scaled to the sheet's width and the
// table of its tags. The same sheets go to a printer (through QPainter) and
// to a PDF file (written directly: see sheet_pdf.h).
#pragma once

#include <QPagedPaintDevice>
#include <QPainter>
#include <span>

#include "canvas/page_render.h"
#include "canvas/sheet_layout.h"

namespace kestrel {

// Draws one laid out sheet, its picture being `picture` (unused when the
// sheet has none); `unit` is the device pixels per point, the painter's origin
// the top left corner of the printable area.
void paint_sheet(QPainter& p, const SheetFont& font, const Sheet& sheet, const QImage& picture,
                 double unit);

// Paints the sheets of `pages` on device (a QPdfWriter or a QPrinter), one
// after another; a table too long for its sheet goes on over further sheets
// with the same header. False when the device cannot be painted on.
bool paint_sheets(QPagedPaintDevice& device, PageRenderer& renderer, const DocumentTables& doc,
                  std::span<const int> pages, const SheetOptions& options);

}  // namespace kestrel
