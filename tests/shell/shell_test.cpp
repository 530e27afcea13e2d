/*
 * Tests the Shell front end by driving it with key presses, menu commands and timer ticks, then
 * checking its effects on the document, the fake UI, the fake dialogs and one recorder that stands
 * in for the session, screen and file services. The fixture wires every collaborator into one
 * Shell, so each test starts in drawing mode on a fresh document. The tests cover paging, the two
 * separate page clipboards, the command enabling table, mode switching and its service calls,
 * dialog requests and their results, the timer's forced disconnect and the status bar text.
 */
#include "shell/shell.h"

#include <gtest/gtest.h>

#include "runtime/canvas.h"
#include "tests_common/fake_dialogs.h"
#include "tests_common/fake_shell_ui.h"

namespace kestrel {
namespace {

// Records the calls the shell makes into the subsystems, in one list.
class RecordingServices : public ShellSession, public ShellScreen, public ShellFiles {
  public:
    // Every logged call in arrival order; tests clear it before the step they check, so earlier
    // setup calls do not count.
    std::vector<std::string> calls;
    // Decides both TCP and serial outcomes, so one flag makes any online attempt fail.
    bool connect_ok = true;
    // A nonzero value makes the shell's next timer tick take the connection down, as the
    // forced-disconnect test shows with 10054.
    int32_t disconnect = 0;
    Mode mode_ = Mode::kDrawing;

    Mode mode() const override { return mode_; }
    void set_mode(Mode mode) override { mode_ = mode; }

    ConnectOutcome tcp_connect() override {
        log("tcp_connect");
        // The error text is empty on success; on failure the shell wraps it in parentheses inside
        // its own message.
        return {connect_ok, connect_ok ? "" : "err番号：111"};
    }
    void tcp_disconnect() override { log("tcp_disconnect"); }
    // Logs, then returns 0 on success and 4 on failure.
    int open_serial() override { return log("open_serial"), connect_ok ? 0 : 4; }
    void close_serial() override { log("close_serial"); }
    bool start_worker() override { return log("start_worker"), true; }
    void stop_worker() override { log("stop_worker"); }
    int32_t disconnect_request() const override { return disconnect; }
    void clear_disconnect_request() override { log("clear_disconnect"); }
    void prepare_page() override { log("prepare_page"); }
    void build_display_table() override { log("build_display_table"); }
    void refresh_tick() override { log("refresh_tick"); }
    void reset_char_display() override { log("reset_char_display"); }
    void drawing_timer_tick() override { log("drawing_tick"); }
    void run(CommandId id) override { log("file " + std::to_string(id)); }

