// The help documents as they ship beside the program: the help window at each
// topic's section, the manual's links, and the PDF made by the build or on request.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <thread>

#include "dialogs/help_document.h"
#include "dialogs/help_window.h"
#include "shell/help_documents.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

// The build folder, where the manual and the PDF lie beside the program.
const QString kShipped = QStringLiteral(KESTREL_BINARY_DIR);

QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text of the first line shown at the top of the browser.
QString top_line(QTextBrowser* browser) {
    // A point a few pixels inside the browser's top-left corner falls on the first visible line,
    // so the block found is whatever the scroll position puts at the top.
    const QTextCursor c = browser->cursorForPosition(QPoint(4, 4));
    return c.block().text();
}

TEST(HelpWindow, EachTopicOpensAtItsSection) {
    struct Case {
        int topic;
        const char* heading;
    };
    const Case cases[] = {
        {kHelpBitIo, "4.1 Bit入出力（ボタン・ランプ）"},
        {kHelpNumericIo, "4.2 数値入出力"},
        {kHelpCharIo, "4.3 文字入出力"},
        {kHelpPicture, "4.5 絵画（文字・ライン・ＢＯＸ）"},
        {kHelpPlcConnection, "8.1 PLC接続設定"},
        {kHelpMonitor, "6. デバイスモニタ"},
        {kHelpEnvironment, "8.2 環境設定"},
        {kHelpNumericSet, "4.4 数値設定ボタン"},
        {kHelpContents, "Kestrel ユーザーズマニュアル"},  // back up from further down
    };
    // Every topic is shown for the same owner, so after the first call each topic reuses and
    // scrolls the window that is already open.
    QWidget owner;
    HelpWindow* window = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        HelpWindow* shown = show_help(&owner, kShipped, c.topic);
        if (window) {
            EXPECT_EQ(shown, window) << "one help window per owner, reused";
        }
        window = shown;
        // Waiting until the window is exposed lets layout and scrolling finish before the top line
        // is read.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(window->anchor(), QString::fromStdString(help_anchor(c.topic)));
        EXPECT_EQ(top_line(window->browser()), QString::fromUtf8(c.heading));
    }
}

TEST(HelpWindow, ProjectPageAndAMissingManualAreShownInTheWindow) {
    QWidget owner;
    HelpWindow* window = show_project_page(&owner, kShipped);
    EXPECT_TRUE(window->browser()->toPlainText().contains(QStringLiteral("Kestrel について")));
    // The project page is shown without an anchor.
    EXPECT_TRUE(window->anchor().isEmpty());

    TempDir empty;
    // A window pointed at an empty folder shows a not-found text in its browser instead of the
    // manual.
    HelpWindow bare(QString::fromStdString(empty.path().string()));
    bare.show_topic(kHelpPlcConnection);
    EXPECT_TRUE(
        bare.browser()->toPlainText().contains(QStringLiteral("ヘルプファイルが見つかりません")));
}

QStringList captures(const QString& text, const QString& pattern) {
    QStringList found;
    // Collects the first capture group of each match, in document order.
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(1);
    return found;
}

TEST(HelpManual, EveryLinkOfTheManualHasItsSectionAndEveryTopicHasOne) {
    const QString html = QString::fromUtf8(read_file(kShipped + "/" + kHelpManualFile));
    ASSERT_FALSE(html.isEmpty());
    QSet<QString> names;
    // The anchor names of the manual's sections.
    for (const QString& name : captures(html, QStringLiteral(R"re(<a name="([^"]+)")re")))
        names.insert(name);
    // Each topic from 0 through kLastHelpTopic needs an anchor in the manual.
    for (int topic = 0; topic <= kLastHelpTopic; ++topic)
        EXPECT_TRUE(names.contains(QString::fromStdString(help_anchor(topic)))) << topic;
    // Each internal link must land on one of those anchors.
    for (const QString& link : captures(html, QStringLiteral(R"re(href="#([^"]+)")re")))
        EXPECT_TRUE(names.contains(link)) << link.toStdString();
    // What the manual must explain, among the rest.
    for (const char* text : {"状態：作画Mode", "状態：OFFLINE", "状態：DEBUG中", "状態：MONITOR",
                             "PLC通信異常 エラー番号", "<td>07</td>", "<td>08</td>", "<td>25</td>",
                             "kestrel-plcsim", "暗号化せず"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(text))) << text;
}

bool looks_like_pdf(const QByteArray& bytes) {
    // The header, the trailer after trailing whitespace, and at least one page object; the key
    // must be followed by a newline, a space, > or /, so /Type /Pages is not counted.
    return bytes.startsWith("%PDF-") && bytes.trimmed().endsWith("%%EOF") &&
           bytes.count("/Type /Page\n") + bytes.count("/Type /Page ") +
                   bytes.count("/Type /Page>") + bytes.count("/Type /Page/") >=
               1;
}

TEST(HelpPdf, TheBuildPutsAFreshPdfBesideTheProgram) {
    const QString pdf = kShipped + "/" + kHelpPdfFile;
    EXPECT_TRUE(looks_like_pdf(read_file(pdf)));
    // An up-to-date PDF comes back by its path and is used as it is.
    EXPECT_EQ(help_pdf_path(kShipped), pdf) << "up to date: used as it is";
}

TEST(HelpPdf, MadeOnRequestWhenMissingOrOlderThanTheManual) {
    TempDir dir;
    const QString d = QString::fromStdString(dir.path().string());
    // Without the manual no PDF is made and the path is empty.
    EXPECT_TRUE(help_pdf_path(d).isEmpty()) << "no manual, no PDF";

    ASSERT_TRUE(QFile::copy(kShipped + "/" + kHelpManualFile, d + "/" + kHelpManualFile));
    const QString made = help_pdf_path(d);
    EXPECT_EQ(made, d + "/" + kHelpPdfFile);
    EXPECT_TRUE(looks_like_pdf(read_file(made)));
    // No .part file may be left beside the finished PDF.
    EXPECT_FALSE(QFileInfo::exists(made + ".part"));

    // A PDF older than the manual is made again.
    QFile stale(made);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
    stale.write("old");
    stale.flush();
    // The file time is set a day back after writing, so the stale file counts as older than the
    // manual.
    stale.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime);
    stale.close();
    // The same path comes back, and it now holds a real PDF again instead of the three stale
    // bytes.
    EXPECT_EQ(help_pdf_path(d), made);
    EXPECT_TRUE(looks_like_pdf(read_file(made)));
}

}  // namespace
}  // namespace kestrel
