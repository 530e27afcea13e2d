// A transport that plays a table of exchanges on a clock the test turns, for
// link behaviour that real sockets prove nothing about: answers in pieces,
// late answers, silence, a peer that closes or resets, refused reconnects.
// One thread only (the test's own).
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <optional>
#include <vector>

#include "plc/transport.h"
#include "tests_common/bytes.h"
#include "tests_common/test_clock.h"

namespace kestrel {

// One request and what the peer does about it.
struct ScriptRow {
    enum End { kAnswer, kSilent, kClose, kReset };
    Bytes expect;                        // the request it expects; empty: any
    std::vector<Bytes> answer;           // sent in these pieces
    std::chrono::milliseconds delay{0};  // from the request to the first piece
    End end = kAnswer;                   // after the answer: go on, say nothing more, close, reset
};

class ScriptedTransport : public Transport {
  public:
    ScriptedTransport(TestClock& clock, std::vector<ScriptRow> rows)
        : clock_(clock), rows_(rows.begin(), rows.end()) {}

    // Results of the next reopen() calls (0 connects); none left: 0.
    std::deque<int> reopen_results;

    int send(std::span<const uint8_t> bytes) override {
        if (interrupted_) return ECANCELED;
        if (state_ == kReset) return ECONNRESET;
        if (state_ == kClosed) return EPIPE;
        sent_.emplace_back(bytes.begin(), bytes.end());
        if (rows_.empty()) return 0;  // nothing scripted: silence
        ScriptRow row = std::move(rows_.front());
        rows_.pop_front();
        if (!row.expect.empty() && row.expect != sent_.back()) ++mismatches_;
        auto at = clock_.now() + row.delay;
        for (Bytes& piece : row.answer)
            pending_.push_back({at, std::move(piece)});
        end_ = row.end;
        end_at_ = at;
        return 0;
    }

    Received receive(std::span<uint8_t> into, Clock::time_point deadline) override {
        if (interrupted_) return {Received::kInterrupted};
        if (!pending_.empty() && pending_.front().at <= std::max(deadline, clock_.now())) {
            Piece& p = pending_.front();
            clock_.advance_to(p.at);
            const std::size_t n = std::min(into.size(), p.bytes.size());
            std::copy_n(p.bytes.begin(), n, into.begin());
            p.bytes.erase(p.bytes.begin(), p.bytes.begin() + static_cast<std::ptrdiff_t>(n));
            if (p.bytes.empty()) pending_.pop_front();
            return {Received::kData, n};
        }
        if (pending_.empty() && end_ != ScriptRow::kAnswer && end_ != ScriptRow::kSilent &&
            end_at_ <= deadline) {
            clock_.advance_to(end_at_);
            state_ = end_ == ScriptRow::kClose ? kClosed : kReset;
            return end_ == ScriptRow::kClose ? Received{Received::kClosed}
                                             : Received{Received::kError, 0, ECONNRESET};
        }
        clock_.advance_to(deadline);
        return {Received::kTimeout};
    }

    void interrupt() override { interrupted_ = true; }
    bool can_reopen() const override { return !dropped_; }
    int reopen() override {
        reopened_at_.push_back(clock_.ms());
        int result = 0;
        if (!reopen_results.empty()) {
            result = reopen_results.front();
            reopen_results.pop_front();
        }
        if (result == 0) {
            state_ = kOpen;
            pending_.clear();
            end_ = ScriptRow::kAnswer;
        }
        return result;
    }
    void drop() override { dropped_ = true; }

    // The requests sent, in order.
    const std::vector<Bytes>& sent() const { return sent_; }
    // How many requests differed from what their row expected.
    int mismatches() const { return mismatches_; }
    // When each reopen was tried (the clock's milliseconds).
    const std::vector<long long>& reopened_at() const { return reopened_at_; }
    bool dropped() const { return dropped_; }
    // Rows not yet played.
    std::size_t rows_left() const { return rows_.size(); }

  private:
    struct Piece {
        Clock::time_point at;
        Bytes bytes;
    };
    enum State { kOpen, kClosed, kReset };

    TestClock& clock_;
    std::deque<ScriptRow> rows_;
    std::deque<Piece> pending_;
    ScriptRow::End end_ = ScriptRow::kAnswer;
    Clock::time_point end_at_{};
    State state_ = kOpen;
    bool interrupted_ = false;
    bool dropped_ = false;
    int mismatches_ = 0;
    std::vector<Bytes> sent_;
    std::vector<long long> reopened_at_;
};

}  // namespace kestrel
