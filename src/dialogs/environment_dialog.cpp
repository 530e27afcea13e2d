/*
 * Builds the environment settings window from three groups (start page, display cycle times,
 * device write selection) and a column of register, close and help buttons, then fills the fields
 * from fill_environment of the settings it was given. The password check puts the current
 * write-state label and the typed password into a form and lets check_password judge them. On a
 * match it asks yes, no or cancel before set_write_allowed changes the form's write state; the
 * label is then rewritten from the form and the password cleared. Registering gathers every field
 * into a form, passes it with the current settings to register_environment, keeps the result and
 * accepts; closing rejects and leaves settings_ as it was.
 */
#include "dialogs/environment_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/environment_form.h"
#include "widgets/dialog_controls.h"
#include "widgets/prompter.h"

namespace kestrel {

namespace id = environment_id;

namespace {

// With the unit labels below, 99 is at most 990 ms on LAN (×10mS) and 9900 ms on RS232C (×100mS).
constexpr int kLargestPeriod = 99;  // two characters of units

}  // namespace

EnvironmentDialog::EnvironmentDialog(const Settings& settings, Prompter& prompter, HelpRequest help,
                                     QWidget* parent)
    : QDialog(parent), settings_(settings), prompter_(prompter) {
    setObjectName(dialog_name(DialogId::kEnvironment));
    setWindowTitle(QStringLiteral("環境設定"));

    auto* start_box = new QGroupBox(QStringLiteral("初期画面"));
    start_box->setObjectName(control_name(id::kStartPageGroup));
    // The fill at the end of the constructor and register_settings both read page_, and nothing
    // else in this file sets it.
    start_box->setLayout(make_page_row(this, page_));

    auto* period_box = new QGroupBox(QStringLiteral("表示サイクル時間"));
    period_box->setObjectName(control_name(id::kPeriodGroup));
    auto* periods = new QGridLayout(period_box);
    lan_period_ = make_number_field(id::kLanPeriod, 0, kLargestPeriod);
    rs_period_ = make_number_field(id::kRsPeriod, 0, kLargestPeriod);
    for (QLineEdit* e : {lan_period_, rs_period_})
        e->setFixedWidth(48);
    periods->addWidget(make_label(id::kLanLabel, "LAN時"), 0, 0);
    periods->addWidget(lan_period_, 0, 1);
    periods->addWidget(make_label(id::kLanUnit, "×10mS"), 0, 2);
    periods->addWidget(make_label(id::kRsLabel, "RS232C時"), 1, 0);
    periods->addWidget(rs_period_, 1, 1);
    periods->addWidget(make_label(id::kRsUnit, "×100mS"), 1, 2);
    // Column 3 takes all spare width, so label, edit and unit stay packed at the left.
    periods->setColumnStretch(3, 1);

    auto* write_box = new QGroupBox(QStringLiteral("デバイス書換選択"));
    write_box->setObjectName(control_name(id::kWriteGroup));
    auto* write = new QGridLayout(write_box);
    // The label starts empty and is set from the form at the end of the constructor and after each
    // password check; register_settings reads it back, so the label itself carries the write state
    // between those steps.
    write_state_ = make_label(id::kWriteState, "");
    write_state_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    write_state_->setAlignment(Qt::AlignCenter);
    password_ = new QLineEdit;
    password_->setObjectName(control_name(id::kPassword));
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaxLength(static_cast<int>(kPasswordChars));
    auto* check = make_button(id::kCheck, "確認");
    write->addWidget(write_state_, 0, 0, 1, 3);
    write->addWidget(make_label(id::kPasswordLabel, "パスワード"), 1, 0);
    write->addWidget(password_, 1, 1);
    write->addWidget(check, 1, 2);
    connect(check, &QPushButton::clicked, this, &EnvironmentDialog::check_password);
    // Enter in the password field runs the same check as the button.
    connect(password_, &QLineEdit::returnPressed, this, &EnvironmentDialog::check_password);

    auto* register_button = make_button(id::kRegister, "登録");
    auto* close_button = make_button(id::kClose, "閉じる");
    auto* help_button = make_button(id::kHelp, "ﾍﾙﾌﾟ");
    connect(register_button, &QPushButton::clicked, this, &EnvironmentDialog::register_settings);
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    // The help callback is moved into the lambda; an empty one leaves the button doing nothing.
    connect(help_button, &QPushButton::clicked, this, [help = std::move(help)] {
        if (help) help(kEnvironmentHelpTopic);
    });

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(register_button);
    buttons->addWidget(close_button);
    buttons->addWidget(help_button);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(start_box);
    left->addWidget(period_box);
    left->addWidget(write_box);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(buttons);

    // Filled only after every field exists; fill_environment turns the settings into the strings
    // the fields show.
    const EnvironmentForm form = fill_environment(settings_);
    page_->setText(QString::fromStdString(form.start_page));
    lan_period_->setText(QString::fromStdString(form.lan_period));
    rs_period_->setText(QString::fromStdString(form.rs_period));
    write_state_->setText(QString::fromStdString(form.write_state));
    // The size is fixed from the hint taken after filling, so the window cannot be resized.
    setFixedSize(sizeHint());
}

void EnvironmentDialog::check_password() {
    // Only the write state and the password go into this form; its other fields stay as a default
    // EnvironmentForm has them.
    EnvironmentForm form;
    form.write_state = write_state_->text().toStdString();
    form.password = password_->text().toStdString();
    const QString caption = QString::fromUtf8(kPasswordCaption);
    if (kestrel::check_password(form) == PasswordCheck::kMatches) {
        const Answer answer = prompter_.ask_yes_no_cancel(this, QString::fromUtf8(kPasswordOkText),
                                                          caption, MessageIcon::kQuestion);
        // Yes passes true and No passes false to set_write_allowed; Cancel leaves the form's write
        // state as it was read from the label, so the label is rewritten with the same text below.
        if (answer != Answer::kCancel) set_write_allowed(form, answer == Answer::kYes);
    } else {
        // On a mismatch only the message is shown; set_write_allowed is not called.
        prompter_.tell(this, QString::fromUtf8(kPasswordNgText), caption, MessageIcon::kNone);
    }
    write_state_->setText(QString::fromStdString(form.write_state));
    // Cleared after every check, whether it matched or not.
    password_->clear();
}

void EnvironmentDialog::register_settings() {
    EnvironmentForm form;
    form.start_page = page_->text().toStdString();
    form.lan_period = lan_period_->text().toStdString();
    form.rs_period = rs_period_->text().toStdString();
    form.write_state = write_state_->text().toStdString();
    // register_environment is given both the form and the current settings; its result replaces
    // settings_, which settings() returns after exec().
    settings_ = register_environment(form, settings_);
    accept();
}

}  // namespace kestrel
