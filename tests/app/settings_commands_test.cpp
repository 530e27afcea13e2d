// The settings and help commands of the running program: the menu opens the
// real dialogs, what they return reaches the connection and Kestrel.ini, and
// every help entry opens the help window at its section.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/program.h"
#include "dialogs/help_window.h"
#include "tests_common/plcsim_process.h"
#include "tests_common/recording_prompter.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

// The build directory, where kestrel_help.pdf is expected; tests point the help directory
// elsewhere to make the manual missing.
const QString kShipped = QStringLiteral(KESTREL_BINARY_DIR);

class SettingsCommands : public ::testing::Test {
  protected:
    // dir_ is declared before program_ and so is built first, which makes dir_.path() valid here.
    // The window owns the recording prompter while prompter_ keeps a plain pointer to it, so
    // message boxes are recorded instead of shown. The document opener only records the URL and
    // reports success, so no viewer is launched.
    SettingsCommands() : program_(load_settings(dir_.path())) {
        auto prompter = std::make_unique<RecordingPrompter>();
        prompter_ = prompter.get();
        program_.window().set_prompter(std::move(prompter));
        program_.dialogs().set_help_directory(kShipped);
        program_.dialogs().set_document_opener([this](const QUrl& url) {
            opened_.push_back(url);
            return true;
        });
    }

    // Runs the command; `act` works the modal dialog it opens, found as the
    // active modal widget once the dialog runs.
    void with_dialog(int command, std::function<void(QWidget*)> act) {
        // The zero-delay timer fires inside the modal loop that the command starts, so the active
        // modal widget is the dialog. If the command opens no loop, the timer has not fired when
        // command returns, and acted stays false.
        bool acted = false;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            act(dialog);
            acted = true;
            // Closing a dialog that act left open ends its modal loop, so command can return.
            if (dialog->isVisible()) dialog->close();  // never leave the test hanging
        });
        program_.shell().command(command);
        EXPECT_TRUE(acted);
    }

    // Only direct children are searched, so the main window's help window and a dialog's own help
    // window are told apart.
    HelpWindow* help_window_of(QWidget* owner) {
        return owner->findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
    }

    std::string ini() {
        std::ifstream in(dir_.path() / "Kestrel.ini");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    TempDir dir_;
    Program program_;
    RecordingPrompter* prompter_ = nullptr;
    std::vector<QUrl> opened_;
};

// Controls are found by an object name of "id" followed by the number, for example id301. A failed
// ASSERT here returns only from this helper.
void click(QWidget* dialog, int id) {
    auto* b = dialog->findChild<QPushButton*>(QStringLiteral("id%1").arg(id));
    ASSERT_NE(b, nullptr) << id;
    b->click();
}

void set_text(QWidget* dialog, int id, const QString& text) {
    auto* e = dialog->findChild<QLineEdit*>(QStringLiteral("id%1").arg(id));
    ASSERT_NE(e, nullptr) << id;
    e->setText(text);
}

TEST_F(SettingsCommands, NewAddressIsWhereOnLineConnectsAndKestrelIniHoldsIt) {
    // Port 0 lets the simulator choose a free port, which is read back through sim.port().
    PlcsimProcess sim({"--port", "0", "--set", "D100=1234"});
    ASSERT_TRUE(sim.started());
    const QString port = QString::number(sim.port());
    with_dialog(kCmdPlcConnection, [&](QWidget* d) {
        EXPECT_EQ(d->objectName(), "dlg205");
        set_text(d, 438, "127"), set_text(d, 439, "0"), set_text(d, 442, "0");
        set_text(d, 443, "1"), set_text(d, 412, port);
        click(d, 301);
    });
    EXPECT_EQ(program_.settings().plc_ip1, 127);
    EXPECT_EQ(program_.settings().plc_port, sim.port());

    with_dialog(kCmdEnvironment, [&](QWidget* d) {
        // The refresh field is in tens of milliseconds: "25" becomes 25 × 10 = 250 ms. Field 435
        // sets the start page used when going online.
        set_text(d, 442, "25");
        set_text(d, 435, "3");
        click(d, 326);
    });
    EXPECT_EQ(program_.settings().refresh_ms_lan, 250);

    // Going online connects to the address just set and jumps to the start page.
    program_.shell().command(kCmdOnline);
    ASSERT_EQ(program_.shell().mode(), Mode::kOnline) << "connected to the simulator";
    EXPECT_EQ(program_.document().current_page, 3) << "the start page just set";
    program_.shell().command(kCmdDrawingMode);

    // Kestrel.ini is written with CRLF line endings, so each expected key=value line is matched
    // together with "\r\n".
    program_.window().close();  // saves the settings
    const std::string text = ini();
    const std::vector<std::string> lines{"ip_no1=127",
                                         "ip_no2=0",
                                         "ip_no3=0",
                                         "ip_no4=1",
                                         "port_no=" + port.toStdString(),
                                         "draw_time_lan=250",
                                         "state_draw_no=3"};
    for (const std::string& line : lines)
        EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << line << "\n" << text;
}

