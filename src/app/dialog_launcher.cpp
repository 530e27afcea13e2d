/*
 * Builds, runs and owns the dialogs behind the shell's Dialogs interface. Modal dialogs live on
 * the stack of their method, and their results come back as plain data in a std::optional that is
 * empty when the user cancels. The four modeless windows (monitor, communication log, tag list,
 * trend) are each made on first request, kept in a unique_ptr member and reopened through their
 * own open call. Message boxes go through window_.prompter(), owned by the window that asks, and
 * every "ﾍﾙﾌﾟ" button leads back into help().
 */
#include "app/dialog_launcher.h"

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QUrl>

#include "app/main_window.h"
#include "app/print_preview.h"
#include "dialogs/about_dialog.h"
#include "dialogs/comm_log_dialog.h"
#include "dialogs/environment_dialog.h"
#include "dialogs/ftp_dialog.h"
#include "dialogs/help_window.h"
#include "dialogs/monitor_dialog.h"
#include "dialogs/page_jump_dialog.h"
#include "dialogs/plc_connection_dialog.h"
#include "dialogs/tag_list_dialog.h"
#include "dialogs/trend_dialog.h"
#include "editors/editor_dialog.h"
#include "editors/offset_paste_dialog.h"
#include "plc/com_ports.h"
#include "widgets/dialog_controls.h"

