/*
 * A non-modal help window over a QTextBrowser with contents, back, forward and close buttons,
 * where back and forward follow the browser's history signals. show_topic and show_project_page
 * both go through show_document, which records the anchor and either shows an inline message
 * naming a missing file or loads the file's URL with the anchor as its fragment. The free
 * functions reuse the window that is a direct child of the owner, or make one, then show, raise
 * and activate it.
 */
#include "dialogs/help_window.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "shell/help_documents.h"

namespace kestrel {

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 600;

HelpWindow* help_window_of(QWidget* owner, const QString& directory) {
    if (owner != nullptr) {
        // Only direct children are searched; a window made with no owner is never found again, so
        // each call without an owner makes a new window.
        if (auto* existing = owner->findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly))
            return existing;
    }
    return new HelpWindow(directory, owner);
}

void bring_up(HelpWindow* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

HelpWindow::HelpWindow(QString directory, QWidget* parent)
    : QDialog(parent, Qt::Window), directory_(std::move(directory)), browser_(new QTextBrowser) {
    setWindowTitle(QStringLiteral("Kestrel ヘルプ"));
    setModal(false);
    // A window with no owner deletes itself on close; an owned one is only hidden and is reused by
    // the next call.
    if (parent == nullptr) setAttribute(Qt::WA_DeleteOnClose);
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    browser_->setOpenLinks(true);
    // Links are followed inside this browser; with external links off, none is handed to the
    // desktop.
    browser_->setOpenExternalLinks(false);
    // The search path lets relative names resolve in the help directory.
    browser_->setSearchPaths({directory_});

    auto* contents = new QPushButton(QStringLiteral("目次"));
    auto* back = new QPushButton(QStringLiteral("戻る"));
    auto* forward = new QPushButton(QStringLiteral("進む"));
    auto* close = new QPushButton(QStringLiteral("閉じる"));
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(contents, &QPushButton::clicked, this, [this] { show_topic(kHelpContents); });
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_);
    resize(kWidth, kHeight);
}

void HelpWindow::show_topic(int topic) {
    show_document(QString::fromUtf8(kHelpManualFile), QString::fromStdString(help_anchor(topic)));
}

void HelpWindow::show_project_page() {
    show_document(QString::fromUtf8(kProjectPageFile), QString());
}

void HelpWindow::show_document(const QString& file, const QString& anchor) {
    const QString path = QDir(directory_).filePath(file);
    // Set before the existence check, so anchor() reports the requested section even when the file
    // is missing.
    anchor_ = anchor;
    if (!QFileInfo::exists(path)) {
        browser_->setHtml(
            QStringLiteral("<p>ヘルプファイルが見つかりません：%1</p>").arg(path.toHtmlEscaped()));
        return;
    }
    QUrl url = QUrl::fromLocalFile(path);
    if (!anchor.isEmpty()) url.setFragment(anchor);
    browser_->setSource(url);
    if (!anchor.isEmpty()) browser_->scrollToAnchor(anchor);
}

HelpWindow* show_help(QWidget* owner, const QString& directory, int topic) {
    HelpWindow* window = help_window_of(owner, directory);
    window->show_topic(topic);
    bring_up(window);
    return window;
}

HelpWindow* show_project_page(QWidget* owner, const QString& directory) {
    HelpWindow* window = help_window_of(owner, directory);
    window->show_project_page();
    bring_up(window);
    return window;
}

}  // namespace kestrel
