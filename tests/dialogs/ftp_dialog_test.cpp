// The FTP transfer dialog, driven by control id against a real FTP server on
// 127.0.0.1. Every test puts the test server into the host field before it
// connects: the default host is a private address that no test may reach.
#include "dialogs/ftp_dialog.h"
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <iterator>

#include "app/program.h"
#include "tests_common/file_text.h"
#include "tests_common/freezing_ftp_server.h"
#include "tests_common/ftp_server.h"
#include "tests_common/hostile_ftp_server.h"
#include "tests_common/temp_dir.h"
#include "widgets/prompter.h"

namespace kestrel {
namespace {

namespace fs = std::filesystem;

// Replaces message boxes with recording: every text and caption told and every question asked is
// kept, so tests compare messages instead of clicking through dialogs.
class RecordingPrompter : public Prompter {
  public:
    void tell(QWidget*, const QString& text, const QString& caption, MessageIcon) override {
        texts.push_back(text.toStdString());
        captions.push_back(caption.toStdString());
    }
    bool ask_yes_no(QWidget*, const QString& text, const QString&) override {
        questions.push_back(text.toStdString());
        // std::exchange returns the armed answer and resets it, so one yes confirms exactly one
        // question; tests set yes again before each delete they want confirmed.
        return std::exchange(yes, false);
    }
    Answer ask_yes_no_cancel(QWidget*, const QString&, const QString&, MessageIcon) override {
        // Three-way questions are always answered with cancel.
        return Answer::kCancel;
    }
    // The texts told since the last call.
    std::vector<std::string> take() { return std::exchange(texts, {}); }

    std::vector<std::string> texts;
    std::vector<std::string> captions;
    std::vector<std::string> questions;
    bool yes = false;  // the answer to the next question; No after it
};

using Texts = std::vector<std::string>;

class FtpDialogTest : public ::testing::Test {
  protected:
    // rate is handed to the test FTP server; only the slow-server fixture below sets it, the other
    // tests use 0.
    explicit FtpDialogTest(int rate = 0) : server(rate) {}

    void SetUp() override {
        ASSERT_TRUE(server.started());
        dialog = std::make_unique<FtpDialog>(nullptr, prompter, "127.0.0.1", local.path());
        dialog->show();
        edit(kFtpIdHost)->setText(QString::fromStdString(server.host()));
    }

    template <typename W = QWidget>
    W* control(int id) {
        // Controls are found by the object name "id" followed by their numeric id, so a control
        // whose object name changes makes this return null.
        return dialog->findChild<W*>(QStringLiteral("id%1").arg(id));
    }
    QLineEdit* edit(int id) { return control<QLineEdit>(id); }
    // Clicks a button and waits until the operation it started has ended.
    Texts press(int id) {
        control<QPushButton>(id)->click();
        // Waits up to 30 s for busy to clear; a time-out records a failure but still returns
        // whatever was told so far.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->busy(); }, 30000));
        // take clears the recorded texts, so each press returns only the messages of its own
        // operation.
        return prompter.take();
    }
    // Reads the names in the order the list displays them, which is sorted, as the first test
    // checks.
    QStringList listed() {
        QStringList names;
        for (int i = 0; i < control<QListWidget>(kFtpIdList)->count(); ++i)
            names << control<QListWidget>(kFtpIdList)->item(i)->text();
        return names;
    }

    FtpServer server;
    TempDir local;
    RecordingPrompter prompter;
    std::unique_ptr<FtpDialog> dialog;
};

TEST_F(FtpDialogTest, OpensWithItsTextsAndTheDefaults) {
    EXPECT_EQ(dialog->windowTitle(), "FTP転送");
    struct Field {
        int id;
        QString text;
        int length;
    };
    // Each field's starting text and maxLength; the destination starts as the default file name
    // inside the local folder.
    const Field fields[] = {
        {kFtpIdLogin, "MELSEC", 61},
        {kFtpIdPassword, "QTRVXK", 61},
        {kFtpIdDirectory, "", 61},
        {kFtpIdFile, "MAIN1.QPG", 257},
        {kFtpIdDestination, QString::fromStdString((local.path() / "MAIN1.QPG").string()), 257},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.id);
        ASSERT_NE(edit(f.id), nullptr);
        EXPECT_EQ(edit(f.id)->text(), f.text);
        EXPECT_EQ(edit(f.id)->maxLength(), f.length);
    }
    EXPECT_EQ(edit(kFtpIdPassword)->echoMode(), QLineEdit::Password);
    // A fresh dialog shows the default PLC address it was given.
    FtpDialog fresh(nullptr, prompter, "127.0.0.1", local.path());
    // id414 is the host field looked up by its literal name; the fixture's dialog already had its
    // host replaced, so a second dialog is needed to see the default.
    EXPECT_EQ(fresh.findChild<QLineEdit*>("id414")->text(), "127.0.0.1");

