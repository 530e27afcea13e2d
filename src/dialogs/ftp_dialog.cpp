/*
 * Builds the FTP window from two tables: field rows, each tying a label and edit to an FtpFields
 * member, and button rows, each starting one FtpTransferModel operation through start. start runs
 * the operation on a worker thread with hooks that carry the cancel flag and a progress callback
 * storing byte counts in atomics. A 50 ms timer calls poll, which draws those counts and, once
 * job_done_ is set, calls finish on the GUI thread. finish joins the worker, re-enables the
 * buttons, refreshes the fields from the model, runs the optional after step and shows the job's
 * messages. Since busy() is worker_.joinable(), one operation runs at a time, and closing cancels
 * and joins it before disconnecting.
 */
#include "dialogs/ftp_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "widgets/dialog_controls.h"
#include "widgets/prompter.h"

namespace kestrel {

namespace {

// How often the window looks at a running operation.
constexpr int kPollMs = 50;

// member points at a string member of FtpFields, so one table both fills the edits from the
// defaults and reads them back in fields() and show_fields_in_use().
struct FieldRow {
    int id;
    const char* label;
    std::string FtpFields::*member;
    int length;
};
// Table order sets the grid rows 0 to 5; each id becomes the object name the edit is later found
// by.
const FieldRow kFieldRows[] = {
    {kFtpIdLogin, "ログインＩＤ", &FtpFields::login, kFtpNameLength},
    {kFtpIdPassword, "パスワード", &FtpFields::password, kFtpNameLength},
    {kFtpIdHost, "ホスト名", &FtpFields::host, kFtpNameLength},
    {kFtpIdDirectory, "デレクトリ名", &FtpFields::directory, kFtpNameLength},
    {kFtpIdFile, "ファイル名", &FtpFields::file, kFtpPathLength},
    {kFtpIdDestination, "保存先", &FtpFields::destination, kFtpPathLength},
};

struct ButtonRow {
    int id;
    const char* text;
};
// Buttons fill column 2 from row 0 down in table order; set_busy walks this same table to enable
// or disable them all.
const ButtonRow kButtonRows[] = {
    {kFtpIdConnect, "FTP接続"},       {kFtpIdDisconnect, "FTP切断"},
    {kFtpIdDownload, "ダウンロード"}, {kFtpIdUpload, "アップロード"},
    {kFtpIdDelete, "ファイル削除"},   {kFtpIdDir, "DIR"},
};

}  // namespace

FtpDialog::FtpDialog(QWidget* parent, Prompter& prompter, const QString& default_host,
                     const std::filesystem::path& home, FtpTimeouts timeouts,
                     const FtpRemembered& remembered)
    : QDialog(parent), prompter_(prompter), model_(timeouts) {
    setObjectName(dialog_name(DialogId::kFtp));
    setWindowTitle(QStringLiteral("FTP転送"));
    auto* grid = new QGridLayout(this);
    const FtpFields defaults = ftp_opening_fields(default_host.toStdString(), home, remembered);
    int row = 0;
    for (const FieldRow& f : kFieldRows) {
        auto* edit = new QLineEdit(QString::fromStdString(defaults.*f.member), this);
        edit->setObjectName(control_name(f.id));
        edit->setMaxLength(f.length);
        edit->setMinimumWidth(280);
        if (f.id == kFtpIdPassword) edit->setEchoMode(QLineEdit::Password);
        auto* label = new QLabel(QString::fromUtf8(f.label), this);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    row = 0;
    for (const ButtonRow& b : kButtonRows) {
        auto* button = new QPushButton(QString::fromUtf8(b.text), this);
        button->setObjectName(control_name(b.id));
        // With auto-default off on every button, Enter in an edit does not press an operation
        // button.
        button->setAutoDefault(false);
        grid->addWidget(button, row++, 2);
    }

    list_ = new QListWidget(this);
    list_->setObjectName(control_name(kFtpIdList));
    // Sorting is on, so the list shows names sorted rather than in the order the listing gave
    // them.
    list_->setSortingEnabled(true);
    list_->setMinimumHeight(120);
    // The list takes rows 6 and 7 of columns 0 and 1, beside the close button in row 7.
    grid->addWidget(list_, 6, 0, 2, 2);
    auto* close_button = new QPushButton(QStringLiteral("閉じる"), this);
    close_button->setObjectName(control_name(kFtpIdClose));
    close_button->setAutoDefault(false);
    grid->addWidget(close_button, 7, 2, Qt::AlignBottom);
    auto* note = new QLabel(QStringLiteral("上書きは禁止。元のファイルを削除してから書込。"), this);
    note->setObjectName(control_name(kFtpIdNote));
    grid->addWidget(note, 8, 0, 1, 3);

    progress_bar_ = new QProgressBar(this);
    progress_bar_->setObjectName(QStringLiteral("progress"));
    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(0);
    progress_text_ = new QLabel(this);
    progress_text_->setObjectName(QStringLiteral("progressText"));
    cancel_button_ = new QPushButton(QStringLiteral("中止"), this);
    cancel_button_->setObjectName(QStringLiteral("cancel"));
    cancel_button_->setAutoDefault(false);
    cancel_button_->setEnabled(false);
    grid->addWidget(progress_bar_, 9, 0, 1, 2);
    grid->addWidget(cancel_button_, 9, 2);
    grid->addWidget(progress_text_, 10, 0, 1, 3);

    poll_timer_ = new QTimer(this);
    poll_timer_->setInterval(kPollMs);
    connect(poll_timer_, &QTimer::timeout, this, &FtpDialog::poll);
    // The cancel button only sets the flag; the operation sees it through hooks.cancel and ends on
    // its own, and poll still reaches finish.
    connect(cancel_button_, &QPushButton::clicked, this, [this] { cancel_ = true; });
    connect(close_button, &QPushButton::clicked, this, [this] { reject(); });

    // Each button is found by the object name from its id, so these ids must be the ones in
    // kButtonRows.
    const auto on = [this](int id, auto action) {
        connect(findChild<QPushButton*>(control_name(id)), &QPushButton::clicked, this, action);
    };
    on(kFtpIdConnect, [this] {
        // The fields are copied here on the GUI thread and captured by value, so the worker never
        // reads the edits.
        const FtpFields f = fields();
        start([this, f](const FtpTransferHooks& h) { return model_.connect(f, h); });
    });
    on(kFtpIdDisconnect,
       [this] { start([this](const FtpTransferHooks&) { return model_.disconnect(); }); });
    on(kFtpIdDownload,
       [this] { start([this](const FtpTransferHooks& h) { return model_.download(h); }); });
    on(kFtpIdUpload,
       [this] { start([this](const FtpTransferHooks& h) { return model_.upload(h); }); });
    on(kFtpIdDelete, [this] {
        // Nothing is asked when not connected: the operation only says so.
        if (model_.connected() &&
            !prompter_.confirm(this, QString::fromStdString(model_.remove_question()),
                               QString::fromUtf8(kFtpCaption)))
            return;
        start([this](const FtpTransferHooks& h) { return model_.remove(h); });
    });
    on(kFtpIdDir, [this] {
        // Cleared before the listing starts; the new names are added in the after step, on the GUI
        // thread once the worker has been joined.
        list_->clear();
        start([this](const FtpTransferHooks& h) { return model_.list(h); },
              [this] {
                  for (const std::string& name : model_.names()) {
                      auto* item =
                          new QListWidgetItem(QString::fromStdString(printable_name(name)), list_);
                      // The item shows printable_name's form while the raw name is kept under
                      // UserRole, so a click picks the exact name.
                      item->setData(Qt::UserRole, QString::fromStdString(name));
                  }
              });
    });
    // A name clicked in the list is the file of the next download, upload or delete.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // Clicks are ignored while an operation runs; the fields are refreshed only when pick
        // accepts the name.
        if (busy() || !model_.pick(item->data(Qt::UserRole).toString().toStdString())) return;
        show_fields_in_use();
    });
}

