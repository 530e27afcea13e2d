/*
 * Checks trend points, formats their values for display and CSV, and passes the trend definition
 * and samples between threads through atomics. TrendEntry works as a sequence lock: set() and
 * clear() hold the generation odd while they store, and get() keeps its copy only when the
 * generation was even before and unchanged after. TrendRing's push() stores a sample before it
 * publishes the new write count, and drops the sample, counting it, when kCapacity samples are
 * still unread.
 */
#include "plc/trend.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "plc/plc_state.h"

namespace kestrel {

bool trend_point_valid(const TrendPoint& point) {
    const char letter = point.device.letter();
    // A point needs a known device letter and a place in the image; a double word also needs its
    // second word inside the image.
    if (device_info(letter) == nullptr || !image_place(point.device)) return false;
    switch (point.kind) {
        case TrendKind::kBit:
            return is_bit_device(letter);
        case TrendKind::kWord:
            return is_word_letter(letter);
        case TrendKind::kDoubleWord:
            return is_word_letter(letter) && image_range_fits(point.device, 2);
    }
    return false;
}

std::string trend_value_text(uint32_t raw, TrendKind kind, TrendFormat format) {
    char buf[24];
    if (format == TrendFormat::kHex) {
        const int digits = kind == TrendKind::kBit ? 1 : kind == TrendKind::kWord ? 4 : 8;
        const auto value = static_cast<unsigned long long>(trend_value(raw, kind, format));
        std::snprintf(buf, sizeof buf, "%0*llX", digits, value);
    } else {
        std::snprintf(buf, sizeof buf, "%lld",
                      static_cast<long long>(trend_value(raw, kind, format)));
    }
    return buf;
}

std::string iso_time_ms(int64_t time_us) {
    // Floor division, so a time before 1970 still gets its own second.
    int64_t seconds = time_us / 1'000'000;
    // For -1500000 us, truncation gives -1 s and -500000 us; the correction makes it -2 s and
    // 500000 us, printed as .500.
    int64_t rest_us = time_us % 1'000'000;
    if (rest_us < 0) {
        rest_us += 1'000'000;
        --seconds;
    }
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(rest_us / 1000));
    return buf;
}

std::string trend_csv_header(const std::vector<TrendPoint>& points) {
    std::string line = "time";
    for (const TrendPoint& p : points)
        line += "," + p.device.text();
    return line + "\n";
}

std::string trend_csv_row(const TrendSample& sample, std::span<const TrendValueKind> kinds) {
    std::string line = iso_time_ms(sample.time_us);
    const std::size_t n = std::min<std::size_t>(kinds.size(), kTrendTraces);
    for (std::size_t i = 0; i < n; ++i) {
        line += ',';
        // A failed sample still gets its commas, so its value columns stay empty and line up with
        // the header.
        if (!sample.ok) continue;
        const TrendFormat format =
            kinds[i].format == TrendFormat::kHex ? TrendFormat::kUnsigned : kinds[i].format;
        line += std::to_string(trend_value(sample.raw[i], kinds[i].kind, format));
    }
    return line + "\n";
}

namespace {

// A point travels as its packed device field with the kind in the top byte.
uint64_t pack_point(const TrendPoint& p) {
    // The kind takes bits 56..63, so the packed device has to fit in the low 56 bits, which
    // unpack_point masks back out.
    return pack_entry(p.device) | (uint64_t{static_cast<uint8_t>(p.kind)} << 56);
}

TrendPoint unpack_point(uint64_t bits) {
    TrendPoint p;
    unpack_entry(bits & ((uint64_t{1} << 56) - 1), p.device);
    p.kind = static_cast<TrendKind>(bits >> 56);
    return p;
}

}  // namespace

bool TrendEntry::set(const std::vector<TrendPoint>& points, int interval_ms) {
    // Only the first kTrendTraces points are used; all of them are checked before anything is
    // stored, so a bad one leaves the old definition whole.
    const std::size_t n = std::min<std::size_t>(points.size(), kTrendTraces);
    for (std::size_t i = 0; i < n; ++i)
        if (!trend_point_valid(points[i])) return false;
    generation_.fetch_add(1, std::memory_order_acq_rel);  // odd: being written
    for (std::size_t i = 0; i < n; ++i)
        points_[i].store(pack_point(points[i]), std::memory_order_relaxed);
    count_.store(static_cast<int>(n), std::memory_order_relaxed);
    interval_ms_.store(std::clamp(interval_ms, kTrendMinIntervalMs, kTrendMaxIntervalMs),
                       std::memory_order_relaxed);
    // The generation is even again: a reader that started on the earlier even value sees a
    // different one on its second look and throws its copy away.
    generation_.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

void TrendEntry::clear() {
    generation_.fetch_add(1, std::memory_order_acq_rel);
    count_.store(0, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

bool TrendEntry::get(Definition& out) const {
    const uint64_t before = generation_.load(std::memory_order_acquire);
    if (before % 2 != 0) return false;
    // Acquire loads keep the second look at the generation after every load of
    // the copy (a fence would do the same, but the thread sanitizer does not
    // follow fences).
    const int n = count_.load(std::memory_order_acquire);
    out.generation = before;
    out.interval_ms = interval_ms_.load(std::memory_order_acquire);
    out.points.clear();
    for (int i = 0; i < n && i < kTrendTraces; ++i)
        out.points.push_back(unpack_point(points_[i].load(std::memory_order_acquire)));
    // Also false for a count of 0, so a cleared entry reads as having no definition.
    return generation_.load(std::memory_order_acquire) == before && n > 0;
}

bool TrendRing::push(const TrendSample& sample) {
    const uint64_t at = written_.load(std::memory_order_relaxed);
    // The difference between written_ and read_ is the count of unread samples; at kCapacity the
    // ring is full.
    if (at - read_.load(std::memory_order_acquire) >= kCapacity) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    ring_[at % kCapacity] = sample;
    // Released after the sample is stored, so a reader that acquires written_ sees the whole
    // sample.
    written_.store(at + 1, std::memory_order_release);
    return true;
}

}  // namespace kestrel