    const std::pair<int, QString> buttons[] = {
        {kFtpIdConnect, "FTP接続"},       {kFtpIdDisconnect, "FTP切断"},
        {kFtpIdDownload, "ダウンロード"}, {kFtpIdUpload, "アップロード"},
        {kFtpIdDelete, "ファイル削除"},   {kFtpIdDir, "DIR"},
        {kFtpIdClose, "閉じる"},
    };
    for (const auto& [id, text] : buttons) {
        ASSERT_NE(control<QPushButton>(id), nullptr) << id;
        EXPECT_EQ(control<QPushButton>(id)->text(), text);
    }
    EXPECT_EQ(control<QLabel>(kFtpIdNote)->text(),
              "上書きは禁止。元のファイルを削除してから書込。");
    EXPECT_TRUE(control<QListWidget>(kFtpIdList)->isSortingEnabled());
}

TEST_F(FtpDialogTest, TheEdgesOfTheTwoStates) {
    // Before connecting, download reports not connected, disconnect tells nothing, and a second
    // connect reports that the dialog is already connected.
    EXPECT_EQ(press(kFtpIdDownload), Texts{"接続されていません"});
    EXPECT_EQ(press(kFtpIdDisconnect), Texts{});
    EXPECT_EQ(press(kFtpIdConnect), Texts{"FTPに接続しました"});
    EXPECT_EQ(press(kFtpIdConnect), Texts{"すでに接続済みです"});

    // An empty directory: the search finds nothing and the list stays empty.
    EXPECT_EQ(press(kFtpIdDir), Texts{"ファイル検索に失敗しました"});
    EXPECT_TRUE(listed().isEmpty());
    std::ofstream(local.path() / "MAIN1.QPG") << "program";
    const std::string here = (local.path() / "MAIN1.QPG").string();
    // Upload sends the local file under the name in the file field, MAIN1.QPG.
    EXPECT_EQ(press(kFtpIdUpload), Texts{"アップロードが完了しました\n" + here + " → MAIN1.QPG"});
    std::ofstream(server.home() / "b.QPG") << "b";
    std::ofstream(server.home() / "A.QPG") << "a";
    EXPECT_EQ(press(kFtpIdDir), Texts{"ファイル検索が完了しました"});
    // The list sorts by character code, so b.QPG, starting with a lowercase letter, comes after
    // both uppercase names.
    EXPECT_EQ(listed(), (QStringList{"A.QPG", "MAIN1.QPG", "b.QPG"}));

    // Download refuses to overwrite: with MAIN1.QPG already in the local folder it fails, and the
    // local file keeps its content.
    EXPECT_EQ(press(kFtpIdDownload), Texts{"ダウンロードに失敗しました。\nMAIN1.QPG → " + here +
                                           "\n保存先に同じ名前のファイルがあります"});
    EXPECT_EQ(read_file(local.path() / "MAIN1.QPG"), "program");
    fs::remove(local.path() / "MAIN1.QPG");
    EXPECT_EQ(press(kFtpIdDownload), Texts{"ダウンロードが完了しました\nMAIN1.QPG → " + here});
    EXPECT_EQ(read_file(local.path() / "MAIN1.QPG"), "program");
    auto* progress = dialog->findChild<QProgressBar*>("progress");
    // After a finished download the progress bar stays full.
    EXPECT_EQ(progress->value(), progress->maximum());
    prompter.yes = true;
    EXPECT_EQ(press(kFtpIdDelete), Texts{"ファイル削除が完了しました\nMAIN1.QPG"});
    EXPECT_FALSE(fs::exists(server.home() / "MAIN1.QPG"));
    prompter.yes = true;
    // The file is already gone, so the server refuses this second confirmed delete; both deletes
    // still asked first.
    EXPECT_EQ(press(kFtpIdDelete),
              Texts{"ファイル削除に失敗しました\nMAIN1.QPG\nサーバーが拒否しました"});
    EXPECT_EQ(prompter.questions, Texts(2, "MAIN1.QPG を削除しますか？"));

    dialog->close();
    // Closing while connected disconnects and tells two messages in this order.
    EXPECT_EQ(prompter.take(), (Texts{"FTPから切断しました", "Internetから切断しました"}));
    // captions is never cleared by take, so this checks every message told during the test.
    for (const std::string& caption : prompter.captions)
        EXPECT_EQ(caption, "FTP通信");
}

// While connected the fields are greyed and show the names in use; a name
// clicked in the listing becomes the file of the next operation.
TEST_F(FtpDialogTest, WhatIsShownIsWhatIsUsed) {
    std::ofstream(server.home() / "MAIN1.QPG") << "main";
    std::ofstream(server.home() / "UP1.QPG") << "up";
    const std::vector<int> ids = {kFtpIdLogin,     kFtpIdPassword, kFtpIdHost,
                                  kFtpIdDirectory, kFtpIdFile,     kFtpIdDestination};
    EXPECT_EQ(press(kFtpIdConnect), Texts{"FTPに接続しました"});
    // While connected, every field is disabled.
    for (int id : ids)
        EXPECT_FALSE(edit(id)->isEnabled()) << id;
    EXPECT_EQ(press(kFtpIdDir), Texts{"ファイル検索が完了しました"});
    auto* list = control<QListWidget>(kFtpIdList);
    const QList<QListWidgetItem*> up = list->findItems("UP1.QPG", Qt::MatchExactly);
    ASSERT_EQ(up.size(), 1);
    const QRect at = list->visualItemRect(up[0]);
    // Clicking a listed name copies it into the file field and points the destination at that name
    // in the local folder.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
    EXPECT_EQ(edit(kFtpIdFile)->text(), "UP1.QPG");
    EXPECT_EQ(edit(kFtpIdDestination)->text(),
              QString::fromStdString((local.path() / "UP1.QPG").string()));

    // いいえ deletes nothing and says nothing more.
    EXPECT_EQ(press(kFtpIdDelete), Texts{});
    // The question names the clicked file, not the default MAIN1.QPG.
    EXPECT_EQ(prompter.questions, Texts{"UP1.QPG を削除しますか？"});
    EXPECT_TRUE(fs::exists(server.home() / "UP1.QPG"));
    EXPECT_EQ(press(kFtpIdDownload), Texts{"ダウンロードが完了しました\nUP1.QPG → " +
                                           (local.path() / "UP1.QPG").string()});
    EXPECT_EQ(read_file(local.path() / "UP1.QPG"), "up");
    prompter.yes = true;
    EXPECT_EQ(press(kFtpIdDelete), Texts{"ファイル削除が完了しました\nUP1.QPG"});
    EXPECT_FALSE(fs::exists(server.home() / "UP1.QPG"));
    // Only the clicked file was deleted; MAIN1.QPG is untouched.
    EXPECT_TRUE(fs::exists(server.home() / "MAIN1.QPG"));

    // The messages of disconnecting don't matter to this test, so the result is dropped.
    press(kFtpIdDisconnect);
    for (int id : ids)
        EXPECT_TRUE(edit(id)->isEnabled()) << id;
    // Not connected: no question, only the operation's message.
    EXPECT_EQ(press(kFtpIdDelete), Texts{"接続されていません"});
    // Still 2, both from the earlier deletes: nothing was asked while not connected.
    EXPECT_EQ(prompter.questions.size(), 2u);
}

// A server's names reach the list escaped, as kestrel-cli ftp ls prints them.
TEST(FtpDialogHostileServer, TheListShowsNamesEscaped) {
    HostileFtpServer server("odd-names");
    ASSERT_TRUE(server.started());
    TempDir local;
    RecordingPrompter prompter;
    FtpDialog dialog(nullptr, prompter, "127.0.0.1", local.path());
    dialog.show();
    dialog.findChild<QLineEdit*>(QStringLiteral("id%1").arg(kFtpIdHost))
        ->setText(QString::fromStdString(server.host()));
    // Connect, then list, each waited out before the next click; ASSERT stops the test if either
    // does not finish.
    for (const int id : {kFtpIdConnect, kFtpIdDir}) {
        dialog.findChild<QPushButton*>(QStringLiteral("id%1").arg(id))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.busy(); }, 30000));
    }
    const auto* list = dialog.findChild<QListWidget*>(QStringLiteral("id%1").arg(kFtpIdList));
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    // Each unprintable byte appears as \x with two uppercase hex digits and a backslash is
    // doubled; plain names pass unchanged and the list stays sorted.
    EXPECT_EQ(names,
              (QStringList{"\\x1B[31mred\\x1B[0m.QPG", "back\\\\slash.QPG", "bad\\xFF\\xFE.QPG",
                           "lone\\x0Dcr.QPG", "nul\\x00cut.QPG", "plain.QPG"}));
}

