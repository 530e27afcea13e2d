// The printed form of a screen file: for each page a sheet with a header (file
// name, page, date), the page's picture scaled to the sheet's width and the
// table of its tags. The same sheets go to a printer (through QPainter) and
// to a PDF file (written directly: see sheet_pdf.h).
#pragma once

#include <QPagedPaintDevice>
#include <QPainter>
#include <span>
#include <vector>

#include "canvas/page_render.h"
#include "canvas/sheet_layout.h"

namespace kestrel {

// Draws one laid out sheet, its picture being `picture` (unused when the
// sheet has none); `unit` is the device pixels per point, the painter's origin
// the top left corner of the printable area.
void paint_sheet(QPainter& p, const SheetFont& font, const Sheet& sheet, const QImage& picture,
                 double unit);

// What a print job asks of the sheets (the print dialog leaves these to the
// program): the sheets `from` to `to` counted from 1 (0 and 0: all of them),
// the last sheet first, and the copies the printer does not make itself,
// collated (the whole set again) or not (each sheet again).
struct SheetJob {
    int from = 0;
    int to = 0;
    bool last_first = false;
    int copies = 1;
    bool collate = true;
};

// The sheets a job paints, as indices into `count` sheets, in the order they
// go to the device; empty when the range lies past the last sheet.
std::vector<std::size_t> job_order(std::size_t count, const SheetJob& job);

// Paints the sheets of `pages` that `job` asks for on device (a QPdfWriter or
// a QPrinter), one after another; a table too long for its sheet goes on over
// further sheets with the same header. False when the device cannot be
// painted on.
bool paint_sheets(QPagedPaintDevice& device, PageRenderer& renderer, const DocumentTables& doc,
                  std::span<const int> pages, const SheetOptions& options,
                  const SheetJob& job = {});

}  // namespace kestrel
