// The trend window without widgets: the trace set (devices, formats, colours,
// scales, interval) and its keys in Kestrel.ini, the history the worker's
// samples fill, the view over it (follow the newest, pause, zoom, scroll
// back), the texts of the legend, the cursor and the status line, and the
// recording to CSV. The window draws the chart from history() and view().
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plc/plc_state.h"
#include "plc/trend.h"
#include "runtime/ini_keys.h"
#include "runtime/trend_history.h"
#include "runtime/trend_recorder.h"

namespace kestrel {

inline constexpr const char* kTrendTitle = "トレンド";
inline constexpr const char* kTrendSection = "Trend";
inline constexpr const char* kTrendWrongDevice = "デバイスが違います";

// The colours the traces take by default, one each (0xRRGGBB).
inline constexpr std::array<uint32_t, kTrendTraces> kTrendColours{
    0xD62728, 0x1F77B4, 0x2CA02C, 0xFF7F0E, 0x9467BD, 0x8C564B, 0xE377C2, 0x17BECF};

// The view's width: from ten samples' worth to a week.
constexpr int64_t kTrendMaxSpanUs = int64_t{7} * 24 * 3600 * 1'000'000;
constexpr int64_t kTrendDefaultSpanUs = 60'000'000;

struct TrendTrace {
    TrendPoint point;
    TrendFormat format = TrendFormat::kSigned;
    uint32_t colour = kTrendColours[0];
    bool auto_scale = true;  // else scale_min .. scale_max
    double scale_min = 0, scale_max = 100;
    bool operator==(const TrendTrace&) const = default;
};

struct TrendSet {
    std::vector<TrendTrace> traces;
    int interval_ms = 100;
    bool clock_axis = false;  // the time axis as clock time instead of seconds
    bool operator==(const TrendSet&) const = default;
};

// The set as the lines of its Kestrel.ini section ("interval=100",
// "trace1=D000100,word,signed,#D62728,auto" or "...,-100,100") and back. Lines
// that do not read are left out; the interval is clamped to 10 ms .. 60 s.
IniKeys trend_set_keys(const TrendSet& set);
TrendSet trend_set_from_keys(const IniKeys& keys, int default_interval_ms);

// A trace's device typed as text ("D100", "m5"): the point of that kind, or
// none when the device is wrong for it.
std::optional<TrendPoint> trend_point_of(const std::string& text, TrendKind kind);

// A label of the value axis at `v`, where labels stand `step` apart: with as
// many decimals as the step needs (up to three), so that neighbouring labels
// never read the same ("1234.5", "1234.0", not "1234" twice).
std::string value_axis_label(double v, double step);

class TrendModel {
  public:
    TrendModel(PlcShared& plc, std::size_t history_capacity = kTrendHistorySamples);
    ~TrendModel();

    // The traces to sample from now on (at most eight), with a fresh history;
    // a set whose devices did not change keeps its history. False, leaving
    // everything as it was, when a trace's device is wrong for its kind.
    bool apply(const TrendSet& set);
    const TrendSet& set() const { return set_; }
    // Starts sampling the set; stops sampling and recording.
    void open();
    void close();

    // Takes the samples the worker gathered into the history (and the
    // recording). How many it took.
    std::size_t poll();
    const TrendHistory& history() const { return history_; }

    // The view: the time span shown and its right edge. It follows the newest
    // sample unless paused or scrolled back.
    int64_t span_us() const { return span_us_; }
    int64_t end_us() const;
    bool paused() const { return paused_; }
    void set_paused(bool paused);
    // Zooms the time axis by `factor` (< 1 narrower) keeping the time at
    // `anchor` (0 left edge .. 1 right edge) in place.
    void zoom(double factor, double anchor);
    // Moves the view by `by_us` (negative: back in time) and stops following.
    void scroll(int64_t by_us);

    // The legend's line of a trace: device and newest value ("D000100  -12").
    std::string legend_text(int trace) const;
    // Every trace's value at a time ("14:03:27.125  D000100 -12  M000005 1").
    std::string cursor_text(int64_t t_us) const;
    // A label of the time axis: seconds since the first sample, or clock time.
    // A time just before the first sample reads "0 s", never "-0 s"; seconds are
    // empty before the first sample.
    std::string time_label(int64_t t_us) const;
    // The times of the time axis's grid lines in the view, `step_us` apart:
    // whole steps from the first sample ("-10 s", "0 s", "10 s"), or of the
    // clock on the clock axis. Empty before the first sample.
    std::vector<int64_t> time_grid(int64_t step_us) const;
    // "12,345 / 1,000,000 点", then the recording: "記録中 trend.csv 1,234行 45.6 KB".
    std::string status_text() const;

    // The value range a trace is drawn in: its scale, or for an automatic
    // scale the range of the columns shown (a little wider, never empty).
    std::pair<double, double> value_range(int trace, std::span<const TrendColumn> columns) const;

    // Recording: an empty text, or why the file could not be made.
    std::string start_recording(const std::filesystem::path& path);
    void stop_recording();
    bool recording() const { return recorder_.recording(); }
    const TrendRecorder& recorder() const { return recorder_; }

  private:
    void restart_history();
    std::vector<TrendPoint> points() const;
    std::vector<TrendValueKind> kinds() const;

    PlcShared& plc_;
    TrendSet set_;
    TrendHistory history_;
    std::vector<TrendValueKind> kinds_;
    uint64_t generation_ = 0;  // the entry's generation this history samples
    bool open_ = false;
    bool paused_ = false;
    bool following_ = true;
    int64_t span_us_ = kTrendDefaultSpanUs;
    int64_t end_us_ = 0;  // the right edge while not following
    TrendRecorder recorder_;
    std::string recording_name_;
};

}  // namespace kestrel