  private:
    void log(const std::string& s) { calls.push_back(s); }
};

class ShellTest : public ::testing::Test {
  protected:
    std::unique_ptr<ScreenDocument> doc = make_screen_document();
    Settings settings;
    FakeShellUi ui;
    RecordingServices services;
    FakeDialogs dialogs;
    // The same recorder fills the session, screen and file roles, so calls to all three land in
    // one ordered list.
    Shell shell{*doc, settings, ui, services, services, services, dialogs};
};

TEST_F(ShellTest, PageKeysWithAndWithoutShiftStopAtTheEnds) {
    struct Case {
        int from;
        Key key;
        bool shift;
        int to;
        int repaints;
    } cases[] = {
        {3, Key::kPageDown, true, 99, 1},   {42, Key::kPageUp, true, 0, 1},
        {0, Key::kPageUp, false, 0, 0},     {0, Key::kPageUp, true, 0, 0},
        {99, Key::kPageDown, false, 99, 0}, {98, Key::kPageDown, false, 99, 1},
        {5, Key::kPageUp, false, 4, 1},
    };
    for (const auto& c : cases) {
        doc->current_page = c.from;
        ui.repaints = 0;
        if (c.shift) shell.key_down(Key::kShift);
        shell.key_down(c.key);
        // Shift is released after every row so the next row starts unshifted.
        shell.key_up(Key::kShift);
        EXPECT_EQ(doc->current_page, c.to) << "from " << c.from;
        EXPECT_EQ(ui.repaints, c.repaints) << "from " << c.from;
    }
    // In drawing mode a page change must not touch the services at all.
    EXPECT_TRUE(services.calls.empty()) << "no read lists rebuilt in drawing mode";

    // Outside drawing mode a page change rebuilds the read lists for the new page through
    // prepare_page, and nothing else.
    shell.command(kCmdOffline);
    services.calls.clear();
    shell.key_down(Key::kPageDown);
    EXPECT_EQ(services.calls, std::vector<std::string>{"prepare_page"});

    doc->current_page = 99;
    shell.command(kCmdNextPage);
    EXPECT_EQ(doc->current_page, 99) << "the menu command stops at 99 too";
}

TEST_F(ShellTest, KeyPageClipboardAsksOnlyWhenSlotZeroIsUsed) {
    doc->current_page = 1;
    doc->tag(1, 5).tag_type = kTagButton;
    doc->picture(1, 8).pic_kind = kPicBox;
    // F1 copies the whole current page into the key clipboard.
    shell.key_down(Key::kF1);

    doc->current_page = 2;
    doc->tag(2, 5).tag_type = kTagLampRed;  // slot 0 free: pastes without asking
    // Page 2 has a tag in slot 5 but nothing in slot 0, so F2 overwrites it without a question.
    shell.key_down(Key::kF2);
    EXPECT_TRUE(ui.asked.empty());
    EXPECT_EQ(doc->tag(2, 5).tag_type, kTagButton);
    EXPECT_EQ(doc->picture(2, 8).pic_kind, kPicBox);
    EXPECT_TRUE(doc->modified);

    doc->modified = false;
    doc->current_page = 3;
    doc->picture(3, 0).pic_kind = kPicLine;
    ui.answers = {false};
    // A picture in slot 0 makes the paste ask first; the queued answer is No.
    shell.key_down(Key::kF2);
    EXPECT_EQ(ui.asked, std::vector<std::string>{"上書きしても良いですか？"});
    EXPECT_EQ(doc->picture(3, 0).pic_kind, kPicLine) << "No keeps the page";
    EXPECT_FALSE(doc->modified);
    // One repaint from each paste, whether it went ahead or was declined.
    EXPECT_EQ(ui.repaints, 2) << "repaint in every case";
}

TEST_F(ShellTest, MenuAndKeyClipboardsAreSeparate) {
    doc->current_page = 1;
    doc->tag(1, 3).tag_type = kTagButton;
    shell.key_down(Key::kF1);
    doc->current_page = 4;
    // F1 filled only the key clipboard, so the menu paste copies nothing over page 4.
    shell.command(kCmdPagePaste);  // the menu clipboard is still empty
    EXPECT_EQ(doc->tag(4, 3).tag_type, kTagFree);

    doc->current_page = 1;
    shell.command(kCmdPageCopy);
    // Changing page 1 and copying it again with F1 replaces only the key clipboard; the menu
    // clipboard keeps the earlier button.
    doc->tag(1, 3).tag_type = kTagLampGreen;
    shell.key_down(Key::kF1);
    doc->current_page = 4;
    shell.command(kCmdPagePaste);
    EXPECT_EQ(doc->tag(4, 3).tag_type, kTagButton) << "the menu paste takes the menu copy";
}

TEST_F(ShellTest, MenuPasteAndDeleteMarkTheDocumentModified) {
    doc->tag(0, 1).tag_type = kTagButton;
    // Answers are consumed in order: paste No, paste Yes, delete No, delete Yes.
    ui.answers = {false, true, false, true};
    shell.command(kCmdPagePaste);
    EXPECT_FALSE(doc->modified) << "No changes nothing";
    // The menu paste asks even while the menu clipboard is empty, and a Yes still marks the
    // document modified.
    shell.command(kCmdPagePaste);
    EXPECT_TRUE(doc->modified);
    doc->modified = false;
    doc->tag(0, 1).tag_type = kTagButton;  // the empty clipboard was pasted over it
    shell.command(kCmdPageDelete);
    EXPECT_EQ(doc->tag(0, 1).tag_type, kTagButton);
    EXPECT_FALSE(doc->modified);
    doc->tag(0, 1).tag_type = kTagButton;
    shell.command(kCmdPageDelete);
    EXPECT_EQ(doc->tag(0, 1).tag_type, kTagFree);
    EXPECT_TRUE(doc->modified);
    // asked[1] and asked[3] repeat these prompts for the second paste and the second delete.
    EXPECT_EQ(ui.asked[0], "コピーしたページを貼付しますか？");
    EXPECT_EQ(ui.asked[2], "このページを削除しますか？");
}

TEST_F(ShellTest, EnablingTableInAllThreeModes) {
    // Enabled only in drawing mode, disabled in both OFF-LINE and ON-LINE.
    const CommandId drawing_only[] = {kCmdNew,
                                      kCmdOpen,
                                      kCmdNextPage,
                                      kCmdPrevPage,
                                      kCmdPageJump,
                                      kCmdShowTagNumbers,
                                      kCmdShowPictureNumbers,
                                      kCmdBitIo,
                                      kCmdNumericIo,
                                      kCmdCharIo,
                                      kCmdPicture,
                                      kCmdPlcConnection,
                                      kCmdEnvironment};
    // Enabled in every mode.
    const CommandId always[] = {kCmdImportOld30, kCmdImportOld50, kCmdExit,      kCmdRedisplay,
                                kCmdNumericSet,  kCmdPageCopy,    kCmdPagePaste, kCmdPageDelete,
                                kCmdInsertFile,  kCmdFtp,         kCmdWinHelp,   kCmdPdfHelp,
                                kCmdAbout,       kCmdMakerPage};
    struct ModeCase {
        int command;
        Mode mode;
    } modes[] = {{kCmdDrawingMode, Mode::kDrawing},
                 {kCmdOffline, Mode::kOffline},
                 {kCmdOnline, Mode::kOnline}};
    for (const auto& m : modes) {
        shell.command(m.command);
        ASSERT_EQ(shell.mode(), m.mode);
        const bool drawing = m.mode == Mode::kDrawing;
        for (int id : drawing_only)
            EXPECT_EQ(shell.is_enabled(id), drawing) << id;
        for (int id : always)
            EXPECT_TRUE(shell.is_enabled(id)) << id;
        // Each mode command is disabled only while its own mode is active, and the monitor only in
        // drawing mode.
        EXPECT_EQ(shell.is_enabled(kCmdOnline), m.mode != Mode::kOnline);
        EXPECT_EQ(shell.is_enabled(kCmdOffline), m.mode != Mode::kOffline);
        EXPECT_EQ(shell.is_enabled(kCmdDrawingMode), !drawing);
        EXPECT_EQ(shell.is_enabled(kCmdMonitor), !drawing);
    }
}

TEST_F(ShellTest, SaveCommandsFollowTheUntitledAndModifiedFlags) {
    struct Case {
        bool untitled, modified, enabled;
    } cases[] = {
        {true, false, false}, {true, true, true}, {false, false, true}, {false, true, true}};
    for (const auto& c : cases) {
        doc->untitled = c.untitled;
        doc->modified = c.modified;
        EXPECT_EQ(shell.is_enabled(kCmdSave), c.enabled);
        EXPECT_EQ(shell.is_enabled(kCmdSaveAs), c.enabled);
    }
}

TEST_F(ShellTest, ModeCommandsSwitchModePageAndStatus) {
    // OFF-LINE moves to the start page, so 7 should appear as the current page and as "Page:07" in
    // status part 1.
    settings.start_page = 7;
    shell.command(kCmdOffline);
    EXPECT_EQ(shell.mode(), Mode::kOffline);
    EXPECT_EQ(doc->current_page, 7);
    EXPECT_EQ(ui.told.back().text, "OFF-LINEに設定しました");
    EXPECT_EQ(ui.status[0], "状態：OFFLINE");
    EXPECT_EQ(ui.status[1], "Page:07");
    EXPECT_EQ(ui.status[3], "By Ortolan");
    // The worker starts before the start page's lists are prepared.
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"start_worker", "prepare_page", "build_display_table"}));

    services.calls.clear();
    shell.command(kCmdOnline);
    EXPECT_EQ(shell.mode(), Mode::kOnline);
    // With default settings ON-LINE uses the binary TCP link.
    EXPECT_EQ(shell.connection(), LinkKind::kTcpBinary);
    EXPECT_EQ(ui.told.back().text, "MonitorモードでON-LINEに設定しました");
    EXPECT_EQ(ui.status[0], "状態：MONITOR");
    // The worker is stopped before connecting, and the pending disconnect request is cleared
    // before the page is prepared.
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"stop_worker", "tcp_connect", "clear_disconnect",
                                        "prepare_page", "build_display_table"}));

    services.calls.clear();
    shell.command(kCmdDrawingMode);
    EXPECT_EQ(shell.mode(), Mode::kDrawing);
    EXPECT_EQ(shell.connection(), LinkKind::kNone);
    EXPECT_EQ(ui.told.back().text, "作画Modeに設定しました");
    EXPECT_EQ(ui.status[0], "状態：作画Mode");
    // Leaving ON-LINE closes the link and restores the character display; no worker call is made
    // because ON-LINE had already stopped it.
    EXPECT_EQ(services.calls, (std::vector<std::string>{"tcp_disconnect", "reset_char_display"}));

    settings.write_mode = 1;
    // write_mode 1 selects the debug wording and status, and connection_mode 1 selects the serial
    // link.
    settings.connection_mode = 1;
    settings.start_page = 500;  // clamped where it is used
    shell.command(kCmdOnline);
    EXPECT_EQ(shell.connection(), LinkKind::kSerial);
    // A start page of 500 lands on 99, the last page.
    EXPECT_EQ(doc->current_page, 99);
    EXPECT_EQ(ui.told.back().text, "DebugモードでON-LINEに設定しました");
    EXPECT_EQ(ui.status[0], "状態：DEBUG中");
}