// Button 302 in the connection dialog and 314 in the environment dialog leave the settings
// unchanged. In the page jump dialog, 314 applies the page, while the close box leaves it where it
// was.
TEST_F(SettingsCommands, CancelAndClosingChangeNothingAndPageJumpMovesThePage) {
    const Settings before = program_.settings();
    with_dialog(kCmdPlcConnection, [](QWidget* d) {
        set_text(d, 438, "10");
        click(d, 302);
    });
    with_dialog(kCmdEnvironment, [](QWidget* d) {
        set_text(d, 442, "50");
        click(d, 314);
    });
    EXPECT_EQ(program_.settings(), before);

    with_dialog(kCmdPageJump, [](QWidget* d) {
        set_text(d, 435, "57");
        click(d, 314);
    });
    EXPECT_EQ(program_.document().current_page, 57);
    with_dialog(kCmdPageJump, [](QWidget* d) {
        set_text(d, 435, "5");
        d->close();  // the close box
    });
    EXPECT_EQ(program_.document().current_page, 57);
}

TEST_F(SettingsCommands, EveryHelpEntryOpensTheHelpWindowAtItsSection) {
    MainWindow& w = program_.window();
    program_.shell().command(kCmdWinHelp);
    HelpWindow* help = help_window_of(&w);
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->anchor(), "contents");

    // The editors' and dialogs' topics, as their help buttons ask for them.
    for (int topic = 1; topic <= kLastHelpTopic; ++topic) {
        program_.dialogs().help(static_cast<HelpTopic>(topic));
        EXPECT_EQ(help_window_of(&w), help) << "the same window, reused";
        EXPECT_EQ(help->anchor(), QStringLiteral("topic%1").arg(topic));
    }

    program_.shell().command(kCmdMakerPage);
    EXPECT_TRUE(help->anchor().isEmpty());
    EXPECT_TRUE(help->browser()->toPlainText().contains(QStringLiteral("Kestrel について")));

    // The PDF manual is handed to the document opener, and no message is shown.
    program_.shell().command(kCmdPdfHelp);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], QUrl::fromLocalFile(kShipped + "/kestrel_help.pdf"));
    EXPECT_TRUE(prompter_->boxes.empty());

    // In a directory without the manual, the opener is not called, and the message names the path
    // it looked for.
    program_.dialogs().set_help_directory(QString::fromStdString(dir_.path().string()));
    program_.shell().command(kCmdPdfHelp);
    EXPECT_EQ(opened_.size(), 1u) << "no manual there: nothing to open";
    ASSERT_EQ(prompter_->boxes.size(), 1u);
    EXPECT_TRUE(prompter_->boxes[0].text.startsWith(QStringLiteral("PDFﾍﾙﾌﾟを開けません。")));
    EXPECT_TRUE(
        prompter_->boxes[0].text.endsWith(QStringLiteral("/kestrel_help.pdf がありません。")))
        << prompter_->boxes[0].text.toStdString();

    // The manual is there but nothing on the system shows a PDF: the message says so.
    program_.dialogs().set_help_directory(kShipped);
    program_.dialogs().set_document_opener([](const QUrl&) { return false; });
    program_.shell().command(kCmdPdfHelp);
    ASSERT_EQ(prompter_->boxes.size(), 2u);
    EXPECT_TRUE(prompter_->boxes[1].text.contains(kShipped + QStringLiteral("/kestrel_help.pdf")));
    EXPECT_TRUE(prompter_->boxes[1].text.contains(
        QStringLiteral("PDF を表示するプログラムが見つかりません")))
        << prompter_->boxes[1].text.toStdString();
}

// The help buttons, 303 and 315, open the help window as a child of the modal dialog, so it can be
// used while the dialog still blocks the main window; 302 and 314 then close the dialog.
TEST_F(SettingsCommands, DialogHelpButtonsOpenAWindowTheModalDialogDoesNotBlock) {
    struct Case {
        int command;
        int help_button;
        int close_button;
        const char* anchor;
    };
    for (const Case& c :
         {Case{kCmdPlcConnection, 303, 302, "topic5"}, Case{kCmdEnvironment, 315, 314, "topic7"}}) {
        SCOPED_TRACE(c.anchor);
        with_dialog(c.command, [&](QWidget* d) {
            click(d, c.help_button);
            HelpWindow* help = help_window_of(d);
            ASSERT_NE(help, nullptr) << "a child of the modal dialog";
            EXPECT_TRUE(help->isVisible());
            EXPECT_EQ(help->anchor(), c.anchor);
            click(d, c.close_button);
        });
    }
}

// Button 301 closes the about box; with_dialog would close it anyway if it stayed open.
TEST_F(SettingsCommands, AboutBoxOpensAndCloses) {
    with_dialog(kCmdAbout, [](QWidget* d) {
        EXPECT_EQ(d->objectName(), "dlg201");
        click(d, 301);
    });
}

}  // namespace
}  // namespace kestrel
