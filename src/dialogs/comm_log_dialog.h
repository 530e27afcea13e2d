// The modeless communication log window: a thin table over the log model that
// takes new exchanges ten times a second and follows the newest unless the
// user scrolled back, with pause, a failures-only filter, copy and save.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "plc/exchange_log.h"
#include "runtime/comm_log_model.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QTableView;
class QTimer;

namespace kestrel {

class CommLogTable;

class CommLogDialog : public QDialog {
    Q_OBJECT

  public:
    // Asks where to save; empty when the user cancelled. Tests replace it.
    using ChooseSavePath = std::function<std::optional<QString>(QWidget* owner)>;
    // Shows a failed save to the user (text, caption).
    using Tell = std::function<void(const QString& text, const QString& caption)>;

    CommLogDialog(QWidget* owner, ExchangeLog& log, Tell tell);
    ~CommLogDialog() override;

    void set_save_chooser(ChooseSavePath choose) { choose_ = std::move(choose); }
    // Shows (or raises) the window; with a number, the row of that exchange is
    // selected and shown, and the table stops following the newest.
    void open_log(uint64_t at_exchange = 0);
    // The timer's work: takes the new exchanges into the table.
    void poll();

    const CommLogModel& model() const { return *model_; }
    QTableView* table() const { return table_; }
    // Whether the table keeps the newest row in sight.
    bool following() const;

    // The buttons' work, for the buttons and for tests.
    void set_paused(bool paused);
    void set_errors_only(bool errors_only);
    void copy_selected();
    void save();

  private:
    void show_detail();

    std::unique_ptr<CommLogModel> model_;
    CommLogTable* rows_ = nullptr;
    Tell tell_;
    ChooseSavePath choose_;
    QTableView* table_ = nullptr;
    QPlainTextEdit* detail_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* note_ = nullptr;  // what the last save did
    QCheckBox* pause_ = nullptr;
    QCheckBox* errors_only_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace kestrel
