/*
 * Shows the document's sheets in Qt's print preview on an A4 portrait printer with 12 mm margins.
 * The sheets are named after the file, or after a fixed name when the file is untitled, and are
 * stamped with the time the preview opened. Qt's paintRequested signal asks for the sheets each
 * time the preview needs them, including the final print. sheet_job then reads the range, the
 * order and the copies from the printer as configured at that moment.
 */
#include "app/print_preview.h"

#include <QDateTime>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "canvas/page_render.h"

namespace kestrel {

std::vector<int> pages_to_print(const ScreenDocument& doc) {
    std::vector<int> pages = used_pages(doc);
    if (pages.empty()) pages.push_back(doc.page());
    return pages;
}

SheetJob sheet_job(const QPrinter& printer) {
    SheetJob job;
    // Without an explicit range, from and to keep the defaults SheetJob gives them.
    if (printer.printRange() == QPrinter::PageRange) {
        job.from = printer.fromPage();
        job.to = printer.toPage();
    }
    job.last_first = printer.pageOrder() == QPrinter::LastPageFirst;
    // Copies and collation are painted here only when the printer cannot make copies itself;
    // otherwise it makes them from one set.
    if (!printer.supportsMultipleCopies()) {
        job.copies = printer.copyCount();
        job.collate = printer.collateCopies();
    }
    return job;
}

bool sheet_font_installed() {
    return SheetFont::load().has_value();
}

void show_print_preview(QWidget* parent, ScreenDocument& doc) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
    const QString name =
        doc.untitled ? QStringLiteral("無題") : QString::fromStdString(doc.file_name);
    printer.setDocName(QFileInfo(name).fileName());
    const SheetOptions options{
        name, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), false};
    const std::vector<int> pages = pages_to_print(doc);
    PageRenderer renderer(doc);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(QStringLiteral("印刷プレビュー"));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, [&](QPrinter* p) {
        paint_sheets(*p, renderer, doc, pages, options, sheet_job(*p));
    });
    preview.exec();
}

}  // namespace kestrel
