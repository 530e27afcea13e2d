// The dialogs of the program behind the shell's Dialogs interface: one place
// that builds each dialog, runs it and owns the modeless ones.
//
// Plugging in a dialog:
//  1. The command: one row in the command table (src/shell/commands.cpp) and
//     its id in commands.h, plus a name in DialogId (src/shell/dialogs.h; a
//     dialog with a number of its own also gets a row in kDialogNumbers).
//  2. The request: one method of Dialogs (src/shell/dialogs.h) that takes and
//     returns plain data (a Settings value, a page number); it is pure, so
//     the launcher below (and the tests' FakeDialogs) must implement it. A
//     request that takes and returns nothing is the row's action itself:
//     show_action(DialogId::kYours, &Dialogs::show_yours). Otherwise the row
//     names a Shell handler, dialog_action(DialogId::kYours, &Shell::yours),
//     a few lines in src/shell/shell.cpp that ask and apply the answer.
//  3. The dialog: one class in its own file in src/dialogs (or src/editors for
//     the editors), a thin QDialog over a Qt-free model; the build picks up
//     every .cpp there. Dialogs and editors see src/widgets (message boxes,
//     dialog controls, text helpers), never src/app.
//     Construct it in the matching method below with window_ as its parent:
//      - the document (work copies, editing state): window_.document();
//      - the settings: the `current` argument; return the changed copy, never
//        write settings_ from a dialog;
//      - the PLC (images, queue, mode, worker): session_;
//      - message boxes: window_.prompter(), which tests replace;
//      - a "ﾍﾙﾌﾟ" button: help(kHelp...) of this launcher.
//     A modal dialog lives on the stack of its method (exec()); a modeless one
//     is kept in a member like monitor_, made once and raised when asked again,
//     and is closed in close_monitor() and by the destructor (the program's end).
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>

#include "dialogs/help_document.h"
#include "runtime/monitor_model.h"

#include "shell/dialogs.h"
#include "shell/plc_session.h"
#include "widgets/dialog_controls.h"

namespace kestrel {

class MainWindow;

class DialogLauncher : public Dialogs {
  public:
    DialogLauncher(MainWindow& window, PlcSession& session);
    ~DialogLauncher() override;

    void edit_tag(DialogId editor) override;
    void edit_picture() override;
    std::optional<int> page_jump(int current_page) override;
    std::optional<Settings> plc_connection(const Settings& current) override;
    std::optional<Settings> environment(const Settings& current) override;
    void show_monitor() override;
    void close_monitor() override;
    void show_comm_log() override;
    void show_comm_log_at(uint64_t exchange) override;
    std::optional<DeviceOffset> offset_paste(const ItemClip& clip) override;
    void show_tag_list() override;
    void show_trend(const Settings& current) override;
    void ftp() override;
    void about() override;
    void print() override;
    void help(HelpTopic topic) override;

    // Where the help documents lie (the program's directory) and what opens
    // the PDF manual; tests point them elsewhere.
    void set_help_directory(QString directory) { help_directory_ = std::move(directory); }
    void set_document_opener(DocumentOpener opener) { open_document_ = std::move(opener); }

    // The modeless windows while they are open, for tests.
    QDialog* monitor() const { return monitor_.get(); }
    QDialog* comm_log() const { return comm_log_.get(); }
    QDialog* tag_list() const { return tag_list_.get(); }
    QDialog* trend() const { return trend_.get(); }

  private:
    // What a dialog's "ﾍﾙﾌﾟ" button calls.
    HelpRequest help_button();
    // What an editor calls after each button: a registration is one undo step.
    std::function<void()> registered();

    MainWindow& window_;
    PlcSession& session_;
    // The device and format watched last, for the run of the program.
    MonitorState monitor_state_;
    QString help_directory_;
    DocumentOpener open_document_;
    std::unique_ptr<QDialog> monitor_;
    std::unique_ptr<QDialog> comm_log_;
    std::unique_ptr<QDialog> tag_list_;
    std::unique_ptr<QDialog> trend_;
};

}  // namespace kestrel
