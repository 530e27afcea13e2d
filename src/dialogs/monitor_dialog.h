// The modeless device monitor: a thin window over the monitor model that shows
// the twenty rows, refreshes them every second and forces bits and words.
#pragma once

#include <QDialog>
#include <QFont>
#include <QString>
#include <functional>
#include <initializer_list>
#include <utility>

#include "plc/plc_state.h"
#include "runtime/monitor_model.h"

class QLineEdit;
class QListWidget;
class QGroupBox;
class QHBoxLayout;
class QTimer;

namespace kestrel {

// The rows' font: IPAGothic at a pixel size where a full-width mark takes
// exactly two half-width columns, so that the columns of the rows line up.
QFont monitor_row_font();

class MonitorDialog : public QDialog {
    Q_OBJECT

  public:
    // Shows a refused input to the user (text, caption); tests replace it.
    using Tell = std::function<void(const QString& text, const QString& caption)>;

    // `state` outlives the dialog: the device and format watched survive it.
    MonitorDialog(QWidget* owner, MonitorState& state, PlcShared& plc, Tell tell);
    ~MonitorDialog() override;

    // Opens the monitor (or raises it when it is open already).
    void open_monitor();
    // The 1 s tick, also run by the timer: the forcing state for the mode, and
    // the rows when a watched word changed.
    void tick();
    const MonitorModel& model() const { return model_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool event(QEvent* event) override;

  private:
    // Buttons in a row, each answered by command() with its id; width 0 keeps
    // the button's own width.
    void add_buttons(QHBoxLayout* row, QWidget* parent,
                     std::initializer_list<std::pair<int, const char*>> buttons, int width);
    void command(int id);
    // Copies the model's rows into the list when they were rebuilt; the
    // selection stays where it was.
    void show_rows();
    void show_forcing_state();
    void wait_for_write();

    MonitorModel model_;
    Tell tell_;
    QLineEdit* watch_ = nullptr;
    QLineEdit* force_ = nullptr;
    QLineEdit* value_ = nullptr;
    QListWidget* rows_ = nullptr;
    QGroupBox* force_group_ = nullptr;
    QTimer* timer_ = nullptr;
    QTimer* write_wait_ = nullptr;
    uint64_t shown_rebuilds_ = 0;
    bool open_ = false;
};

}  // namespace kestrel
