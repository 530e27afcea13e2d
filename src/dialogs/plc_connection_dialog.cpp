/*
 * Builds the PLC connection settings window, which fills every control from fill_plc_connection of
 * the given settings and ports. Two radio groups choose LAN or RS-232C and ASCII or binary code,
 * four number fields take the address parts, a number field takes the port, and an editable combo
 * takes the COM port. OK reads the controls back into a PlcConnectionForm and applies it to
 * settings_ with apply_plc_connection. If the COM port was refused, it warns through the prompter,
 * then accepts. Cancel leaves settings_ as it was passed in.
 */
#include "dialogs/plc_connection_dialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "widgets/dialog_controls.h"
#include "widgets/prompter.h"

namespace kestrel {

namespace id = plc_connection_id;

namespace {

// Names the button by its control id and joins it to group, so only one button of that group can
// be checked at a time.
QRadioButton* radio(int control_id, const char* text, QButtonGroup* group) {
    auto* button = new QRadioButton(QString::fromUtf8(text));
    button->setObjectName(control_name(control_id));
    group->addButton(button);
    return button;
}

}  // namespace

PlcConnectionDialog::PlcConnectionDialog(const Settings& settings, std::vector<ComPort> ports,
                                         Prompter& prompter, HelpRequest help, QWidget* parent)
    : QDialog(parent), settings_(settings), prompter_(prompter), ports_(std::move(ports)) {
    setObjectName(dialog_name(DialogId::kPlcConnection));
    setWindowTitle(QStringLiteral("PLC接続設定"));

    // Two separate groups keep the connection choice and the code choice from unchecking each
    // other.
    auto* connection = new QButtonGroup(this);
    lan_ = radio(id::kLan, "LAN選択", connection);
    rs232c_ = radio(id::kRs232c, "RS232C選択", connection);

    // LAN: the address, the port and the code.
    auto* lan_box = new QGroupBox(QStringLiteral("LAN"));
    lan_box->setObjectName(control_name(id::kLanGroup));
    auto* lan_grid = new QGridLayout(lan_box);
    auto* address_row = new QHBoxLayout;
    // Each of the four parts accepts 0 to kAddressPartMax. A dot label goes only between parts, so
    // four fields get three dots.
    for (std::size_t i = 0; i < address_.size(); ++i) {
        address_[i] = make_number_field(id::kAddress[i], 0, kAddressPartMax);
        address_[i]->setFixedWidth(44);
        if (i > 0) address_row->addWidget(new QLabel(QStringLiteral(".")));
        address_row->addWidget(address_[i]);
    }
    address_row->addStretch();
    port_ = make_number_field(id::kPort, kPortMin, kPortMax);
    port_->setFixedWidth(64);
    auto* code = new QButtonGroup(this);
    ascii_ = radio(id::kAscii, "アスキー", code);
    binary_ = radio(id::kBinary, "バイナリ", code);
    auto* code_row = new QHBoxLayout;
    code_row->addWidget(ascii_);
    code_row->addWidget(binary_);
    code_row->addStretch();
    lan_grid->addWidget(new QLabel(QStringLiteral("IPアドレス")), 0, 0);
    lan_grid->addLayout(address_row, 0, 1);
    lan_grid->addWidget(new QLabel(QStringLiteral("ポート番号")), 1, 0);
    lan_grid->addWidget(port_, 1, 1, Qt::AlignLeft);
    lan_grid->addLayout(code_row, 2, 1);

    // RS-232C: the COM number and the fixed line parameters.
    auto* rs_box = new QGroupBox(QStringLiteral("RS232C"));
    rs_box->setObjectName(control_name(id::kRs232cGroup));
    auto* rs_grid = new QGridLayout(rs_box);
    com_ = new QComboBox;
    com_->setObjectName(control_name(id::kComCombo));
    // The combo is editable but never inserts typed text as an item, so a port missing from the
    // list can still be typed; read() takes whatever text is shown.
    com_->setEditable(true);
    com_->setInsertPolicy(QComboBox::NoInsert);
    com_->setMinimumWidth(90);
    device_ = new QLabel;
    device_->setObjectName(QStringLiteral("comDevice"));
    device_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rs_grid->addWidget(new QLabel(QStringLiteral("COM番号")), 0, 0);
    rs_grid->addWidget(com_, 0, 1, Qt::AlignLeft);
    rs_grid->addWidget(device_, 1, 1);
    // These line parameters are fixed and shown as text only; no control here reads or changes
    // them.
    const char* line_texts[] = {"ﾎﾞｰﾚｰﾄ：19200", "ﾃﾞｰﾀｰﾋﾞｯﾄ：8", "ﾊﾟﾘﾃｨﾁｪｯｸ：無し",
                                "ｽﾄｯﾌﾟﾋﾞｯﾄ：1bit", "MCﾌﾟﾛﾄｺﾙ：形式5"};
    // Rows 0 and 1 hold the COM combo and its hint, so the fixed texts start at row 2 and go down
    // one row each.
    int row = 2;
    for (const char* text : line_texts)
        rs_grid->addWidget(new QLabel(QString::fromUtf8(text)), row++, 1);

    auto* ok_button = make_button(id::kOk, "OK");
    auto* cancel_button = make_button(id::kCancel, "ｷｬﾝｾﾙ");
    auto* help_button = make_button(id::kHelp, "ﾍﾙﾌﾟ");
    ok_button->setDefault(true);
    connect(ok_button, &QPushButton::clicked, this, &PlcConnectionDialog::ok);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    // The help callback is moved into the lambda and may be empty, in which case the button does
    // nothing.
    connect(help_button, &QPushButton::clicked, this, [help = std::move(help)] {
        if (help) help(kPlcConnectionHelpTopic);
    });
    // This is connected before fill() runs, so the hint also follows the edit text that fill sets.
    connect(com_, &QComboBox::currentTextChanged, this, &PlcConnectionDialog::show_device_hint);

    auto* choice = new QHBoxLayout;
    choice->addWidget(lan_);
    choice->addWidget(rs232c_);
    choice->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);
    buttons->addWidget(help_button);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addLayout(choice);
    left->addWidget(lan_box);
    left->addWidget(rs_box);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(buttons);