// The flag is set first so the join waits only until the running operation notices it.
FtpDialog::~FtpDialog() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

QLineEdit* FtpDialog::field(int id) const {
    // Edits are found by the object name the constructor gave each field id.
    return findChild<QLineEdit*>(control_name(id));
}

FtpFields FtpDialog::fields() const {
    FtpFields f;
    for (const FieldRow& r : kFieldRows)
        f.*r.member = field(r.id)->text().toStdString();
    return f;
}

FtpRemembered FtpDialog::remembered() const {
    const FtpFields f = fields();
    // Only host, folder and file are kept; login, password and destination are not.
    return {f.host, f.directory, f.file};
}

void FtpDialog::show_fields_in_use() {
    const bool connected = model_.connected();
    for (const FieldRow& r : kFieldRows) {
        QLineEdit* edit = field(r.id);
        // Greyed while connected: what the fields show is what the operations use.
        edit->setEnabled(!connected);
        // While connected the edits show in_use(); when disconnected they are re-enabled and keep
        // whatever text they had.
        if (connected) edit->setText(QString::fromStdString(model_.in_use().*r.member));
    }
}

void FtpDialog::start(Job job, std::function<void()> after) {
    // A start while busy is dropped together with its after step.
    if (busy()) return;
    after_ = std::move(after);
    cancel_ = false;
    job_done_ = false;
    done_bytes_ = 0;
    // -1 marks the size as not yet known; poll treats any total of 0 or below as unknown.
    total_bytes_ = -1;
    progress_bar_->setRange(0, 100);
    progress_bar_->setValue(0);
    progress_text_->clear();
    // The operation buttons are disabled before the thread exists, so a second click cannot start
    // another job.
    set_busy(true);
    // The thread captures this; the destructor and done() join it before the dialog goes away.
    worker_ = std::thread([this, job = std::move(job)] {
        FtpTransferHooks hooks;
        hooks.cancel = &cancel_;
        hooks.progress = [this](std::int64_t done, std::int64_t total) {
            done_bytes_.store(done, std::memory_order_relaxed);
            total_bytes_.store(total, std::memory_order_relaxed);
        };
        // job_messages_ is written before the release store of job_done_, and poll's acquire load
        // orders finish's read of it after this write.
        job_messages_ = job(hooks);
        job_done_.store(true, std::memory_order_release);
    });
    // The timer starts after the thread, so the first poll comes kPollMs later.
    poll_timer_->start();
}

