#include "runtime/trend_history.h"

#include <algorithm>
#include <climits>

namespace kestrel {

TrendHistory::TrendHistory(std::size_t capacity)
    : capacity_(std::max<std::size_t>(kBlock, (capacity + kBlock - 1) / kBlock * kBlock)) {}

void TrendHistory::reset(std::span<const TrendValueKind> traces) {
    const std::size_t n = std::min<std::size_t>(traces.size(), kTrendTraces);
    kinds_.assign(traces.begin(), traces.begin() + static_cast<std::ptrdiff_t>(n));
    times_.clear();
    ok_.clear();
    raw_.assign(n, {});
    block_rows_.clear();
    block_ok_.clear();
    spans_.assign(n, {});
    start_ = size_ = 0;
    dropped_ = 0;
}

int64_t TrendHistory::value(int trace, std::size_t i) const {
    const TrendValueKind& k = kinds_[trace];
    return trend_value(raw(trace, i), k.kind, k.format);
}

void TrendHistory::set_format(int trace, TrendFormat format) {
    if (trace < 0 || trace >= traces() || kinds_[trace].format == format) return;
    kinds_[trace].format = format;
    for (std::size_t b = 0; b < block_rows_.size(); ++b)
        sum_block(trace, b);
}

// The minimum and maximum of the values the block's written slots hold, and
// the first and last of them.
void TrendHistory::sum_block(int trace, std::size_t block) {
    const TrendValueKind k = kinds_[trace];
    Span s = kEmptySpan;
    const std::size_t first = block * kBlock;
    for (std::size_t p = first; p < first + block_rows_[block]; ++p) {
        if (!ok_[p]) continue;
        const int64_t v = trend_value(raw_[trace][p], k.kind, k.format);
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
        if (p == first) s.first = v;
        s.last = v;
    }
    spans_[trace][block] = s;
}

void TrendHistory::append(const TrendSample& sample) {
    std::size_t p;
    if (size_ < capacity_) {
        p = size_++;
        times_.push_back(0);
        ok_.push_back(0);
        for (auto& r : raw_)
            r.push_back(0);
        if (p % kBlock == 0) {
            block_rows_.push_back(0);
            block_ok_.push_back(0);
            for (auto& s : spans_)
                s.push_back(kEmptySpan);
        }
    } else {
        // The oldest goes; its slot takes the newest.
        p = start_;
        start_ = physical(1);
        ++dropped_;
    }
    const int64_t last = size_ > 1 ? time_us(size_ - 2) : INT64_MIN;
    times_[p] = std::max(sample.time_us, last);
    ok_[p] = sample.ok;
    const std::size_t block = p / kBlock;
    // A block begun again forgets the slots it held: they are about to be
    // written over, and until then no column takes the block whole (the seam
    // between newest and oldest lies inside it).
    if (p % kBlock == 0) {
        block_rows_[block] = 0;
        block_ok_[block] = 0;
        for (auto& s : spans_)
            s[block] = kEmptySpan;
    }
    ++block_rows_[block];
    block_ok_[block] += sample.ok;
    for (int t = 0; t < traces(); ++t) {
        raw_[t][p] = sample.raw[t];
        if (!sample.ok) continue;
        const int64_t v = trend_value(sample.raw[t], kinds_[t].kind, kinds_[t].format);
        Span& s = spans_[t][block];
        s.min = std::min(s.min, v);
        s.max = std::max(s.max, v);
        if (p % kBlock == 0) s.first = v;
        s.last = v;
    }
}

std::size_t TrendHistory::lower_bound(int64_t t_us) const {
    return bisect(0, size_, t_us);
}

std::size_t TrendHistory::bisect(std::size_t lo, std::size_t hi, int64_t t_us) const {
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (time_us(mid) < t_us)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::optional<std::size_t> TrendHistory::valid_at_or_before(int64_t t_us) const {
    const std::size_t after = lower_bound(t_us + 1);
    // A failed sample at the pointer means no value there.
    if (after == 0 || !ok(after - 1)) return std::nullopt;
    return after - 1;
}

std::vector<std::size_t> TrendHistory::column_bounds(int64_t t0_us, int64_t t1_us,
                                                     int columns) const {
    std::vector<std::size_t> bounds(static_cast<std::size_t>(std::max(columns, 0)) + 1);
    const double step = columns > 0 ? static_cast<double>(t1_us - t0_us) / columns : 0.0;
    int64_t last_t = 0;
    for (std::size_t c = 0; c < bounds.size(); ++c) {
        const auto t = c + 1 == bounds.size()
                           ? t1_us
                           : t0_us + static_cast<int64_t>(step * static_cast<double>(c));
        // The next edge lies a column's samples on from the last: galloping
        // there reads a few nearby times instead of halving the whole history.
        std::size_t lo = c > 0 && t >= last_t ? bounds[c - 1] : 0;
        std::size_t hi = lo;
        for (std::size_t reach = 1; hi < size_ && time_us(hi) < t; reach *= 2) {
            lo = hi + 1;
            hi = lo + reach;
        }
        bounds[c] = bisect(lo, std::min(hi, size_), t);
        last_t = t;
    }
    // Columns many blocks wide start on a block's edge, so that a column reads
    // whole blocks only: an edge moves by half a block at most, a small part
    // of a pixel.
    if (columns > 0 &&
        bounds.back() - bounds.front() >= 4 * kBlock * static_cast<std::size_t>(columns)) {
        for (std::size_t c = 1; c + 1 < bounds.size(); ++c) {
            const std::size_t off = (start_ + bounds[c]) % kBlock;
            std::size_t b = off < kBlock / 2 ? bounds[c] - off : bounds[c] + (kBlock - off);
            b = std::clamp(b, bounds[c - 1], bounds.back());
            bounds[c] = b;
        }
    }
    return bounds;
}

void TrendHistory::fold(int trace, std::size_t a, std::size_t b, TrendColumn& c) const {
    const TrendValueKind k = kinds_[trace];
    const std::vector<Span>& spans = spans_[trace];
    const auto take = [&c](const Span& s) {
        if (!c.any) {
            c.any = true;
            c.first = s.first;
            c.min = s.min;
            c.max = s.max;
        } else {
            c.min = std::min(c.min, s.min);
            c.max = std::max(c.max, s.max);
        }
        c.last = s.last;
        c.gap_after = false;
    };
    while (a < b) {
        // A run of whole blocks without a failure: their spans stand for their samples.
        if (a % kBlock == 0) {
            const std::size_t from = a / kBlock, to = b / kBlock;
            std::size_t end = from;
            while (end < to && block_rows_[end] == kBlock && block_ok_[end] == kBlock)
                ++end;
            if (end > from) {
                Span run = spans[from];
                for (std::size_t i = from + 1; i < end; ++i) {
                    run.min = std::min(run.min, spans[i].min);
                    run.max = std::max(run.max, spans[i].max);
                }
                run.last = spans[end - 1].last;
                take(run);
                a = end * kBlock;
                continue;
            }
        }
        if (ok_[a]) {
            const int64_t v = trend_value(raw_[trace][a], k.kind, k.format);
            take({v, v, v, v});
        } else {
            c.gap = true;
            (c.any ? c.gap_after : c.gap_before) = true;
        }
        ++a;
    }
}

void TrendHistory::decimate(int trace, std::span<const std::size_t> bounds,
                            std::span<TrendColumn> out) const {
    if (trace < 0 || trace >= traces()) return;
    for (std::size_t c = 0; c + 1 < bounds.size() && c < out.size(); ++c) {
        TrendColumn column;
        const std::size_t i = bounds[c], j = std::max(bounds[c], bounds[c + 1]);
        if (i < j) {
            // The logical range as at most two physical runs: up to the ring's end, then from 0.
            const std::size_t a = physical(i);
            const std::size_t n = j - i;
            const std::size_t first_run = std::min(n, capacity_ - a);
            fold(trace, a, a + first_run, column);
            if (first_run < n) fold(trace, 0, n - first_run, column);
        }
        out[c] = column;
    }
}

}  // namespace kestrel
