// The help documents beside the program: where they lie, the manual's PDF form
// made from its HTML, and opening that PDF.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace kestrel {

// The directory of the help documents: beside the program, or in the share
// folder of the prefix it is installed in (shell/help_documents.h).
QString help_directory();

// Lays out the manual `html_path` on A4 pages and writes it to `pdf_path`.
// False when the manual cannot be read or the PDF cannot be written.
bool write_help_pdf(const QString& html_path, const QString& pdf_path);

// The manual's PDF in `directory`, made from the HTML there when it is missing
// or older than the HTML; made in the user's cache directory when `directory`
// cannot be written. Empty when there is no manual to make it from.
QString help_pdf_path(const QString& directory);

// Opens a document with the desktop's viewer; replaceable so tests see the call.
using DocumentOpener = std::function<bool(const QUrl&)>;
DocumentOpener desktop_opener();

}  // namespace kestrel