TEST_F(ShellTest, FailedConnectionKeepsTheModeAndTheSimulationRunning) {
    shell.command(kCmdOffline);
    services.connect_ok = false;
    services.calls.clear();
    shell.command(kCmdOnline);
    EXPECT_EQ(shell.mode(), Mode::kOffline);
    // The message joins a fixed text and the connector's error text in parentheses.
    EXPECT_EQ(ui.told.back().text, "作画モードのみ使用出来ます。\n(err番号：111)");
    EXPECT_EQ(ui.told.back().caption, "PLCと接続が出来ません！");
    EXPECT_FALSE(ui.told.back().owned);
    // After the failed connect the worker is started again, so OFF-LINE keeps simulating.
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"stop_worker", "tcp_connect", "start_worker"}));
}

TEST_F(ShellTest, TimerRefreshesOutsideDrawingModeAndForcesDisconnect) {
    shell.timer_tick();
    // In drawing mode the tick only drives the drawing timer.
    EXPECT_EQ(services.calls, std::vector<std::string>{"drawing_tick"});
    shell.command(kCmdOnline);
    services.calls.clear();
    shell.timer_tick();
    // Outside drawing mode the tick refreshes the screen from the link.
    EXPECT_EQ(services.calls, std::vector<std::string>{"refresh_tick"});
    services.disconnect = 10054;
    services.calls.clear();
    shell.timer_tick();
    // Back to the drawing-mode look at once: the character outputs lettered again.
    EXPECT_EQ(services.calls,
              (std::vector<std::string>{"refresh_tick", "tcp_disconnect", "reset_char_display"}));
    EXPECT_EQ(shell.mode(), Mode::kDrawing);
    EXPECT_EQ(shell.connection(), LinkKind::kNone);
    EXPECT_EQ(ui.told.back().text, "強制切断しました。");
    EXPECT_EQ(ui.status[0], "状態：作画Mode");
}