// Three refusals in a row: a wrong password, a directory the server lacks, and an empty
// destination field, each leaving the dialog not connected.
TEST_F(FtpDialogTest, ARefusedConnectionStaysNotConnected) {
    edit(kFtpIdPassword)->setText("WRONG");
    EXPECT_EQ(press(kFtpIdConnect), Texts{"接続中にエラー発生"});
    edit(kFtpIdPassword)->setText("QTRVXK");
    edit(kFtpIdDirectory)->setText("NONE");
    EXPECT_EQ(press(kFtpIdConnect), Texts{"ディレクトリの設定ができません"});
    edit(kFtpIdDestination)->clear();
    EXPECT_EQ(press(kFtpIdConnect), Texts{"アカウント・ホスト名・ファイル名が設定されていません"});
    EXPECT_EQ(press(kFtpIdDir), Texts{"接続されていません"});
    // Never connected, so closing tells nothing.
    dialog->close();
    EXPECT_EQ(prompter.take(), Texts{});
}

class FtpDialogSlowServerTest : public FtpDialogTest {
  protected:
    FtpDialogSlowServerTest() : FtpDialogTest(1024 * 1024) {}  // 20 s for 20 MB
};

TEST_F(FtpDialogSlowServerTest, ADownloadShowsItsProgressAndCanBeCancelledOrClosed) {
    // 20 MiB is 20,971,520 bytes, the number the progress text must show, and keeps the download
    // running long enough to cancel or close midway.
    std::ofstream(server.home() / "MAIN1.QPG") << std::string(20 * 1024 * 1024, 'p');
    EXPECT_EQ(press(kFtpIdConnect), Texts{"FTPに接続しました"});
    auto* progress = dialog->findChild<QProgressBar*>("progress");
    auto* cancel = dialog->findChild<QPushButton*>("cancel");
    // The same download is given up twice on one connection: first with the cancel button, then by
    // closing the dialog.
    for (const bool by_closing : {false, true}) {
        SCOPED_TRACE(by_closing ? "closed" : "cancelled");
        control<QPushButton>(kFtpIdDownload)->click();
        EXPECT_TRUE(dialog->busy());
        EXPECT_FALSE(control<QPushButton>(kFtpIdDownload)->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return progress->value() > 0; }, 10000));
        // With a 20 MiB file the bar's maximum is 1000, not the byte count.
        EXPECT_EQ(progress->maximum(), 1000);
        EXPECT_TRUE(dialog->findChild<QLabel*>("progressText")->text().contains("20,971,520"));
        if (by_closing) {
            control<QPushButton>(kFtpIdClose)->click();
            // busy is already false right after the click, with no waiting, so closing does not
            // wait for the transfer to end.
            EXPECT_FALSE(dialog->busy());
            // Given up by closing: no failure message, only the disconnect.
            EXPECT_EQ(prompter.take(), (Texts{"FTPから切断しました", "Internetから切断しました"}));
        } else {
            cancel->click();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->busy(); }, 10000));
            EXPECT_EQ(prompter.take(),
                      Texts{"ダウンロードに失敗しました。\nMAIN1.QPG → " +
                            (local.path() / "MAIN1.QPG").string() + "\n中止しました"});
            // After a cancel the download button is enabled again.
            EXPECT_TRUE(control<QPushButton>(kFtpIdDownload)->isEnabled());
        }
        // Either way the interrupted download leaves no file behind in the local folder.
        EXPECT_TRUE(fs::is_empty(local.path()));
    }
}

