/*
 * Keeps a bounded copy of the exchanges drained from an ExchangeLog, plus a filtered list of
 * pointers into it that forms the table's rows. The constructor attaches to the log and rewinds
 * it. poll moves new records into records_, trims the oldest beyond kMaxRows and, unless paused,
 * appends the ones that pass the filter to view_. Cell, detail, copy and save text are all read
 * through view_, so they follow the pause and errors-only settings.
 */
#include "runtime/comm_log_model.h"
#include "plc/exchange_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace kestrel {

namespace {

// Bytes shown in a table cell; the detail and the saved file hold all kept.
constexpr std::size_t kCellBytes = 14;

// Cuts the size on a copy of the record before calling bytes_text, so at most kCellBytes are
// formatted. The ellipsis is judged on the exchange's size, not on the bytes kept: 20 bytes sent
// shows the first 14, then " …".
std::string first_bytes(const ExchangeRecord& rec, bool sent) {
    ExchangeRecord cut = rec;
    if (sent)
        cut.sent_size = static_cast<uint32_t>(std::min<std::size_t>(rec.sent_kept(), kCellBytes));
    else
        cut.received_size =
            static_cast<uint32_t>(std::min<std::size_t>(rec.received_kept(), kCellBytes));
    std::string s = bytes_text(cut, sent);
    if ((sent ? rec.sent_size : rec.received_size) > kCellBytes) s += " …";
    return s;
}

// Compares the last four characters with ".csv" after lowering ASCII capitals, so "LOG.CSV"
// counts; a path shorter than four characters never does.
bool ends_with_csv(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".csv";
}

}  // namespace

// After the rewind the model starts from what the log still holds; the count the log reports as
// gone before that point is kept for summary.
CommLogModel::CommLogModel(ExchangeLog& log) : log_(log) {
    log_.attach();
    log_.rewind();
    gone_before_open_ = log_.gone_before_rewind();
}

CommLogModel::~CommLogModel() {
    log_.detach();
}

CommLogModel::Update CommLogModel::poll() {
    Update u;
    log_.drain([&](const ExchangeRecord& r) {
        records_.push_back(r);
        ++pending_;
    });
    // deque push_back and pop_front keep references to the other elements valid, so the pointers
    // in view_ stay good. A trimmed record has a row only when it is view_'s front, since
    // filtered-out and pending records have none.
    while (records_.size() > kMaxRows) {
        if (!view_.empty() && view_.front() == &records_.front()) {
            view_.pop_front();
            ++u.removed_front;
        }
        // When every kept record is still pending, the one removed was pending too, so pending_
        // never exceeds records_.size().
        if (pending_ == records_.size()) --pending_;
        records_.pop_front();
    }
    if (!paused_) {
        // The pending records are the last pending_ ones: 10 kept with 3 pending starts at index
        // 7.
        for (std::size_t i = records_.size() - pending_; i < records_.size(); ++i) {
            if (!shows(records_[i])) continue;
            view_.push_back(&records_[i]);
            ++u.appended;
        }
        pending_ = 0;
    }
    return u;
}

void CommLogModel::set_errors_only(bool errors_only) {
    errors_only_ = errors_only;
    view_.clear();
    // Only records already released by poll are rebuilt into rows; the last pending_ ones still
    // wait for a resume.
    for (std::size_t i = 0; i + pending_ < records_.size(); ++i)
        if (shows(records_[i])) view_.push_back(&records_[i]);
}

void CommLogModel::clear() {
    view_.clear();
    records_.clear();
    pending_ = 0;
    // Whatever the log holds now is drained and dropped, and its current loss count becomes the
    // base, so summary counts only later losses.
    log_.drain([](const ExchangeRecord&) {});
    lost_before_ = log_.lost();
    gone_before_open_ = 0;
}

const char* CommLogModel::column_title(int column) {
    switch (column) {
        case kNumber:
            return "番号";
        case kTime:
            return "時刻";
        case kLink:
            return "接続";
        case kRequest:
            return "要求";
        case kOutcome:
            return "結果";
        case kSent:
            return "送信";
        case kReceived:
            return "受信";
        default:
            return "";
    }
}

// record goes through view_.at, so a row out of range throws std::out_of_range.
std::string CommLogModel::cell(std::size_t row, int column) const {
    const ExchangeRecord& r = record(row);
    switch (column) {
        case kNumber:
            return std::to_string(r.number);
        case kTime:
            return time_text(r.time_us);
        case kLink:
            return link_text(r.link);
        case kRequest:
            return describe_request(r);
        case kOutcome:
            return describe_outcome(r);
        case kSent:
            return first_bytes(r, true);
        case kReceived:
            return first_bytes(r, false);
        default:
            return {};
    }
}

std::optional<std::size_t> CommLogModel::row_of(uint64_t number) const {
    // Number 0 never matches. The search runs back from the newest row and stops at the first
    // smaller number, relying on numbers rising down the view.
    if (number == 0) return std::nullopt;
    for (std::size_t i = view_.size(); i-- > 0;) {
        if (view_[i]->number == number) return i;
        if (view_[i]->number < number) break;
    }
    return std::nullopt;
}

std::string CommLogModel::detail(std::size_t row) const {
    const ExchangeRecord& r = record(row);
    std::string s = "#" + std::to_string(r.number) + "  " + time_text(r.time_us) + "  " +
                    link_text(r.link) + "\n" + describe(r) + "\n";
    if (const std::string fault = fault_text(r); !fault.empty()) s += fault + "\n";
    const auto direction = [&](const char* name, bool sent) {
        const uint32_t size = sent ? r.sent_size : r.received_size;
        if (size == 0) return;
        s += std::string(name) + " (" + std::to_string(size) + " bytes)\n  " + bytes_text(r, sent) +
             "\n";
        // Format 5 links get a second rendering of the same bytes, with bytes_text's third
        // argument set.
        if (r.link == ExchangeLink::kFormat5)
            s += std::string(name) + " DLE 1個\n  " + bytes_text(r, sent, true) + "\n";
    };
    direction("送信", true);
    direction("受信", false);
    return s;
}

std::string CommLogModel::summary() const {
    std::string s = std::to_string(view_.size()) + "件  失われた記録 " +
                    std::to_string(log_.lost() - lost_before_ + gone_before_open_) + "件";
    if (paused_) s += "  一時停止中";
    return s;
}

std::string CommLogModel::copy_text(std::span<const std::size_t> rows) const {
    std::string s = log_header(false) + "\n";
    for (std::size_t row : rows)
        if (row < view_.size()) s += log_line(*view_[row], false) + "\n";
    return s;
}

std::string CommLogModel::save(const std::string& path) const {
    const bool csv = ends_with_csv(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return path + ": " + std::strerror(errno);
    // A spreadsheet reads a CSV file as UTF-8 only when it starts with the mark.
    if (csv) out << "\xEF\xBB\xBF";
    out << log_header(csv) << "\n";
    for (const ExchangeRecord* r : view_)
        out << log_line(*r, csv) << "\n";
    out.flush();
    // Flushing first lets a write failure show in the stream state before success is reported.
    if (!out) return path + ": " + std::strerror(errno);
    return {};
}

}  // namespace kestrel