TEST_F(ShellTest, DrawingCommandsRefuseOutsideDrawingMode) {
    shell.command(kCmdBitIo);
    EXPECT_EQ(dialogs.opened, std::vector<DialogId>{DialogId::kBitIoEditor});
    // In drawing mode the bit I/O editor opens with the request set to start at the first free tag
    // slot.
    EXPECT_EQ(doc->editing.request.tag_start, EditorStart::kFirstFreeSlot);
    shell.command(kCmdOffline);
    ui.told.clear();
    // Each editing command shows the same refusal outside drawing mode and opens nothing.
    for (int id : {kCmdBitIo, kCmdNumericIo, kCmdCharIo, kCmdNumericSet, kCmdPicture}) {
        shell.command(id);
        EXPECT_EQ(ui.told.back().text, "作画Modeにして下さい") << id;
    }
    EXPECT_EQ(dialogs.opened, std::vector<DialogId>{DialogId::kBitIoEditor});
    // The monitor, unlike the editors, opens outside drawing mode.
    shell.command(kCmdMonitor);
    EXPECT_EQ(dialogs.opened, (std::vector<DialogId>{DialogId::kBitIoEditor, DialogId::kMonitor}));
}

TEST_F(ShellTest, EachDialogAndHelpCommandAsksForItsOwn) {
    const struct {
        CommandId command;
        DialogId dialog;
    } dialog_rows[] = {
        {kCmdPageJump, DialogId::kPageJump},
        {kCmdBitIo, DialogId::kBitIoEditor},
        {kCmdNumericIo, DialogId::kNumericIoEditor},
        {kCmdCharIo, DialogId::kCharIoEditor},
        {kCmdNumericSet, DialogId::kNumericSetEditor},
        {kCmdPicture, DialogId::kPictureEditor},
        {kCmdFtp, DialogId::kFtp},
        {kCmdPlcConnection, DialogId::kPlcConnection},
        {kCmdEnvironment, DialogId::kEnvironment},
        {kCmdAbout, DialogId::kAbout},
    };
    for (const auto& row : dialog_rows) {
        SCOPED_TRACE(row.command);
        dialogs.opened.clear();
        shell.command(row.command);
        EXPECT_EQ(dialogs.opened, std::vector<DialogId>{row.dialog});
    }
    const struct {
        CommandId command;
        HelpTopic topic;
    } help_rows[] = {
        {kCmdWinHelp, kHelpContents},
        {kCmdPdfHelp, kHelpPdfManual},
        {kCmdMakerPage, kHelpProjectPage},
    };
    for (const auto& row : help_rows) {
        SCOPED_TRACE(row.command);
        dialogs.help_topics.clear();
        shell.command(row.command);
        EXPECT_EQ(dialogs.help_topics, std::vector<HelpTopic>{row.topic});
    }
    dialogs.opened.clear();
    shell.command(kCmdMonitor);
    EXPECT_TRUE(dialogs.opened.empty()) << "no monitor in drawing mode";
    for (const MenuPopup& popup : command_menu())
        for (const Command& c : popup.items)
            if (c.action.kind == Action::Kind::kDialog) {
                // Every dialog entry in the command menu must name exactly one of an opener and a
                // show request.
                EXPECT_TRUE((c.action.opener == nullptr) != (c.action.show == nullptr))
                    << c.id << " names no handler or request, or both";
            }
}

