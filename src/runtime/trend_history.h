// The trend's history: the last samples of up to eight traces in a bounded
// ring (the oldest go), and their reduction to pixel columns for the chart.
// A column keeps the minimum and maximum of every sample inside it, so a spike
// one sample wide is drawn whatever the zoom, and painting costs follow the
// chart's width, not the history's length: each run of 64 samples keeps its
// own minimum, maximum, first and last value, and a wide column reads those
// instead of the samples (one small array read in order, not a cache miss per
// column in the samples themselves).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "plc/trend.h"

namespace kestrel {

// Samples kept per trace by default (with their shared times about 40 MB for eight traces).
constexpr std::size_t kTrendHistorySamples = 1'000'000;

// One trace in one pixel column.
struct TrendColumn {
    bool any = false;  // a sample with a value lies in the column
    int64_t min = 0, max = 0;
    int64_t first = 0, last = 0;  // the first and last values, for the line between columns
    bool gap = false;             // a failed sample lies in the column
    bool gap_before = false;      // ... before its first value (or the column has none)
    bool gap_after = false;       // ... after its last value
    bool operator==(const TrendColumn&) const = default;
};

class TrendHistory {
  public:
    // `capacity` is rounded up to a whole number of 64-sample blocks.
    explicit TrendHistory(std::size_t capacity = kTrendHistorySamples);

    // Empties the history for a new set of traces.
    void reset(std::span<const TrendValueKind> traces);
    // A new format reads the same raw bits again (the blocks are summed anew).
    void set_format(int trace, TrendFormat format);
    int traces() const { return static_cast<int>(kinds_.size()); }

    // A sample at the end. A time earlier than the last one (the wall clock set
    // back) is taken as the last one, so the times never run backwards.
    void append(const TrendSample& sample);

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // Samples dropped at the front because the history was full.
    uint64_t dropped() const { return dropped_; }

    // Sample i, 0 the oldest.
    int64_t time_us(std::size_t i) const { return times_[physical(i)]; }
    bool ok(std::size_t i) const { return ok_[physical(i)] != 0; }
    uint32_t raw(int trace, std::size_t i) const { return raw_[trace][physical(i)]; }
    int64_t value(int trace, std::size_t i) const;
    // The first sample at or after `t_us` (size() when none).
    std::size_t lower_bound(int64_t t_us) const;
    // The last sample at or before `t_us`; none when there is none or it failed.
    std::optional<std::size_t> valid_at_or_before(int64_t t_us) const;

    // The sample ranges of `columns` equal columns over [t0_us, t1_us): entry c
    // and c + 1 bound column c (columns + 1 entries). Where a column holds
    // many blocks of samples its edges lie on block edges.
    std::vector<std::size_t> column_bounds(int64_t t0_us, int64_t t1_us, int columns) const;
    // One trace reduced to the columns those bounds give (bounds.size() - 1 of them).
    void decimate(int trace, std::span<const std::size_t> bounds, std::span<TrendColumn> out) const;

  private:
    static constexpr std::size_t kBlock = 64;
    struct Span {
        int64_t min, max;
        int64_t first, last;  // the values of the block's first and last slot
    };
    static constexpr Span kEmptySpan{INT64_MAX, INT64_MIN, 0, 0};
    std::size_t physical(std::size_t i) const {
        const std::size_t p = start_ + i;
        return p >= capacity_ ? p - capacity_ : p;
    }
    void sum_block(int trace, std::size_t block);
    // The first sample in [lo, hi) at or after `t_us` (hi when none).
    std::size_t bisect(std::size_t lo, std::size_t hi, int64_t t_us) const;
    // Folds the physical slots [a, b) into the column.
    void fold(int trace, std::size_t a, std::size_t b, TrendColumn& column) const;

    std::size_t capacity_;
    std::vector<TrendValueKind> kinds_;
    std::vector<int64_t> times_;
    std::vector<uint8_t> ok_;
    std::vector<std::vector<uint32_t>> raw_;
    // Per block of 64 slots: how many slots were written since the block began
    // and how many of them hold values; per trace the values' minimum and
    // maximum, and its first and last value when every slot holds one.
    std::vector<uint8_t> block_rows_, block_ok_;
    std::vector<std::vector<Span>> spans_;
    std::size_t start_ = 0, size_ = 0;
    uint64_t dropped_ = 0;
};

}  // namespace kestrel
