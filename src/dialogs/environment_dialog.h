// The environment settings dialog (start page, refresh periods, the
// password-guarded write lock); a thin QDialog over the environment form.
#pragma once

#include <QDialog>
#include <functional>

#include "shell/settings.h"

class QLabel;
class QLineEdit;

namespace kestrel {

class Prompter;

class EnvironmentDialog : public QDialog {
    Q_OBJECT
  public:
    using HelpRequest = std::function<void(int topic)>;
    EnvironmentDialog(const Settings& settings, Prompter& prompter, HelpRequest help,
                      QWidget* parent = nullptr);

    // After exec(): the settings as "登録" left them (unchanged after "閉じる").
    const Settings& settings() const { return settings_; }

  private:
    void check_password();
    void register_settings();

    Settings settings_;
    Prompter& prompter_;
    QLineEdit* page_ = nullptr;
    QLineEdit* lan_period_ = nullptr;
    QLineEdit* rs_period_ = nullptr;
    QLabel* write_state_ = nullptr;
    QLineEdit* password_ = nullptr;
};

}  // namespace kestrel