namespace kestrel {

// The help directory and the PDF opener take their defaults here; set_help_directory and
// set_document_opener replace them afterwards.
DialogLauncher::DialogLauncher(MainWindow& window, PlcSession& session)
    : window_(window),
      session_(session),
      help_directory_(kestrel::help_directory()),
      open_document_(desktop_opener()) {}

// The modeless windows go before the window that parents them.
DialogLauncher::~DialogLauncher() {
    close_monitor();
    comm_log_.reset();
    tag_list_.reset();
    trend_.reset();
}

void DialogLauncher::edit_tag(DialogId editor) {
    // Any DialogId other than the three tested below opens the bit I/O editor.
    TagEditor kind = TagEditor::kBitIo;
    if (editor == DialogId::kNumericIoEditor) kind = TagEditor::kNumericIo;
    if (editor == DialogId::kCharIoEditor) kind = TagEditor::kCharIo;
    if (editor == DialogId::kNumericSetEditor) kind = TagEditor::kNumericSet;
    EditorDialog dialog(window_.document(), kind, window_.prompter(), help_button(), &window_);
    // Each store repaints the page. The connection's context is window_, so the slot goes away
    // with the window.
    QObject::connect(&dialog, &EditorDialog::stored, &window_, [this] { window_.repaint(); });
    // After each button press the shell gets document_changed with the registration label.
    dialog.set_after_press(registered());
    dialog.exec();
}

void DialogLauncher::edit_picture() {
    EditorDialog dialog(window_.document(), window_.prompter(), help_button(), &window_);
    QObject::connect(&dialog, &EditorDialog::stored, &window_, [this] { window_.repaint(); });
    dialog.set_after_press(registered());
    dialog.exec();
}

std::function<void()> DialogLauncher::registered() {
    return [this] { window_.shell().document_changed("登録"); };
}

std::optional<int> DialogLauncher::page_jump(int current_page) {
    PageJumpDialog dialog(current_page, &window_);
    // A cancelled jump gives nothing; otherwise the dialog's page number, which may differ from
    // current_page.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.page();
}

std::optional<Settings> DialogLauncher::plc_connection(const Settings& current) {
    // The COM ports are listed anew each time the dialog opens.
    PlcConnectionDialog dialog(current, list_com_ports(), window_.prompter(), help_button(),
                               &window_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.settings();
}

std::optional<Settings> DialogLauncher::environment(const Settings& current) {
    EnvironmentDialog dialog(current, window_.prompter(), help_button(), &window_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.settings();
}

void DialogLauncher::show_monitor() {
    if (!monitor_) {
        // monitor_state_ belongs to the launcher, not the dialog, so the watched device and format
        // outlive close_monitor() and return when the monitor is made again.
        monitor_ = std::make_unique<MonitorDialog>(
            &window_, monitor_state_, session_.plc(),
            [this](const QString& text, const QString& caption) {
                // Messages from the monitor are owned by the monitor window, so they come up over
                // it rather than over the page.
                window_.prompter().tell(monitor_.get(), text, caption, MessageIcon::kNone);
            });
        // Beside the page, not over the menu bar; where the user moves it, it stays.
        place_beside(monitor_.get(), &window_, window_.menuBar());
    }
    // Only a MonitorDialog is ever put in monitor_, so the cast gets that type back. The same
    // holds for the other three members below.
    static_cast<MonitorDialog*>(monitor_.get())->open_monitor();
}

void DialogLauncher::close_monitor() {
    monitor_.reset();
}

void DialogLauncher::show_comm_log() {
    // The plain log command passes exchange 0 to open_log.
    show_comm_log_at(0);
}

void DialogLauncher::show_comm_log_at(uint64_t exchange) {
    if (!comm_log_) {
        comm_log_ = std::make_unique<CommLogDialog>(
            &window_, session_.plc().log, [this](const QString& text, const QString& caption) {
                window_.prompter().tell(comm_log_.get(), text, caption, MessageIcon::kWarning);
            });
        place_beside(comm_log_.get(), &window_, window_.menuBar());
    }
    static_cast<CommLogDialog*>(comm_log_.get())->open_log(exchange);
}

std::optional<DeviceOffset> DialogLauncher::offset_paste(const ItemClip& clip) {
    OffsetPasteDialog dialog(clip, &window_);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.offset();
}

void DialogLauncher::show_tag_list() {
    if (!tag_list_) {
        // Unlike the monitor and the log, the tag list is not placed beside the window.
        tag_list_ = std::make_unique<TagListDialog>(
            &window_, window_.shell(), window_.document(),
            [this](const QString& text, const QString& caption) {
                window_.prompter().tell(tag_list_.get(), text, caption, MessageIcon::kWarning);
            });
    }
    static_cast<TagListDialog*>(tag_list_.get())->open_list();
}

void DialogLauncher::show_trend(const Settings& current) {
    if (!trend_) {
        trend_ = std::make_unique<TrendDialog>(
            &window_, session_.plc(), [this](const QString& text, const QString& caption) {
                window_.prompter().tell(trend_.get(), text, caption, MessageIcon::kWarning);
            });
    }
    static_cast<TrendDialog*>(trend_.get())->open_trend(current);
}

void DialogLauncher::ftp() {
    // Always the fixed default address, not the PLC address of the settings.
    const QString host = QString::fromStdString(default_plc_host());
    Settings& settings = window_.settings();
    // The local side starts in the home directory; the remembered host, directory and file fill
    // the remote fields.
    FtpDialog dialog(&window_, window_.prompter(), host, QDir::homePath().toStdString(), {},
                     {settings.ftp_host, settings.ftp_directory, settings.ftp_file});
    dialog.exec();
    // Kept for the next run (Kestrel.ini is written at exit); never the password.
    const FtpRemembered names = dialog.remembered();
    settings.ftp_host = names.host;
    settings.ftp_directory = names.directory;
    settings.ftp_file = names.file;
}

void DialogLauncher::about() {
    AboutDialog dialog(&window_);
    dialog.exec();
}

void DialogLauncher::print() {
    // Without it every sheet would come out blank.
    if (!sheet_font_installed()) {
        window_.prompter().tell(&window_,
                                QStringLiteral("印刷できません。\nフォント IPAGothic "
                                               "(fonts-ipafont-gothic) がありません。"),
                                QStringLiteral("Kestrel"), MessageIcon::kWarning);
        return;
    }
    show_print_preview(&window_, window_.document());
}

void DialogLauncher::help(HelpTopic topic) {
    // A help button of a modal dialog gets a help window of that dialog's own,
    // which the dialog does not block.
    QWidget* owner = QApplication::activeModalWidget();
    // Without an active modal dialog, the help window belongs to the main window.
    if (owner == nullptr) owner = &window_;
    switch (topic) {
        case kHelpPdfManual: {
            const QString pdf = help_pdf_path(help_directory_);
            // Say which of the two went wrong: the file, or the program to show it.
            QString why;
            // An empty path from help_pdf_path is reported as the manual file being missing under
            // the help directory.
            if (pdf.isEmpty())
                why = QStringLiteral("%1 がありません。")
                          .arg(help_directory_ + QStringLiteral("/kestrel_help.pdf"));
            else if (!open_document_(QUrl::fromLocalFile(pdf)))
                why = QStringLiteral(
                          "%1\nPDF を表示するプログラムが見つかりません"
                          "（xdg-open）。PDF ビューアを入れるか、Winﾍﾙﾌﾟ(W) "
                          "をお使い下さい。")
                          .arg(pdf);
            // Nothing is shown when the PDF opened.
            if (!why.isEmpty())
                window_.prompter().tell(owner, QStringLiteral("PDFﾍﾙﾌﾟを開けません。\n") + why,
                                        QStringLiteral("Kestrel"), MessageIcon::kWarning);
            break;
        }
        case kHelpProjectPage:
            // The project page and every other topic get the same owner as the PDF, so a modal
            // dialog does not block them.
            show_project_page(owner, help_directory_);
            break;
        default:
            show_help(owner, help_directory_, topic);
            break;
    }
}

HelpRequest DialogLauncher::help_button() {
    // The function holds this, so a dialog must not keep it past the launcher's life.
    return [this](HelpTopic topic) { help(topic); };
}

}  // namespace kestrel
