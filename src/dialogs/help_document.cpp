/*
 * Locates the help directory from the program's directory and keeps a PDF copy of the HTML manual.
 * help_pdf_path prefers a PDF beside the manual, rewriting it when it is missing, empty or older
 * than the HTML, and turns to the user's cache directory when writing beside the manual fails.
 * write_help_pdf lays the HTML out on A4 pages through QTextDocument into a ".part" file and
 * renames it over the target. desktop_opener hands a URL to QDesktopServices.
 */
#include "dialogs/help_document.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>
#include <QStandardPaths>
#include <QTextDocument>

#include "shell/help_documents.h"

namespace kestrel {

namespace {

constexpr int kPdfResolution = 300;  // dots per inch of the PDF's layout
constexpr qreal kPageMarginMm = 15.0;

bool up_to_date(const QString& pdf, const QString& html) {
    const QFileInfo p(pdf), h(html);
    // An empty PDF never counts as current; a PDF with the same modification time as the HTML
    // does.
    return p.exists() && p.size() > 0 && p.lastModified() >= h.lastModified();
}

}  // namespace

QString help_directory() {
    const std::filesystem::path program = QCoreApplication::applicationDirPath().toStdString();
    return QString::fromStdString(help_directory(program).string());
}

bool write_help_pdf(const QString& html_path, const QString& pdf_path) {
    QFile html(html_path);
    if (!html.open(QIODevice::ReadOnly)) return false;
    const QString text = QString::fromUtf8(html.readAll());

    // Written beside the target and renamed over it, so a failed run never
    // leaves a cut PDF where the viewer would find it.
    const QString partial = pdf_path + QStringLiteral(".part");
    {
        QPdfWriter writer(partial);
        writer.setResolution(kPdfResolution);
        writer.setTitle(QStringLiteral("Kestrel ユーザーズマニュアル"));
        writer.setCreator(QStringLiteral("Kestrel"));
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                        QMarginsF(kPageMarginMm, kPageMarginMm, kPageMarginMm, kPageMarginMm),
                        QPageLayout::Millimeter));
        QTextDocument document;
        // The base URL lets relative images and links in the manual resolve against its folder.
        document.setBaseUrl(QUrl::fromLocalFile(html_path));
        document.setHtml(text);
        // The writer closes at the end of this block, so the file is complete before its size is
        // checked below.
        document.print(&writer);
    }
    // The old PDF goes first because QFile::rename does not replace an existing file.
    QFile::remove(pdf_path);
    if (QFileInfo(partial).size() == 0 || !QFile::rename(partial, pdf_path)) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

QString help_pdf_path(const QString& directory) {
    const QString html = QDir(directory).filePath(QString::fromUtf8(kHelpManualFile));
    const QString beside = QDir(directory).filePath(QString::fromUtf8(kHelpPdfFile));
    // With no HTML to check against, an existing PDF is returned as it is.
    if (!QFileInfo::exists(html)) return QFileInfo::exists(beside) ? beside : QString();
    if (up_to_date(beside, html)) return beside;
    if (write_help_pdf(html, beside)) return beside;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // An empty cache location, or one that cannot be created, gives an empty path.
    if (cache.isEmpty() || !QDir().mkpath(cache)) return {};
    const QString cached = QDir(cache).filePath(QString::fromUtf8(kHelpPdfFile));
    if (up_to_date(cached, html) || write_help_pdf(html, cached)) return cached;
    return {};
}

DocumentOpener desktop_opener() {
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

}  // namespace kestrel