void FtpDialog::poll() {
    const std::int64_t done = done_bytes_.load(std::memory_order_relaxed);
    const std::int64_t total = total_bytes_.load(std::memory_order_relaxed);
    const QLocale c(QLocale::English);  // 20,971,520: grouped as in Japanese
    if (total > 0) {
        progress_bar_->setRange(0, 1000);
        // Scaled to 0 to 1000 for finer steps: 5,242,880 of 20,971,520 bytes gives 250; the
        // product is taken in 64 bits before the division.
        progress_bar_->setValue(static_cast<int>(done * 1000 / total));
        progress_text_->setText(QStringLiteral("%1 / %2 バイト")
                                    .arg(c.toString(static_cast<qlonglong>(done)),
                                         c.toString(static_cast<qlonglong>(total))));
    } else if (done > 0) {
        // A 0 to 0 range makes the bar a busy indicator; with neither a total nor any bytes the
        // bar keeps what it showed.
        progress_bar_->setRange(0, 0);  // moving, size unknown
        progress_text_->setText(
            QStringLiteral("%1 バイト").arg(c.toString(static_cast<qlonglong>(done))));
    }
    // Checked after drawing, so the last counts are drawn before finish runs.
    if (job_done_.load(std::memory_order_acquire)) finish();
}

void FtpDialog::finish(bool closing) {
    // The timer stops first so poll cannot call finish twice; from poll the join returns at once
    // because the job has ended, while from done() it waits for the worker to notice the cancel.
    poll_timer_->stop();
    worker_.join();
    set_busy(false);
    // A transfer that has ended well shows its bar full.
    if (model_.last_ok() && done_bytes_.load(std::memory_order_relaxed) > 0) {
        progress_bar_->setRange(0, 100);
        progress_bar_->setValue(100);
    }
    show_fields_in_use();
    // after_ runs once and is then cleared, so a later job without one does not run it again.
    if (after_) after_();
    after_ = nullptr;
    // The user who closes the window has given the operation up: no failure for it.
    if (!(closing && model_.cancelled())) tell(job_messages_);
}

void FtpDialog::set_busy(bool busy) {
    for (const ButtonRow& b : kButtonRows)
        findChild<QPushButton*>(control_name(b.id))->setEnabled(!busy);
    // The cancel button is enabled exactly while the operation buttons are not.
    cancel_button_->setEnabled(busy);
    if (!busy) {
        progress_bar_->setRange(0, 100);
        progress_bar_->setValue(0);
        progress_text_->clear();
    }
}

void FtpDialog::tell(const FtpTransferModel::Messages& messages) {
    // One message box per message, in order; an empty list shows nothing.
    for (const std::string& text : messages)
        prompter_.tell(this, QString::fromStdString(text), QString::fromUtf8(kFtpCaption),
                       MessageIcon::kNone);
}

void FtpDialog::done(int result) {
    // Escape and the close button reach here through reject; a running operation is cancelled and
    // finished with closing set, so a cancel it reports is not shown as a failure.
    if (busy()) {
        cancel_ = true;
        finish(true);
    }
    // The disconnect runs here on the GUI thread after any worker has been joined, so it never
    // overlaps an operation.
    tell(model_.disconnect());
    QDialog::done(result);
}

}  // namespace kestrel