TEST_F(ShellTest, WhatTheDialogsReturnIsApplied) {
    doc->current_page = 5;
    // The fake returns no page by default, which leaves the page alone and skips the repaint.
    shell.command(kCmdPageJump);  // closed without a page
    EXPECT_EQ(doc->current_page, 5);
    EXPECT_EQ(ui.repaints, 0);
    dialogs.page = 42;
    shell.command(kCmdPageJump);
    EXPECT_EQ(doc->current_page, 42);
    EXPECT_EQ(ui.repaints, 1) << "the chosen page is shown";
    dialogs.page = 250;  // never a page beyond the last
    shell.command(kCmdPageJump);
    // A page of 250 is clamped to 99.
    EXPECT_EQ(doc->current_page, 99);

    for (const CommandId command : {kCmdPlcConnection, kCmdEnvironment}) {
        SCOPED_TRACE(command);
        // Settings are reset each round so both commands start from defaults.
        settings = Settings{};
        // No returned settings stands for a cancelled dialog, which must leave the settings
        // untouched.
        dialogs.settings.reset();
        shell.command(command);  // cancelled
        EXPECT_EQ(settings, Settings{});
        Settings changed;
        changed.plc_port = 5011;
        changed.start_page = 12;
        dialogs.settings = changed;
        shell.command(command);
        // The returned settings replace the whole settings object.
        EXPECT_EQ(settings, changed);
    }
}

TEST_F(ShellTest, TheMonitorClosesWhenTheProgramEnds) {
    shell.command(kCmdOffline);
    shell.command(kCmdMonitor);
    EXPECT_EQ(dialogs.opened, std::vector<DialogId>{DialogId::kMonitor});
    shell.command(kCmdDrawingMode);
    EXPECT_EQ(dialogs.monitor_closes, 0) << "it stays open across mode changes";
    // Only destroy closes the monitor; mode changes leave it open.
    shell.destroy();
    EXPECT_EQ(dialogs.monitor_closes, 1);
}

TEST_F(ShellTest, NumberDisplayLastsOnePaint) {
    // F6 asks for number display 1, tag numbers going by the menu command list; the next paint
    // clears it back to 0.
    shell.key_down(Key::kF6);
    EXPECT_EQ(shell.number_display(), 1);
    NullCanvas canvas;
    shell.paint(canvas);
    EXPECT_EQ(shell.number_display(), 0);
    // The picture-number command sets display 2.
    shell.command(kCmdShowPictureNumbers);
    EXPECT_EQ(shell.number_display(), 2);
}

TEST_F(ShellTest, TheFileNameCarriesAMarkWhileTheDocumentHasUnsavedChanges) {
    doc->file_name = "/tmp/a.dt3";
    shell.refresh_status();
    EXPECT_EQ(ui.status[2], "/tmp/a.dt3");
    doc->modified = true;  // an edit that repaints nothing
    // The timer tick also refreshes the status bar, so the mark shows up without a repaint.
    shell.timer_tick();
    EXPECT_EQ(ui.status[2], "/tmp/a.dt3 *");
    doc->modified = false;
    shell.refresh_status();
    EXPECT_EQ(ui.status[2], "/tmp/a.dt3");
}

TEST_F(ShellTest, AnInsertionShowsItsPagesAtOnce) {
    ui.repaints = 0;
    // The fake file service inserts nothing, yet the command still repaints, marks the document
    // modified and adds the mark to the empty file name.
    shell.command(kCmdInsertFile);
    EXPECT_EQ(ui.repaints, 1);
    EXPECT_TRUE(doc->modified);
    EXPECT_EQ(ui.status[2], " *");
}

}  // namespace
}  // namespace kestrel
