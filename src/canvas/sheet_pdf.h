// The sheets of a screen file as a PDF file written directly: content streams
// of our own, the sheets' font embedded as a subset (its glyphs addressed by
// number, with a map back to the characters so that text can be copied out),
// and each page's picture as a losslessly compressed image.
#pragma once

#include <QIODevice>
#include <QImage>
#include <QString>
#include <span>
#include <string>
#include <vector>

#include "canvas/page_render.h"
#include "canvas/sheet_layout.h"

namespace kestrel {

// An A4 portrait sheet with margins of 12 mm, in points.
inline constexpr double kA4Width = 210 * 72 / 25.4;
inline constexpr double kA4Height = 297 * 72 / 25.4;
inline constexpr double kSheetMargin = 12 * 72 / 25.4;

// Writes the PDF file holding `sheets` (laid out on the printable area of A4
// sheets with kSheetMargin) with the pictures `renderer` paints; `title` goes
// into the document's information. False when a write failed or the font
// could not be embedded (the device then holds part of a file).
bool write_sheets_pdf(QIODevice& device, SheetFont& font, std::span<const Sheet> sheets,
                      PageRenderer& renderer, bool numbers, const QString& title);

}  // namespace kestrel
