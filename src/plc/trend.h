// The trend's samples: up to eight devices read together at an interval of
// their own. The user-interface thread (or kestrel-cli) sets what to sample in
// a TrendEntry; the communication worker reads it, makes one exchange for all
// points when the interval has passed and hands the values over through a
// ring of samples the reader drains. Neither side waits for the other: the
// definition travels in atomics, the samples in a single-producer,
// single-consumer ring of fixed records.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "plc/device.h"

namespace kestrel {

constexpr int kTrendTraces = 8;
// The sampling interval's range, milliseconds.
constexpr int kTrendMinIntervalMs = 10;
constexpr int kTrendMaxIntervalMs = 60'000;

// How a trace reads its device: one word, two words (low word first), or one bit.
enum class TrendKind : uint8_t { kWord = 0, kDoubleWord = 1, kBit = 2 };
// How a value reads: signed or unsigned decimal, or hexadecimal (unsigned).
enum class TrendFormat : uint8_t { kSigned = 0, kUnsigned = 1, kHex = 2 };

struct TrendPoint {
    DeviceField device{};
    TrendKind kind = TrendKind::kWord;
    bool operator==(const TrendPoint&) const = default;
};

// Whether the point names a device its kind can read: a bit of X, Y, M, L or B;
// a word or double word of D, W or R; every word inside the letter's image.
bool trend_point_valid(const TrendPoint& point);

// The value of a point from the raw bits a sample holds, in its format.
int64_t trend_value(uint32_t raw, TrendKind kind, TrendFormat format);
// The value as text: "-12", "65535", "00FF" (hexadecimal: 4 digits a word, 8 a
// double word, 1 a bit).
std::string trend_value_text(uint32_t raw, TrendKind kind, TrendFormat format);

// How a trace's raw bits read as numbers.
struct TrendValueKind {
    TrendKind kind = TrendKind::kWord;
    TrendFormat format = TrendFormat::kSigned;
    bool operator==(const TrendValueKind&) const = default;
};

// One sample of every point: the raw bits (a word in the low 16 bits, a double
// word whole, a bit as 0 or 1) or, when the exchange failed, none (a gap).
struct TrendSample {
    int64_t time_us = 0;  // wall clock, microseconds since 1970
    uint64_t generation = 0;
    bool ok = false;
    std::array<uint32_t, kTrendTraces> raw{};
};

// "2026-12-13T14:03:27.125": local time to the millisecond (ISO 8601).
std::string iso_time_ms(int64_t time_us);

// A recording's lines: "time,D000100,M000005" and "2026-12-13T14:03:27.125,-12,1",
// each ended by a line feed. The values are decimal numbers a spreadsheet reads
// (a hexadecimal trace's as unsigned); a gap leaves every value empty.
std::string trend_csv_header(const std::vector<TrendPoint>& points);
std::string trend_csv_row(const TrendSample& sample, std::span<const TrendValueKind> kinds);

// What to sample, set by one thread, read by the worker before every sample.
class TrendEntry {
  public:
    // Sets the points (those beyond kTrendTraces are dropped) and the interval
    // (clamped to 10 ms .. 60 s); a new generation. False, leaving the entry
    // as it was, when a point is not valid.
    bool set(const std::vector<TrendPoint>& points, int interval_ms);
    // No more samples.
    void clear();
    // The worker's copy: false when nothing is set or the entry changed while
    // it was read (the next look sees it whole).
    struct Definition {
        uint64_t generation = 0;
        int interval_ms = 0;
        std::vector<TrendPoint> points;
    };
    bool get(Definition& out) const;
    uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

  private:
    std::array<std::atomic<uint64_t>, kTrendTraces> points_{};
    std::atomic<int> count_{0};
    std::atomic<int> interval_ms_{0};
    // Odd while the setter writes; the worker copies only an even, unchanged one.
    std::atomic<uint64_t> generation_{0};
};

// The samples on their way from the worker to the reader.
class TrendRing {
  public:
    static constexpr uint64_t kCapacity = 4096;  // 41 s of samples at 10 ms
    // Producer (worker). False when the reader is a whole ring behind: the
    // sample is dropped and counted.
    bool push(const TrendSample& sample);
    // Consumer: takes the samples in order; how many were taken.
    template <typename Fn>
    std::size_t drain(Fn&& take) {
        const uint64_t end = written_.load(std::memory_order_acquire);
        uint64_t at = read_.load(std::memory_order_relaxed);
        const std::size_t n = static_cast<std::size_t>(end - at);
        for (; at != end; ++at)
            take(static_cast<const TrendSample&>(ring_[at % kCapacity]));
        read_.store(end, std::memory_order_release);
        return n;
    }
    uint64_t written() const { return written_.load(std::memory_order_acquire); }
    uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

  private:
    std::array<TrendSample, kCapacity> ring_{};
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> read_{0};
    std::atomic<uint64_t> dropped_{0};
};

}  // namespace kestrel
