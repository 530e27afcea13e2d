// The modeless trend window: the table of up to eight traces (device, kind,
// format, colour, scale), the sampling interval, the chart, pause, recording
// to CSV and a status line; a thin window over the trend model. The trace set
// is kept in the settings file's "Trend" section whenever it is applied.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include "plc/plc_state.h"
#include "runtime/trend_model.h"
#include "shell/settings.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace kestrel {

class TrendChart;

class TrendDialog : public QDialog {
    Q_OBJECT

  public:
    // Columns of the trace table.
    enum Column : int { kDevice, kKind, kFormat, kColour, kScaleMin, kScaleMax, kColumns };
    using Tell = std::function<void(const QString& text, const QString& caption)>;
    // Asks where to record; empty when the user cancelled. Tests replace it.
    using ChooseRecordPath = std::function<std::optional<QString>(QWidget* owner)>;

    TrendDialog(QWidget* owner, PlcShared& plc, Tell tell);
    ~TrendDialog() override;

    // Shows (or raises) the window and starts sampling; the first opening
    // reads the traces from the settings file `current` names.
    void open_trend(const Settings& current);
    // The timer's work: takes the new samples and repaints.
    void poll();

    // The buttons' work, for the buttons and for tests. apply() reads the table:
    // false, with a message, when a device is wrong for its kind.
    bool apply();
    void set_paused(bool paused);
    void toggle_recording();
    void set_record_chooser(ChooseRecordPath choose) { choose_ = std::move(choose); }

    TrendModel& model() { return model_; }
    QTableWidget* table() const { return table_; }
    QSpinBox* interval() const { return interval_; }
    QLabel* status() const { return status_; }
    TrendChart* chart() const { return chart_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    // The set into the table and back.
    void show_set(const TrendSet& set);
    std::optional<TrendSet> read_table();
    void show_state();
    void choose_colour(int row);

    TrendModel model_;
    Tell tell_;
    ChooseRecordPath choose_;
    Settings where_;  // which settings file keeps the set
    bool loaded_ = false;
    QTableWidget* table_ = nullptr;
    QSpinBox* interval_ = nullptr;
    QCheckBox* clock_axis_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* record_ = nullptr;
    TrendChart* chart_ = nullptr;
    QLabel* status_ = nullptr;
    QTimer* timer_ = nullptr;
    std::array<uint32_t, kTrendTraces> colours_ = kTrendColours;
};

}  // namespace kestrel
