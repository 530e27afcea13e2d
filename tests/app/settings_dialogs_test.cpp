// The PLC connection, environment, page jump and about dialogs driven through
// their real widgets, found by control id.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "dialogs/about_dialog.h"
#include "dialogs/environment_dialog.h"
#include "dialogs/page_jump_dialog.h"
#include "dialogs/plc_connection_dialog.h"
#include "tests_common/env_var.h"
#include "tests_common/recording_prompter.h"
#include "tests_common/settings_form_cases.h"
#include "tests_common/temp_dir.h"

namespace kestrel {
namespace {

// Finds a child by the object name "id" followed by the number, so id 608 is looked up as "id608".
// A missing control, or one of another type, is reported as a non-fatal failure and gives a null
// pointer, so the test still runs its other checks.
template <typename W>
W* control(QWidget* dialog, int id) {
    W* w = dialog->findChild<W*>(QStringLiteral("id%1").arg(id));
    EXPECT_NE(w, nullptr) << "control " << id;
    return w;
}

// Sends a real left mouse click, so the button's clicked signal fires as it would for a user. A
// missing button is skipped, because control has already reported it.
void click(QWidget* dialog, int id) {
    QPushButton* b = control<QPushButton>(dialog, id);
    if (b) QTest::mouseClick(b, Qt::LeftButton);
}

// QLineEdit::setText does not run the field's validator, so any text can be put in this way, as a
// paste could.
void set_text(QWidget* dialog, int id, const char* text) {
    control<QLineEdit>(dialog, id)->setText(QString::fromUtf8(text));
}

// Reads the field as it stands, after whatever the dialog filled in or kept.
QString text_of(QWidget* dialog, int id) {
    return control<QLineEdit>(dialog, id)->text();
}

// Typed key by key, so the field's own checks apply.
QString typed(QWidget* dialog, int id, const char* keys) {
    // The field is cleared first so each case starts from empty. keyClicks sends one key event per
    // character, so a key the field refuses is dropped on its own and the rest are kept.
    QLineEdit* edit = control<QLineEdit>(dialog, id);
    edit->clear();
    QTest::keyClicks(edit, QString::fromLatin1(keys));
    return edit->text();
}

// The prompter and help_topics are declared before dialog. They are built before the dialog that
// is handed references to them, and destroyed after it, since members are destroyed in reverse
// order.
struct PlcDialog {
    RecordingPrompter prompter;
    std::vector<int> help_topics;
    std::unique_ptr<PlcConnectionDialog> dialog;
    PlcDialog(const Settings& s, std::vector<ComPort> ports) {
        dialog = std::make_unique<PlcConnectionDialog>(
            s, std::move(ports), prompter, [this](int topic) { help_topics.push_back(topic); });
        // Shown so that later checks can see the dialog hide itself when OK or Cancel is clicked.
        dialog->show();
    }
    // Looked up again on each call, not cached.
    QComboBox* com() { return control<QComboBox>(dialog.get(), 608); }
};

// Stored settings appear in the fields and radio buttons. The fixed serial-line texts appear as
// labels, and help reports the dialog's topic.
TEST(PlcConnectionDialog, ShowsTheSettingsWithTheExactTexts) {
    Settings s;
    s.plc_ip1 = 10, s.plc_ip2 = 1, s.plc_ip3 = 2, s.plc_ip4 = 3, s.plc_port = 5000;
    s.ascii_code = 1;
    PlcDialog d(s, {});
    QWidget* w = d.dialog.get();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("PLC接続設定"));
    EXPECT_EQ(text_of(w, 438), "10");
    EXPECT_EQ(text_of(w, 443), "3");
    EXPECT_EQ(text_of(w, 412), "5000");
    // With ascii_code 1 and the default connection mode, the ASCII choice (661) and the LAN choice
    // (663) start checked.
    EXPECT_TRUE(control<QRadioButton>(w, 661)->isChecked());
    EXPECT_TRUE(control<QRadioButton>(w, 663)->isChecked());
    const std::pair<int, const char*> texts[] = {
        {661, "アスキー"}, {662, "バイナリ"}, {663, "LAN選択"}, {664, "RS232C選択"},
        {301, "OK"},       {302, "ｷｬﾝｾﾙ"},    {303, "ﾍﾙﾌﾟ"},
    };
    for (const auto& [id, text] : texts) {
        // Both radio buttons and push buttons are QAbstractButtons, so one loop checks all their
        // texts. An ASSERT ends the test before text() could be called on null.
        auto* b = w->findChild<QAbstractButton*>(QStringLiteral("id%1").arg(id));
        ASSERT_NE(b, nullptr) << id;
        EXPECT_EQ(b->text(), QString::fromUtf8(text)) << id;
    }
    // Every label's text is gathered, so each fixed text is found whatever layout holds it.
    QStringList labels;
    for (QLabel* l : w->findChildren<QLabel*>())
        labels << l->text();
    for (const char* fixed : {"ﾎﾞｰﾚｰﾄ：19200", "ﾃﾞｰﾀｰﾋﾞｯﾄ：8", "ﾊﾟﾘﾃｨﾁｪｯｸ：無し", "ｽﾄｯﾌﾟﾋﾞｯﾄ：1bit",
                              "MCﾌﾟﾛﾄｺﾙ：形式5", "IPアドレス", "ポート番号", "COM番号"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(fixed))) << fixed;
    // Help calls the callback given at construction, once, with the dialog's topic.
    click(w, 303);
    EXPECT_EQ(d.help_topics, std::vector<int>{kHelpPlcConnection});
}

TEST(PlcConnectionDialog, ListsTheMachinesPortsInTextOrderAndKeepsAnUnlistedStoredPort) {
    TempDir tty;  // a tty class without serial ports: the overrides alone
    std::vector<std::unique_ptr<EnvVar>> env;
    // All of KESTREL_COM1 to KESTREL_COM255 are cleared first. Then only COM1, COM2 and COM10 are
    // set. The vector keeps every EnvVar alive for the whole test.
    for (int n = 1; n <= 255; ++n)
        env.push_back(std::make_unique<EnvVar>("KESTREL_COM" + std::to_string(n), nullptr));
    env.push_back(std::make_unique<EnvVar>("KESTREL_COM2", "/dev/null"));
    env.push_back(std::make_unique<EnvVar>("KESTREL_COM10", "/dev/pts/99"));
    env.push_back(std::make_unique<EnvVar>("KESTREL_COM1", "/dev/pts/98"));
    Settings s;  // COM3
    PlcDialog d(s, list_com_ports(tty.path()));
    QStringList items;
    for (int i = 0; i < d.com()->count(); ++i)
        items << d.com()->itemText(i);
    // Items sort as text, so COM10 comes before COM2. The stored COM3 is not in the list but is
    // still the combo's current text, so a stored port is kept even when the machine does not list
    // it.
    EXPECT_EQ(items, (QStringList{"COM1", "COM10", "COM2"}));
    EXPECT_EQ(d.com()->currentText(), "COM3");

    // Next to the combo: the device the chosen number stands for.
    auto* device = d.dialog->findChild<QLabel*>(QStringLiteral("comDevice"));
    ASSERT_NE(device, nullptr);
    // Index 2 is COM2, which maps to /dev/null, an existing device shown bare. Index 1 is COM10,
    // which maps to /dev/pts/99; the test expects that device to be absent, so its path is marked
    // "（ありません）".
    d.com()->setCurrentIndex(2);
    EXPECT_EQ(device->text(), "/dev/null");
    d.com()->setCurrentIndex(1);
    EXPECT_EQ(device->text(), QStringLiteral("/dev/pts/99（ありません）"));
    // COM3 is put back before OK, so the accepted settings compare equal to the input as a whole.
    d.com()->setEditText("COM3");

    click(d.dialog.get(), 301);
    EXPECT_EQ(d.dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(d.prompter.boxes.empty());
    EXPECT_EQ(d.dialog->settings().com_port, 3);
    EXPECT_EQ(d.dialog->settings(), s);
}

TEST(PlcConnectionDialog, ComTextIsTakenOrToldAndTheAddressTypedStays) {
    for (const ComTextCase& c : kComTextCases) {
        SCOPED_TRACE(c.com_text);
        Settings s;
        PlcDialog d(s, {});
        QWidget* w = d.dialog.get();
        set_text(w, 438, "127"), set_text(w, 439, "0"), set_text(w, 442, "0");
        set_text(w, 443, "1"), set_text(w, 412, "1051");
        control<QRadioButton>(w, c.rs232c ? 664 : 663)->click();
        d.com()->setEditText(QString::fromUtf8(c.com_text));
        click(w, 301);
        // A refused COM text brings exactly one box with this text and caption. In both branches
        // the dialog is expected to be hidden afterwards.
        if (c.bad) {
            ASSERT_EQ(d.prompter.boxes.size(), 1u);
            EXPECT_EQ(d.prompter.boxes[0].text, QStringLiteral("ポート番号が違います。"));
            EXPECT_EQ(d.prompter.boxes[0].caption, QStringLiteral("ポート設定"));
        } else {
            EXPECT_TRUE(d.prompter.boxes.empty());
        }
        EXPECT_EQ(w->property("visible").toBool(), false) << "the dialog closes either way";
        const Settings& out = d.dialog->settings();
        EXPECT_EQ(out.plc_ip1, 127);
        EXPECT_EQ(out.plc_ip4, 1);
        EXPECT_EQ(out.plc_port, 1051);
        EXPECT_EQ(out.connection_mode, c.mode);
        EXPECT_EQ(out.com_port, c.com);
    }
}

TEST(PlcConnectionDialog, ConnectionChoiceCodeAndCancel) {
    Settings s;
    {
        // Choosing RS232C, then ASCII, then typing COM5 stores connection_mode 1, com_port 5 and
        // ascii_code 1.
        PlcDialog d(s, {});
        control<QRadioButton>(d.dialog.get(), 664)->click();
        control<QRadioButton>(d.dialog.get(), 661)->click();
        d.com()->setEditText("COM5");
        click(d.dialog.get(), 301);
        EXPECT_EQ(d.dialog->settings().connection_mode, 1);
        EXPECT_EQ(d.dialog->settings().com_port, 5);
        EXPECT_EQ(d.dialog->settings().ascii_code, 1);
    }
    s.connection_mode = 1;
    {
        // Starting from mode 1, choosing LAN stores mode 0.
        PlcDialog d(s, {});
        control<QRadioButton>(d.dialog.get(), 663)->click();
        click(d.dialog.get(), 301);
        EXPECT_EQ(d.dialog->settings().connection_mode, 0);
    }
    {
        // An address edit and a changed radio button are both dropped by Cancel: the result is
        // Rejected and settings() still equals the input.
        PlcDialog d(s, {});
        set_text(d.dialog.get(), 438, "1");
        control<QRadioButton>(d.dialog.get(), 663)->click();
        click(d.dialog.get(), 302);
        EXPECT_EQ(d.dialog->result(), QDialog::Rejected);
        EXPECT_EQ(d.dialog->settings(), s) << "ｷｬﾝｾﾙ changes nothing";
    }
}

TEST(PlcConnectionDialog, AddressAndPortFieldsRefuseOutOfRangeKeys) {
    PlcDialog d(Settings{}, {});
    QWidget* w = d.dialog.get();
    struct Case {
        int id;
        const char* keys;
        const char* kept;
    };
    // No port is 0 and no digits after a 0 make one: the 0 key is refused
    // there, not in an address part.
    const Case cases[] = {
        {438, "300", "30"},       {439, "255", "255"},    {442, "-1", "1"},
        {443, "1a2", "12"},       {412, "70000", "7000"}, {412, "65535", "65535"},
        {412, "123456", "12345"}, {412, "0", ""},         {412, "00", ""},
        {412, "0502", "502"},     {438, "0", "0"},
    };
    // Each case types into a freshly cleared field, so earlier cases leave nothing behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(typed(w, c.id, c.keys), c.kept);
    }
}

// The same ownership order as PlcDialog: the prompter and help list outlive the dialog that refers
// to them.
struct EnvDialog {
    RecordingPrompter prompter;
    std::vector<int> help_topics;
    std::unique_ptr<EnvironmentDialog> dialog;
    explicit EnvDialog(const Settings& s) {
        dialog = std::make_unique<EnvironmentDialog>(
            s, prompter, [this](int topic) { help_topics.push_back(topic); });
        dialog->show();
    }
    QWidget* w() { return dialog.get(); }
};

// The stored start page shows in field 435, and writing starts refused. The two period fields
// carry their unit labels, and help (315) records the environment topic.
TEST(EnvironmentDialog, PeriodsInTheirUnitsAndRegister) {
    Settings s;
    s.start_page = 7;
    EnvDialog d(s);
    EXPECT_EQ(d.w()->windowTitle(), QStringLiteral("環境設定"));
    EXPECT_EQ(text_of(d.w(), 435), "7");
    EXPECT_EQ(control<QLabel>(d.w(), 512)->text(), QStringLiteral("書込不可"));
    EXPECT_EQ(control<QLabel>(d.w(), 511)->text(), QStringLiteral("×10mS"));
    EXPECT_EQ(control<QLabel>(d.w(), 502)->text(), QStringLiteral("×100mS"));
    click(d.w(), 315);
    EXPECT_EQ(d.help_topics, std::vector<int>{kHelpEnvironment});

    // Each case rebuilds the dialog from s with new millisecond values. It checks the text shown
    // in the field's unit, optionally replaces it, and registers with 326. The stored milliseconds
    // must then match the case.
    for (const PeriodCase& c : kPeriodCases) {
        SCOPED_TRACE(c.lan_ms);
        s.refresh_ms_lan = c.lan_ms, s.refresh_ms_serial = c.rs_ms;
        EnvDialog e(s);
        EXPECT_EQ(text_of(e.w(), 442), c.lan_shown);
        EXPECT_EQ(text_of(e.w(), 443), c.rs_shown);
        if (c.lan_typed) set_text(e.w(), 442, c.lan_typed);
        if (c.rs_typed) set_text(e.w(), 443, c.rs_typed);
        click(e.w(), 326);
        EXPECT_EQ(e.dialog->result(), QDialog::Accepted);
        EXPECT_EQ(e.dialog->settings().refresh_ms_lan, c.lan_stored);
        EXPECT_EQ(e.dialog->settings().refresh_ms_serial, c.rs_stored);
    }
}

TEST(EnvironmentDialog, PasswordWithYesUnlocksOnlyThroughRegister) {
    // The same unlock is closed two ways: with 314, which leaves write_mode 0, and with register
    // 326, which stores 1.
    for (const bool register_it : {false, true}) {
        SCOPED_TRACE(register_it ? "登録" : "閉じる");
        EnvDialog d(Settings{});
        QLineEdit* password = control<QLineEdit>(d.w(), 418);
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        // The answer is queued before the check, and the prompter uses it for the next box it is
        // asked to show.
        d.prompter.answers = {Answer::kYes};
        EXPECT_EQ(typed(d.w(), 418, kWritePassword), kWritePassword);
        click(d.w(), 320);
        ASSERT_EQ(d.prompter.boxes.size(), 1u);
        EXPECT_EQ(d.prompter.boxes[0].text, QStringLiteral("照合OK YESで書換可能 NOで書換不可"));
        EXPECT_EQ(d.prompter.boxes[0].caption, QStringLiteral("パスワード確認"));
        // Yes changes the label at once and empties the password field. Only registering carries
        // the unlock into settings().
        EXPECT_EQ(control<QLabel>(d.w(), 512)->text(), QStringLiteral("書込可能"));
        EXPECT_TRUE(password->text().isEmpty());
        click(d.w(), register_it ? 326 : 314);
        EXPECT_EQ(d.dialog->settings().write_mode, register_it ? 1 : 0);
    }
}

TEST(EnvironmentDialog, NoCancelAndAWrongPassword) {
    Settings allowed;
    allowed.write_mode = 1;
    // Starting from write_mode 1, the label begins as "書込可能".
    EnvDialog d(allowed);
    // The two queued answers are used in order by the next two checks. Cancel leaves the label as
    // it was; No sets it to "書込不可".
    d.prompter.answers = {Answer::kCancel, Answer::kNo};
    set_text(d.w(), 418, kWritePassword);
    click(d.w(), 320);
    EXPECT_EQ(control<QLabel>(d.w(), 512)->text(), QStringLiteral("書込可能")) << "Cancel keeps it";
    set_text(d.w(), 418, kWritePassword);
    click(d.w(), 320);
    EXPECT_EQ(control<QLabel>(d.w(), 512)->text(), QStringLiteral("書込不可"));

    for (const char* wrong : kWrongPasswords) {
        SCOPED_TRACE(wrong);
        // Boxes are cleared each round, so the size check counts only this password's box.
        d.prompter.boxes.clear();
        set_text(d.w(), 418, wrong);
        click(d.w(), 320);
        ASSERT_EQ(d.prompter.boxes.size(), 1u);
        EXPECT_EQ(d.prompter.boxes[0].text, QStringLiteral("照合NG 間違っています"));
        EXPECT_EQ(d.prompter.boxes[0].caption, QStringLiteral("パスワード確認"));
        EXPECT_TRUE(text_of(d.w(), 418).isEmpty());
        EXPECT_EQ(control<QLabel>(d.w(), 512)->text(), QStringLiteral("書込不可"));
    }
    // Registering after the No and the wrong passwords stores write_mode 0, the state the label
    // last showed.
    click(d.w(), 326);
    EXPECT_EQ(d.dialog->settings().write_mode, 0);
}

// "+" and "-" of the page field, and what the field keeps of keys typed.
void check_page_field(QWidget* w) {
    // Each case is checked three ways: typed key by key into 435, then set and "+" (332), then set
    // and "-" (317). The text is set again before each button so both start from the same value.
    for (const PageFieldCase& c : kPageFieldCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(typed(w, 435, c.text), c.kept);
        set_text(w, 435, c.text);
        click(w, 332);
        EXPECT_EQ(text_of(w, 435), c.plus);
        set_text(w, 435, c.text);
        click(w, 317);
        EXPECT_EQ(text_of(w, 435), c.minus);
    }
}

// Both dialogs use the same ids for the page field and its buttons, so one helper checks both.
TEST(PageField, PlusMinusClampInBothDialogs) {
    EnvDialog env(Settings{});
    check_page_field(env.w());

    // The page given to the constructor is shown in the field.
    PageJumpDialog jump(42);
    jump.show();
    EXPECT_EQ(jump.windowTitle(), QStringLiteral("ページジャンプ"));
    EXPECT_EQ(text_of(&jump, 435), "42");
    check_page_field(&jump);
}

// Text put in past the field's checks, as a paste may.
TEST(PageField, RegisterAndCloseTakeThePageTheTextReadsAs) {
    // Text set past the key checks is read as a page on register (326) in the environment dialog.
    // The page jump dialog reads it on 314, which accepts; both must give the same page.
    for (const PageFieldCase& c : kPageFieldCases) {
        SCOPED_TRACE(c.text);
        EnvDialog env(Settings{});
        set_text(env.w(), 435, c.text);
        click(env.w(), 326);
        EXPECT_EQ(env.dialog->settings().start_page, c.page);

        PageJumpDialog jump(42);
        jump.show();
        set_text(&jump, 435, c.text);
        click(&jump, 314);
        EXPECT_EQ(jump.result(), QDialog::Accepted);
        EXPECT_EQ(jump.page(), c.page);
    }
}

TEST(PageJumpDialog, TheCloseBoxKeepsThePage) {
    PageJumpDialog jump(42);
    jump.show();
    set_text(&jump, 435, "5");
    // close() acts as the close box: the result is Rejected, and page() stays 42 even though "5"
    // was entered.
    jump.close();
    EXPECT_EQ(jump.result(), QDialog::Rejected);
    EXPECT_EQ(jump.page(), 42);
}

// The page jump is a small dialog: it is made wide enough that a title bar
// with an icon and three buttons beside the caption still shows the whole
// "ページジャンプ" (a bold caption font counted).
TEST(PageJumpDialog, IsWideEnoughForItsCaption) {
    PageJumpDialog jump(42);
    jump.show();
    QFont bold = jump.font();
    bold.setBold(true);
    // 20 pixels each for the icon and three buttons, 80 in all, added to the caption's bold
    // advance.
    constexpr int kIconAndButtons = 4 * 20;
    EXPECT_GE(jump.width(),
              QFontMetrics(bold).horizontalAdvance(jump.windowTitle()) + kIconAndButtons);
}

TEST(AboutDialog, PictureVersionToolsAndMaker) {
    AboutDialog about;
    about.show();
    EXPECT_EQ(about.windowTitle(), QStringLiteral("このソフトについて"));
    // The picture label is found by id 111 and must hold a 200 by 104 pixmap.
    auto* picture = about.findChild<QLabel*>(QStringLiteral("id111"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->pixmap().size(), QSize(200, 104));
    QStringList lines;
    for (QLabel* l : about.findChildren<QLabel*>())
        lines << l->text();
    // The labels are joined with newlines, so each text is found whichever label holds it.
    const QString all = lines.join('\n');
    EXPECT_TRUE(all.contains(QStringLiteral("Kestrel Ver1.17.2")));
    // The two generations, older first, each followed by its build line.
    const qsizetype older = lines.indexOf(QStringLiteral("Ver1.06a以前"));
    const qsizetype newer = lines.indexOf(QStringLiteral("Ver1.07以降"));
    ASSERT_GE(older, 0);
    ASSERT_GT(newer, older + 1);
    EXPECT_TRUE(lines.at(newer + 1).contains(QStringLiteral("C++20")));
    EXPECT_TRUE(all.contains(QStringLiteral("C++20")));
    // QT_VERSION_STR is the Qt version the test was built with. Pasted to the preceding literal,
    // it makes the dialog name that version.
    EXPECT_TRUE(all.contains(QStringLiteral("Qt：" QT_VERSION_STR)));
    EXPECT_TRUE(all.contains(QStringLiteral("by Ortolan")));
    // OK closes the dialog as Accepted.
    click(&about, 301);
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace kestrel