    // The controls are filled only after all of them exist, since fill dereferences every pointer.
    // The fixed size is then taken from the filled layout.
    fill(fill_plc_connection(settings_, ports_));
    setFixedSize(sizeHint());
}

void PlcConnectionDialog::fill(const PlcConnectionForm& form) {
    for (std::size_t i = 0; i < address_.size(); ++i)
        address_[i]->setText(QString::fromStdString(form.address[i]));
    port_->setText(QString::fromStdString(form.port));
    (form.ascii ? ascii_ : binary_)->setChecked(true);
    (form.rs232c ? rs232c_ : lan_)->setChecked(true);
    // The list is cleared first so that a refill does not duplicate items. The edit text is set
    // after the items, so the stored COM text replaces the first item that addItem made current.
    com_->clear();
    for (const ComPort& p : form.com_list)
        com_->addItem(QString::fromStdString(com_port_text(p.number)));
    com_->setEditText(QString::fromStdString(form.com_text));
    show_device_hint();
}

// The form takes the controls' text exactly as typed; no range check or parsing happens here.
PlcConnectionForm PlcConnectionDialog::read() const {
    PlcConnectionForm form;
    for (std::size_t i = 0; i < address_.size(); ++i)
        form.address[i] = address_[i]->text().toStdString();
    form.port = port_->text().toStdString();
    form.ascii = ascii_->isChecked();
    form.rs232c = rs232c_->isChecked();
    form.com_text = com_->currentText().toStdString();
    return form;
}

// The result's settings are kept even when the COM port was refused. The dialog is accepted in
// both cases, after the message.
void PlcConnectionDialog::ok() {
    const PlcConnectionResult result = apply_plc_connection(read(), settings_);
    settings_ = result.settings;
    if (result.bad_com_port)
        prompter_.tell(this, QString::fromUtf8(kBadComPortText),
                       QString::fromUtf8(kBadComPortCaption), MessageIcon::kNone);
    accept();
}

// The hint is recomputed from the combo's current text, whether typed or chosen.
void PlcConnectionDialog::show_device_hint() {
    device_->setText(QString::fromStdString(com_device_hint(com_->currentText().toStdString())));
}

}  // namespace kestrel