// Against a server that stops answering, an operation would hold the worker for the
// connect time-out (10 s) or the no-progress time-out (30 s), and the QUIT on closing
// would hold the window itself; closing cancels the one and cuts the other short.
TEST_F(FtpDialogTest, ClosingWhileTheServerSaysNothingReturnsAtOnce) {
    const Texts disconnected{"FTPから切断しました", "Internetから切断しました"};
    struct Case {
        const char* what;
        std::string freeze_at;
        int button;  // pressed once connected (or to connect); 0: none
        Texts told_on_closing;
    };
    // freeze_at names the command the server stops answering at; the empty one in the first case
    // goes with no greeting at all.
    const Case cases[] = {
        {"no greeting", "", kFtpIdConnect, {}},
        {"no answer to the listing", "EPSV", kFtpIdDir, disconnected},
        {"no answer to the QUIT", "QUIT", 0, disconnected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreezingFtpServer frozen(c.freeze_at);
        // Each case gets a fresh dialog against its own frozen server; assigning to dialog
        // destroys the one from SetUp or from the previous case.
        dialog = std::make_unique<FtpDialog>(nullptr, prompter, "127.0.0.1", local.path());
        dialog->show();
        edit(kFtpIdHost)->setText(QString::fromStdString(frozen.host()));
        // Except in the connect case, connecting must succeed first, since the freeze comes later
        // in the exchange.
        if (c.button != kFtpIdConnect) {
            EXPECT_EQ(press(kFtpIdConnect), Texts{"FTPに接続しました"});
        }
        if (c.button != 0) {
            control<QPushButton>(c.button)->click();
            EXPECT_TRUE(dialog->busy());
        }
        if (c.button != 0) {
            // Closing is timed only once the server reports that it has frozen, so the operation
            // is really stuck.
            EXPECT_TRUE(QTest::qWaitFor([&] { return frozen.frozen(); }));
        }
        const auto start = std::chrono::steady_clock::now();
        control<QPushButton>(kFtpIdClose)->click();
        const auto took = std::chrono::steady_clock::now() - start;
        // Two seconds is far below either time-out, so a close that waited for one of them fails
        // here.
        EXPECT_LT(took, std::chrono::seconds(2));
        EXPECT_FALSE(dialog->busy());
        EXPECT_FALSE(dialog->isVisible());
        // A close during the connect itself tells nothing, since no connection was made.
        EXPECT_EQ(prompter.take(), c.told_on_closing);
    }
}

TEST(FtpDialogLauncher, TheMenuOpensItOnTheDefaultAddressAndNoPasswordIsStored) {
    FtpServer server;
    ASSERT_TRUE(server.started());
    TempDir start;
    Texts told;
    QString shown_host;
    {
        // recorded stays valid only while p owns the prompter, so take is called inside this
        // scope.
        Program p(load_settings(start.path()));
        auto prompter = std::make_unique<RecordingPrompter>();
        RecordingPrompter& recorded = *prompter;
        p.window().set_prompter(std::move(prompter));
        // The FTP dialog is modal, so trigger below returns only once it closes; the zero-delay
        // timer runs this lambda inside the dialog's event loop to drive it.
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<FtpDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            auto* host = d->findChild<QLineEdit*>("id414");
            shown_host = host->text();
            host->setText(QString::fromStdString(server.host()));  // before connecting
            d->findChild<QLineEdit*>(QStringLiteral("id%1").arg(kFtpIdFile))->setText("UP1.QPG");
            // id317 and id334 are looked up by literal name; going by the messages expected below,
            // the first click connects and the second closes the dialog, disconnecting on the way.
            d->findChild<QPushButton*>("id317")->click();
            EXPECT_TRUE(QTest::qWaitFor([&] { return !d->busy(); }, 30000));
            d->findChild<QPushButton*>("id334")->click();
        });
        p.window().action(kCmdFtp)->trigger();
        told = recorded.take();
    }
    // Shown only: the test connects to 127.0.0.1.
    EXPECT_EQ(shown_host, QString::fromStdString(default_plc_host()));
    EXPECT_EQ(told,
              (Texts{"FTPに接続しました", "FTPから切断しました", "Internetから切断しました"}));
    const std::string ini = read_file(start.path() / "Kestrel.ini");
    // The password in the dialog must not reach the settings file, while an [FTP] section must.
    EXPECT_EQ(ini.find("QTRVXK"), std::string::npos);
    EXPECT_NE(ini.find("[FTP]"), std::string::npos) << ini;

    // The next run opens on the host and file name of this one.
    FtpRemembered shown;
    QString destination;
    {
        Program p(load_settings(start.path()));
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<FtpDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            shown = d->remembered();
            destination =
                d->findChild<QLineEdit*>(QStringLiteral("id%1").arg(kFtpIdDestination))->text();
            // reject closes the dialog without connecting, so trigger returns.
            d->reject();
        });
        p.window().action(kCmdFtp)->trigger();
    }
    // Host and file name come back from the first run.
    EXPECT_EQ(shown, (FtpRemembered{server.host(), "", "UP1.QPG"}));
    // The destination is rebuilt from the remembered file name.
    EXPECT_TRUE(destination.endsWith("/UP1.QPG")) << destination.toStdString();
}

}  // namespace
}  // namespace kestrel
