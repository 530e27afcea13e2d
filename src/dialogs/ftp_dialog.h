// The FTP transfer dialog: a thin window over FtpTransferModel. Every network
// operation runs on a worker thread; the window shows its progress and offers
// a cancel while it runs, then shows the operation's messages.
#pragma once

#include <QDialog>
#include <QString>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <thread>

#include "ftp/ftp_transfer_model.h"

class QLineEdit;
class QListWidget;
class QProgressBar;
class QLabel;
class QPushButton;
class QTimer;

namespace kestrel {

class Prompter;

class FtpDialog : public QDialog {
    Q_OBJECT

  public:
    // default_host: the default PLC address as dotted text; home: where the
    // destination MAIN1.QPG is put by default.
    // remembered: the names of the last run, which replace the defaults.
    FtpDialog(QWidget* parent, Prompter& prompter, const QString& default_host,
              const std::filesystem::path& home, FtpTimeouts timeouts = {},
              const FtpRemembered& remembered = {});
    ~FtpDialog() override;

    // True while an operation runs on the worker thread.
    bool busy() const { return worker_.joinable(); }
    const FtpTransferModel& model() const { return model_; }
    // The host, folder and file name as the fields show them, to keep for the next run.
    FtpRemembered remembered() const;

    // Closing ends a running operation at once (cancelled, without its failure
    // message) and then the connection, with the disconnect messages.
    void done(int result) override;

  private:
    using Job = std::function<FtpTransferModel::Messages(const FtpTransferHooks&)>;

    QLineEdit* field(int id) const;
    FtpFields fields() const;
    // Greys the fields while connected and shows the names the operations use.
    void show_fields_in_use();
    // Runs job on the worker, then `after` and the messages on this thread.
    void start(Job job, std::function<void()> after = {});
    void poll();
    // Ends the operation that has run; `closing`: the window closes over it.
    void finish(bool closing = false);
    void tell(const FtpTransferModel::Messages& messages);
    void set_busy(bool busy);

    Prompter& prompter_;
    FtpTransferModel model_;
    QListWidget* list_;
    QProgressBar* progress_bar_;
    QLabel* progress_text_;
    QPushButton* cancel_button_;
    QTimer* poll_timer_;

    std::function<void()> after_;
    std::thread worker_;
    std::atomic<bool> cancel_{false};
    std::atomic<bool> job_done_{false};
    std::atomic<std::int64_t> done_bytes_{0};
    std::atomic<std::int64_t> total_bytes_{-1};
    FtpTransferModel::Messages job_messages_;  // written by the worker before job_done_
};

}  // namespace kestrel
