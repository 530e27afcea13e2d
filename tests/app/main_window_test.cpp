/*
 * Tests of the main window through a `Program` made from settings in a temporary directory. They
 * cover the title, the fixed size, the menus and the status-bar layout, then notes and a refresh
 * timer that follow the settings. `beside_owner` placement is checked as a pure function and in
 * live tool windows. The remaining tests cover settings saved on destruction, keys and menu
 * enabling per mode, tag and picture number overlays after F6/F7, and a start from a deleted
 * working directory. They end with the tag font's width and typing into keypads in offline mode.
 */
#include "app/program.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFontInfo>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <fstream>
#include <optional>

#include "tests_common/file_text.h"
#include "tests_common/qt_wait.h"
#include "tests_common/quiet_prompter.h"
#include "tests_common/tag_builder.h"
#include "tests_common/temp_dir.h"
#include "tests_common/wait_until.h"
#include "widgets/dialog_controls.h"

namespace kestrel {
namespace {

// Each test's program starts in a fresh directory of its own, where its Kestrel.ini lives.
class MainWindowTest : public ::testing::Test {
  protected:
    TempDir dir_;
    std::filesystem::path ini() const { return dir_.path() / "Kestrel.ini"; }
};

TEST_F(MainWindowTest, TitleSizeMenusAndStatusBar) {
    Program p(load_settings(dir_.path()));
    MainWindow& w = p.window();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kestrel Ver1.17.2"));
    EXPECT_EQ(w.size(), QSize(896, 660));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed size";

    QStringList titles;
    for (QAction* a : w.menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{"ファイル(&F)", "表示(&S)", "作画(&S)", "実行(&G)", "FTP(&P)",
                                   "設定(&P)", "ﾍﾙﾌﾟ(&H)"}));
    // Every command entry with text must have an action of the same text. Entries without text are
    // skipped.
    for (const MenuPopup& popup : command_menu()) {
        for (const Command& item : popup.items) {
            if (item.text == nullptr) continue;
            QAction* a = w.action(item.id);
            ASSERT_NE(a, nullptr) << item.id;
            EXPECT_EQ(a->text(), QString::fromUtf8(item.text));
        }
    }
    // The File menu has 11 entries: separators at 4, 7 and 9, Print with Ctrl+P at 8, and Exit
    // last.
    const QList<QAction*> file_items = w.menuBar()->actions()[0]->menu()->actions();
    ASSERT_EQ(file_items.size(), 11);
    EXPECT_TRUE(file_items[4]->isSeparator());
    EXPECT_TRUE(file_items[7]->isSeparator());
    EXPECT_EQ(file_items[8]->text(), QStringLiteral("印刷(&P)..."));
    EXPECT_EQ(file_items[8]->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_TRUE(file_items[9]->isSeparator());
    EXPECT_EQ(file_items[10]->text(), QStringLiteral("終了(&X)"));

    EXPECT_EQ(w.status_part(0)->text(), QStringLiteral("状態：作画Mode"));
    // The parts end at 100, 160 and 780 pixels from the bar's left edge.
    w.show();
    QCoreApplication::processEvents();  // the bar lays its parts out anew
    // Each part's right edge is mapped into the bar's coordinates and compared with
    // `kStatusPartRightEdges`.
    for (int i = 0; i < 3; ++i) {
        const QLabel* part = w.status_part(i);
        EXPECT_EQ(part->mapTo(w.statusBar(), QPoint(part->width(), 0)).x(),
                  kStatusPartRightEdges[i])
            << i;
    }
    w.refresh_status_for_test();
    EXPECT_EQ(w.status_part(1)->text(), QStringLiteral("Page:00"));
    EXPECT_EQ(w.status_part(3)->text(), QStringLiteral("By Ortolan"));
}

// A selection's text is wider than "By Ortolan": its part borrows the room
// from the file-name part while it shows, and gives it back after.
TEST_F(MainWindowTest, TheSelectionTextIsShownWholeInTheLastPart) {
    Program p(load_settings(dir_.path()));
    MainWindow& w = p.window();
    w.show();
    QCoreApplication::processEvents();
    const QLabel* file = w.status_part(kStatusFileName);
    const QLabel* last = w.status_part(kStatusMaker);
    // The right edge of a status part, in status-bar coordinates.
    const auto right_edge = [&](const QLabel* part) {
        return part->mapTo(w.statusBar(), QPoint(part->width(), 0)).x();
    };
    // The second text is longer than the first, to check the borrowing grows with it.
    for (const char* text :
         {"PBL-緑 TAG 4 M101 (300,56) 64×32", "BUTTON TAG 99 M16383 (816,560) 128×128"}) {
        w.set_status_text(kStatusMaker, text);
        QCoreApplication::processEvents();
        // The last part is at least as wide as its size hint, so its text is not cut.
        EXPECT_GE(last->width(), last->sizeHint().width()) << text;
        EXPECT_LT(right_edge(file), kStatusPartRightEdges[kStatusFileName]) << text;
        EXPECT_LE(right_edge(last), w.statusBar()->width()) << text;
    }
    // Restoring the short text must return the file part to its fixed edge.
    w.set_status_text(kStatusMaker, "By Ortolan");
    QCoreApplication::processEvents();
    EXPECT_EQ(right_edge(file), kStatusPartRightEdges[kStatusFileName]);
}

// The interval follows the settings: a change made in the settings dialogs
// applies from the next tick on, not only from the next start.
TEST_F(MainWindowTest, TimerIntervalFollowsTheSettings) {
    // In connection mode 1 the interval comes from `refresh_ms_serial`. The 0 read from the ini
    // ends up as 10 ms.
    std::ofstream(ini()) << "[Setting]\nplc_conection_mode=1\ndraw_time_rs=0\n";
    Program p(load_settings(dir_.path()));
    MainWindow& w = p.window();
    EXPECT_EQ(w.refresh_timer().interval(), 10) << "a zero interval is clamped";
    EXPECT_TRUE(w.refresh_timer().isActive());
    w.settings().refresh_ms_serial = 300;
    // The new interval is picked up on a later tick, so the test waits rather than checking at
    // once.
    EXPECT_TRUE(wait_for([&] { return w.refresh_timer().interval() == 300; }));
    w.settings().connection_mode = 0;
    w.settings().refresh_ms_lan = 250;
    // Switching to mode 0 makes the LAN interval apply. The longer wait leaves time for the old
    // 300 ms tick to come round.
    EXPECT_TRUE(wait_for([&] { return w.refresh_timer().interval() == 250; }, 2000));
}

// A note takes the file-name part for a few seconds, without a message box;
// texts set meanwhile (the PLC error of the next tick) show when it ends.
TEST_F(MainWindowTest, ANoteHoldsTheFileNamePartForFourSeconds) {
    Program p(load_settings(dir_.path()));
    MainWindow& w = p.window();
    w.set_status_text(kStatusFileName, "panel.dt3");
    w.show_note("書込禁止 (モニタモード)");
    EXPECT_EQ(w.status_part(kStatusFileName)->text(), QStringLiteral("書込禁止 (モニタモード)"));
    EXPECT_TRUE(w.note_timer().isActive());
    EXPECT_EQ(w.note_timer().interval(), 4000) << "a note holds the part for 4 s";
    // Texts set while the note holds the file part are kept for later. Other parts, such as the
    // page part, change at once.
    w.set_status_text(kStatusFileName, "PLC通信異常 エラー番号:03:0000 応答なし");
    w.set_status_text(kStatusPage, "Page:01");
    EXPECT_EQ(w.status_part(kStatusFileName)->text(), QStringLiteral("書込禁止 (モニタモード)"));
    EXPECT_EQ(w.status_part(kStatusPage)->text(), QStringLiteral("Page:01"));
    // Restarting the timer at 0 ms ends the note without waiting the full 4 s.
    w.note_timer().setInterval(0);
    w.note_timer().start();
    ASSERT_TRUE(wait_for([&] { return !w.note_timer().isActive(); }));
    EXPECT_EQ(w.status_part(kStatusFileName)->text(),
              QStringLiteral("PLC通信異常 エラー番号:03:0000 応答なし"));
}

// `beside_owner` takes the owner's frame, the bottom of its menu bar, the tool window's size and
// the screen. It returns the tool window's top-left corner.
TEST(BesideOwner, ToolWindowsOpenBesideTheWindowWithinTheScreen) {
    const QRect screen(0, 0, 1280, 1024);
    const QRect owner(192, 182, 896, 680);  // centred, with its frame
    const int menu_bottom = 230;
    const struct {
        QRect owner;
        QSize size;
        QPoint at;
    } cases[] = {
        {owner.translated(-192, 0), QSize(380, 500), QPoint(900, 182)},  // right
        {owner.translated(192, 0), QSize(380, 500), QPoint(0, 182)},     // left
        {QRect(0, 0, 896, 680), QSize(1240, 300), QPoint(0, 684)},       // below
        {owner, QSize(1240, 600), QPoint(40, 234)},  // over the page, below the menu bar
        {owner, QSize(2000, 1200), QPoint(0, 0)},    // larger than the screen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size.width());
        // Only the centred owner uses a menu bottom of 230; the moved owners use 48.
        const QPoint at =
            beside_owner(c.owner, c.owner == owner ? menu_bottom : 48, c.size, screen);
        EXPECT_EQ(at, c.at);
        // Only a window that fits on the screen must lie wholly inside it; the oversized one just
        // goes to 0,0.
        if (c.size.width() <= screen.width() && c.size.height() <= screen.height()) {
            EXPECT_TRUE(screen.contains(QRect(at, c.size)));
        }
    }
}

// The device monitor and the communication log open beside the main window,
// never over its menu bar.
TEST_F(MainWindowTest, MonitorAndLogOpenClearOfTheMenuBar) {
    Program p(load_settings(dir_.path()));
    MainWindow& w = p.window();
    w.set_prompter(std::make_unique<QuietPrompter>());
    w.show();
    p.shell().command(kCmdOffline);
    p.dialogs().show_monitor();
    p.dialogs().show_comm_log();
    // The menu bar's rectangle in global coordinates, to compare against the dialogs' frames.
    const QRect menu(w.menuBar()->mapToGlobal(QPoint(0, 0)), w.menuBar()->size());
    const QRect screen = w.screen()->availableGeometry();
    for (QDialog* d : {p.dialogs().monitor(), p.dialogs().comm_log()}) {
        ASSERT_NE(d, nullptr);
        SCOPED_TRACE(d->windowTitle().toStdString());
        EXPECT_FALSE(d->frameGeometry().intersects(menu));
        EXPECT_TRUE(screen.contains(d->pos())) << d->pos().x() << "," << d->pos().y();
    }
    p.dialogs().close_monitor();
}

TEST_F(MainWindowTest, SettingsAreSavedWhenTheWindowGoes) {
    {
        Program p(load_settings(dir_.path()));
        p.window().settings().plc_port = 4321;
    }
    EXPECT_NE(read_file(ini()).find("port_no=4321"), std::string::npos);
}

TEST_F(MainWindowTest, KeysReachTheShellAndMenuEnablingFollowsTheMode) {
    Program p(load_settings(dir_.path()));
    MainWindow& w = p.window();
    w.show();
    // Keys go to the page, which has the focus, and on to the window.
    QWidget* page = w.page();
    // PageDown goes to page 1. Shift+PageDown goes to page 99, and PageUp then steps back to 98.
    // Shift is pressed on its own as well, so the modifier is held.
    QTest::keyClick(page, Qt::Key_PageDown);
    EXPECT_EQ(w.document().current_page, 1);
    QTest::keyPress(page, Qt::Key_Shift);
    QTest::keyClick(page, Qt::Key_PageDown, Qt::ShiftModifier);
    QTest::keyRelease(page, Qt::Key_Shift);
    EXPECT_EQ(w.document().current_page, 99);
    QTest::keyClick(page, Qt::Key_PageUp);
    EXPECT_EQ(w.document().current_page, 98);

    // Answers yes to yes/no questions, No to yes/no/cancel, and ignores messages, so going offline
    // does not stop on a prompt.
    class Silent : public Prompter {
        void tell(QWidget*, const QString&, const QString&, MessageIcon) override {}
        bool ask_yes_no(QWidget*, const QString&, const QString&) override { return true; }
        Answer ask_yes_no_cancel(QWidget*, const QString&, const QString&, MessageIcon) override {
            return Answer::kNo;
        }
    };
    w.set_prompter(std::make_unique<Silent>());
    w.action(kCmdOffline)->trigger();
    QMenu* run_menu = w.menuBar()->actions()[3]->menu();
    // Emitting `aboutToShow` runs the menu's enabling update without opening the menu.
    emit run_menu->aboutToShow();
    EXPECT_FALSE(w.action(kCmdOffline)->isEnabled());
    EXPECT_TRUE(w.action(kCmdMonitor)->isEnabled());
    EXPECT_FALSE(w.action(kCmdNew)->isEnabled());
    EXPECT_EQ(w.status_part(0)->text(), QStringLiteral("状態：OFFLINE"));
}

TEST_F(MainWindowTest, TagNumbersLastOnePaintEvenWhenTheNextIsNotAFullRepaint) {
    Program p(load_settings(dir_.path()));
    MainWindow& w = p.window();
    TagRecord& t = w.document().tag(0, 7);
    t.tag_type = kTagButton;
    t.x = 200;
    t.y = 100;
    t.width = 64;
    t.height = 32;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QPoint number_pixel(200, 112);  // the left edge of the black box behind "7"
    const auto is_black = [&] {
        return w.page()->image().pixelColor(number_pixel) == QColor(Qt::black);
    };
    // F6 draws the tag numbers, with tag 7's number on a black box at the tag's left edge.
    QTest::keyClick(w.page(), Qt::Key_F6);
    EXPECT_TRUE(is_black()) << "the number is shown";

    // An uncovering paint, not a repaint of the page: the numbers go all the same.
    w.page()->update();
    // Up to three rounds of events, stopping as soon as the pixel is no longer black.
    for (int i = 0; i < 3 && is_black(); ++i)
        QApplication::processEvents();
    EXPECT_FALSE(is_black());
}

TEST(MainWindowStart, ARemovedStartDirectoryGivesTheDefaults) {
    TempDir config;
    // Puts the working directory back and unsets `XDG_CONFIG_HOME`, even when an assertion ends
    // the test early.
    struct BackHome {
        std::filesystem::path dir = std::filesystem::current_path();
        ~BackHome() {
            std::filesystem::current_path(dir);
            ::unsetenv("XDG_CONFIG_HOME");
        }
    } back_home;
    ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    {
        // `gone` is deleted at the end of this block while it is still the working directory.
        TempDir gone;
        std::filesystem::current_path(gone.path());
    }  // the folder Kestrel runs in is removed under it
    std::optional<Program> w;
    // With no directory given, the settings take their defaults (port 1050) and use a folder under
    // `XDG_CONFIG_HOME` as the start directory.
    ASSERT_NO_THROW(w.emplace(load_settings()));
    EXPECT_EQ(w->settings().plc_port, 1050);
    EXPECT_EQ(w->settings().start_directory, config.path() / "kestrel");
    // Destroying the program writes the ini into that configuration folder.
    w.reset();  // saved into the configuration folder instead, and no crash
    EXPECT_TRUE(std::filesystem::exists(config.path() / "kestrel" / "Kestrel.ini"));
}

TEST(TagFont, IpaGothicHalfWidthIsEightPixels) {
    const QFont f = tag_font();
    EXPECT_EQ(QFontInfo(f).family(), QStringLiteral("IPAGothic"));
    // Six half-width characters at 8 pixels each give 48.
    EXPECT_EQ(QFontMetrics(f).horizontalAdvance(QStringLiteral("+00000")), 48);
}

TEST_F(MainWindowTest, EveryPressOfF6OrF7ShowsItsNumbers) {
    Program p(load_settings(dir_.path()));
    MainWindow& w = p.window();
    TagRecord& t = w.document().tag(0, 7);
    t.tag_type = kTagButton;
    t.x = 200;
    t.y = 100;
    t.width = 64;
    t.height = 32;
    PictureRecord& pic = w.document().picture(0, 3);
    pic.pic_kind = kPicLine;
    pic.x1 = 400;
    pic.y1 = 300;
    pic.x2 = 500;
    pic.y2 = 300;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The left edges of the black boxes behind the tag's "7" and the picture's "3".
    const auto black_at = [&](QPoint at) {
        return w.page()->image().pixelColor(at) == QColor(Qt::black);
    };
    const QPoint tag_number(200, 112), picture_number(400, 305);
    // Repeated presses of the same key, and presses after the other key, must each leave the
    // numbers shown rather than toggle them off.
    const std::pair<Qt::Key, QPoint> presses[] = {
        {Qt::Key_F6, tag_number},     {Qt::Key_F6, tag_number}, {Qt::Key_F6, tag_number},
        {Qt::Key_F7, picture_number}, {Qt::Key_F6, tag_number}, {Qt::Key_F7, picture_number},
        {Qt::Key_F7, picture_number},
    };
    int n = 0;
    for (const auto& [key, at] : presses) {
        QTest::keyClick(w.page(), key);
        EXPECT_TRUE(black_at(at)) << "press " << n;
        ++n;
    }
}

TEST_F(MainWindowTest, TheKeyboardTypesIntoTheClickedKeypad) {
    Program p(load_settings(dir_.path()));
    MainWindow& w = p.window();
    // A B5 keypad for D200 at (100,50), and a 4-character input for D210 at (300,50).
    set_in(place_tag(w.document(), 0, 3, kTagB5Input, 100, 50, 140, 170), kInB5, "D000200");
    TagRecord& chars = place_tag(w.document(), 0, 4, kTagCharInput, 300, 50, 295, 154);
    set_in(chars, kInChar, "D000210");
    chars.char_count = 4;
    w.set_prompter(std::make_unique<QuietPrompter>());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Keypad input needs offline mode, which the assertion confirms before going on.
    w.action(kCmdOffline)->trigger();
    ASSERT_EQ(w.shell().mode(), Mode::kOffline);
    // Reads a D word from the PLC session's images. The result is optional, hence `value_or` in
    // the messages.
    const auto word = [&](uint32_t d) { return p.session().plc().images.load('D', d); };

    // A click on the entry line takes the keyboard and presses no key.
    QWidget* page = w.page();
    // The click lands inside the keypad near its top-left corner.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(105, 55));
    for (const Qt::Key key : {Qt::Key_9, Qt::Key_Backspace, Qt::Key_Escape, Qt::Key_1, Qt::Key_2,
                              Qt::Key_3, Qt::Key_Return})
        QTest::keyClick(page, key);
    // Backspace takes the 9 off again; Escape clears what is left.
    ASSERT_TRUE(wait_until([&] { return word(200) == 123; })) << word(200).value_or(0xFFFF);

    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(305, 55));
    for (const Qt::Key key :
         {Qt::Key_A, Qt::Key_B, Qt::Key_Backspace, Qt::Key_Escape, Qt::Key_C, Qt::Key_Enter})
        QTest::keyClick(page, key);
    // Backspace takes the B back; the character pad has no CLR.
    ASSERT_TRUE(wait_until([&] { return word(210) == ('A' | 'C' << 8); }))
        << word(210).value_or(0xFFFF);
    // D200 is still 123, so keys typed after the second click did not reach the first keypad.
    EXPECT_EQ(word(200), 123) << "the first pad let the keyboard go";
}

}  // namespace
}  // namespace kestrel
