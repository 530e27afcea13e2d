// The printed form of a screen file: for each page a sheet with a header (file
// name, page, date), the page's picture scaled to the sheet's width and the
// table of its tags. The same sheets go to a PDF file and to a printer.
#pragma once

#include <QPagedPaintDevice>
#include <QString>
#include <span>
#include <string>
#include <vector>

#include "canvas/page_render.h"

namespace kestrel {

// One row of a page's tag table, as UTF-8 texts.
struct TagRow {
    int slot;
    std::string kind;     // the type's name ("PBL-緑"; "type 6" for a code no type has)
    std::string input;    // the input device as typed ("M200"), or empty
    std::string output;   // the output device, or empty
    std::string comment;  // the comment the tag shows as its label, on one line
};
// The defined tags of a page, in slot order.
std::vector<TagRow> tag_rows(const DocumentTables& doc, int page);

struct SheetOptions {
    QString file_name;     // shown in each header
    QString date;          // shown in each header ("2026-12-13 14:05")
    bool numbers = false;  // the tag numbers over the picture, as F6 shows them
};

// Paints the sheets of `pages` on device (a QPdfWriter or a QPrinter), one
// after another; a table too long for its sheet goes on over further sheets
// with the same header. False when the device cannot be painted on.
bool paint_sheets(QPagedPaintDevice& device, PageRenderer& renderer, const DocumentTables& doc,
                  std::span<const int> pages, const SheetOptions& options);

}  // namespace kestrel
