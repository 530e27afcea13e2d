// The communication log window's model: the exchanges read from the log, the
// rows shown (all, or the failures only), pausing, the text of each cell, and
// copying and saving rows. The window is a thin table over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "plc/exchange_log.h"

namespace kestrel {

inline constexpr const char* kCommLogTitle = "通信ログ";

class CommLogModel {
  public:
    // The exchanges kept for the window; older ones leave at the top.
    static constexpr std::size_t kMaxRows = 5000;
    enum Column { kNumber, kTime, kLink, kRequest, kOutcome, kSent, kReceived, kColumns };

    // Reads `log` for as long as the model lives, starting with the exchanges
    // the log still holds.
    explicit CommLogModel(ExchangeLog& log);
    ~CommLogModel();
    CommLogModel(const CommLogModel&) = delete;
    CommLogModel& operator=(const CommLogModel&) = delete;

    // What one poll changed: rows gone at the top (the oldest beyond
    // kMaxRows) and rows come at the end.
    struct Update {
        std::size_t removed_front = 0;
        std::size_t appended = 0;
    };
    // Takes the exchanges made since the last poll. While paused the rows
    // stay as they are (but for the oldest leaving); they come at resume.
    Update poll();
    void set_paused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }
    // Shows only failed exchanges, or all again; the rows are rebuilt.
    void set_errors_only(bool errors_only);
    bool errors_only() const { return errors_only_; }
    // Forgets every row kept.
    void clear();

    std::size_t rows() const { return view_.size(); }
    const ExchangeRecord& record(std::size_t row) const { return *view_.at(row); }
    // The text of a cell; the bytes columns show the first bytes only.
    std::string cell(std::size_t row, int column) const;
    static const char* column_title(int column);
    // The row of an exchange by its number; empty when it is not shown.
    std::optional<std::size_t> row_of(uint64_t number) const;
    // The whole account of one row: the words, then every byte kept each way.
    std::string detail(std::size_t row) const;
    // "1234件 失われた記録 0件", with " 一時停止中" while paused. The lost
    // records count those the ring let go before the window opened too.
    std::string summary() const;

    // The rows as tab-separated lines under the heading, for the clipboard.
    std::string copy_text(std::span<const std::size_t> rows) const;
    // Writes the rows shown to `path`: CSV (UTF-8 with its byte order mark)
    // when its name ends in ".csv", text with tab-separated fields otherwise. Empty on success,
    // else what failed.
    std::string save(const std::string& path) const;

  private:
    bool shows(const ExchangeRecord& r) const { return !errors_only_ || r.failed(); }

    ExchangeLog& log_;
    std::deque<ExchangeRecord> records_;
    std::deque<const ExchangeRecord*> view_;
    std::size_t pending_ = 0;   // the last records taken while paused, not yet shown
    uint64_t lost_before_ = 0;  // the log's losses counted before a clear
    // What the ring had let go before the window opened (0 after a clear).
    uint64_t gone_before_open_ = 0;
    bool paused_ = false;
    bool errors_only_ = false;
};

}  // namespace kestrel
