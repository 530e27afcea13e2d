// ファイル > 印刷: the document's sheets (as `kestrel-cli screen render` writes
// them to PDF) in the platform's print preview, printed from there.
#pragma once

#include <QPrinter>
#include <QWidget>

#include "canvas/page_sheets.h"

#include "screen/screen_model.h"

namespace kestrel {

// The pages that hold a tag or a picture, or the current page when none does.
std::vector<int> pages_to_print(const ScreenDocument& doc);

// The sheets the print dialog asked `printer` for: its range of sheets,
// their order, and the copies it does not make itself.
SheetJob sheet_job(const QPrinter& printer);

// Modal: the preview of the sheets, with the print dialog behind its print button.
void show_print_preview(QWidget* parent, ScreenDocument& doc);

// Whether the sheets' font (IPAGothic) is there to print with.
bool sheet_font_installed();

}  // namespace kestrel
