#include "app/dialog_launcher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include "app/main_window.h"
#include "dialogs/ftp_dialog.h"
#include "dialogs/monitor_dialog.h"

namespace kestrel {

DialogLauncher::DialogLauncher(MainWindow& window, PlcSession& session)
    : window_(window), session_(session) {}

// The modeless windows go before the window that parents them.
DialogLauncher::~DialogLauncher() {
    close_monitor();
    comm_log_.reset();
}

void DialogLauncher::edit_tag(DialogId /*editor*/) {}

void DialogLauncher::edit_picture() {}

std::optional<int> DialogLauncher::page_jump(int /*current_page*/) {
    return std::nullopt;
}

std::optional<Settings> DialogLauncher::plc_connection(const Settings& /*current*/) {
    return std::nullopt;
}

std::optional<Settings> DialogLauncher::environment(const Settings& /*current*/) {
    return std::nullopt;
}

void DialogLauncher::show_monitor() {
    if (!monitor_) {
        monitor_ = std::make_unique<MonitorDialog>(
            &window_, monitor_state_, session_.plc(),
            [this](const QString& text, const QString& caption) {
                window_.prompter().tell(monitor_.get(), text, caption, MessageIcon::kNone);
            });
    }
    static_cast<MonitorDialog*>(monitor_.get())->open_monitor();
}

void DialogLauncher::close_monitor() {
    monitor_.reset();
}

void DialogLauncher::show_comm_log() {}

void DialogLauncher::ftp() {
    // Always the fixed default address, not the PLC address of the settings.
    const auto& a = kDefaultPlcAddress;
    const QString host = QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
    FtpDialog dialog(&window_, window_.prompter(), host, QDir::homePath().toStdString());
    dialog.exec();
}

void DialogLauncher::about() {}

void DialogLauncher::help(HelpTopic topic) {
    const QString dir = QCoreApplication::applicationDirPath();
    switch (topic) {
        case kHelpContents:
            QDesktopServices::openUrl(QUrl::fromLocalFile(dir + QStringLiteral("/Kestrel.hlp")));
            break;
        case kHelpPdfManual:
            QDesktopServices::openUrl(
                QUrl::fromLocalFile(dir + QStringLiteral("/kestrel_help.pdf")));
            break;
        case kHelpProjectPage:
            QDesktopServices::openUrl(QUrl(QStringLiteral("https://example.com/kestrel")));
            break;
        default:
            break;
    }
}

}  // namespace kestrel
