// The PLC connection settings dialog: LAN address, port and code, or the
// RS-232C COM port; a thin QDialog over the PlcConnectionForm.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <vector>

#include "plc/com_ports.h"
#include "shell/plc_connection_form.h"
#include "shell/settings.h"
#include "widgets/dialog_controls.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace kestrel {

class Prompter;

class PlcConnectionDialog : public QDialog {
    Q_OBJECT
  public:
    PlcConnectionDialog(const Settings& settings, std::vector<ComPort> ports, Prompter& prompter,
                        HelpRequest help, QWidget* parent = nullptr);

    // After exec(): the settings as "OK" left them (unchanged after "ｷｬﾝｾﾙ").
    const Settings& settings() const { return settings_; }

  private:
    void fill(const PlcConnectionForm& form);
    PlcConnectionForm read() const;
    void ok();
    void show_device_hint();

    Settings settings_;
    Prompter& prompter_;
    std::vector<ComPort> ports_;
    std::array<QLineEdit*, 4> address_{};
    QLineEdit* port_ = nullptr;
    QRadioButton* ascii_ = nullptr;
    QRadioButton* binary_ = nullptr;
    QRadioButton* lan_ = nullptr;
    QRadioButton* rs232c_ = nullptr;
    QComboBox* com_ = nullptr;
    QLabel* device_ = nullptr;
};

}  // namespace kestrel
