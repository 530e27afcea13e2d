/*
 * Reads and writes a trend set (interval, clock axis and up to kTrendTraces traces of device,
 * kind, format, colour and scale) as ini keys, and runs a TrendModel holding that set, a
 * TrendHistory and a recorder. apply checks and clamps a set, then restarts the history when its
 * points change or only re-reads formats when they do not. open hands the points and interval to
 * plc_.trend_entry and keeps its generation, which poll compares to drop samples of older points
 * while draining plc_.trend_samples into the history and, while recording, into the recorder. The
 * view is span_us_ wide and ends at the newest sample while following, or at end_us_ when paused
 * or scrolled. Legend, cursor, labels, grid, status and value range read the set and the history
 * for painting.
 */
#include "runtime/trend_model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kestrel {

namespace {

// A name's position is its enum value: enum_of casts the index back and trend_set_keys indexes by
// the enum, so the order must match TrendKind and TrendFormat.
constexpr const char* kKindNames[] = {"word", "dword", "bit"};
constexpr const char* kFormatNames[] = {"signed", "unsigned", "hex"};

// An exact, case-sensitive match on the whole text; nullopt when no name matches.
template <typename Enum, std::size_t N>
std::optional<Enum> enum_of(const std::string& text, const char* const (&names)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == names[i]) return static_cast<Enum>(i);
    return std::nullopt;
}

// Splits at every separator and trims whitespace from both ends of each part; empty parts are
// kept, so "a,,b" gives three parts and an empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find(by, at);
        std::string part = text.substr(at, end == std::string::npos ? end : end - at);
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.back())))
            part.pop_back();
        while (!part.empty() && std::isspace(static_cast<unsigned char>(part.front())))
            part.erase(part.begin());
        parts.push_back(part);
        if (end == std::string::npos) return parts;
        at = end + 1;
    }
}

// The whole text must be read as the number: "12x" stops before the x and gives nullopt, as does
// an empty text.
std::optional<double> number_of(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also reads "nan", "inf" and overflows to infinity: no setting.
    if (*end != 0 || !std::isfinite(v)) return std::nullopt;
    return v;
}

// "12,345,678"
std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n);
    // Inserts from the right every three digits: 1234567 has seven digits, so commas go in at 4
    // then 1, giving "1,234,567"; the at > 0 test keeps 123456 from gaining a leading comma.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

std::string number_text(double v) {
    char buf[32];
    // %g keeps six significant digits, so a scale end of 1234567 is written as "1.23457e+06" and
    // reads back rounded.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

// Each trace becomes "traceN", N counted from 1, with the value device, kind, format, colour, then
// "auto" or the two scale ends, all comma-separated.
IniKeys trend_set_keys(const TrendSet& set) {
    IniKeys keys{{"interval", std::to_string(set.interval_ms)},
                 {"clock_axis", set.clock_axis ? "1" : "0"}};
    for (std::size_t i = 0; i < set.traces.size() && i < kTrendTraces; ++i) {
        const TrendTrace& t = set.traces[i];
        char colour[8];
        // Only the low 24 bits are written, so the colour is always "#" and six hex digits.
        std::snprintf(colour, sizeof colour, "#%06X", t.colour & 0xFFFFFF);
        std::string value = t.point.device.text() + "," +
                            kKindNames[static_cast<int>(t.point.kind)] + "," +
                            kFormatNames[static_cast<int>(t.format)] + "," + colour + ",";
        value += t.auto_scale ? std::string("auto")
                              : number_text(t.scale_min) + "," + number_text(t.scale_max);
        keys.emplace_back("trace" + std::to_string(i + 1), value);
    }
    return keys;
}

// Unknown keys and malformed traces are skipped, a repeated key overrides the earlier one, and
// traces are kept in key order with gaps closed: trace1 and trace3 give a two-trace set.
TrendSet trend_set_from_keys(const IniKeys& keys, int default_interval_ms) {
    TrendSet set;
    set.interval_ms = default_interval_ms;
    std::array<std::optional<TrendTrace>, kTrendTraces> traces;
    for (const auto& [key, value] : keys) {
        if (key == "interval") {
            // Clamped as a double: beyond int the cast would be undefined (and
            // came out as the shortest interval).
            if (const auto v = number_of(value))
                set.interval_ms = static_cast<int>(
                    std::clamp(*v, double{kTrendMinIntervalMs}, double{kTrendMaxIntervalMs}));
            continue;
        }
        if (key == "clock_axis") {
            set.clock_axis = value == "1";
            continue;
        }
        // Only "trace" followed by one digit from 1 to kTrendTraces names a trace.
        if (key.size() != 6 || key.rfind("trace", 0) != 0 || key[5] < '1' ||
            key[5] > '0' + kTrendTraces)
            continue;
        const std::vector<std::string> parts = split(value, ',');
        // Device, kind, format, colour and at least one scale field.
        if (parts.size() < 5) continue;
        const auto kind = enum_of<TrendKind>(parts[1], kKindNames);
        const auto format = enum_of<TrendFormat>(parts[2], kFormatNames);
        // The kind is needed to check the device, so a bad kind drops the point as well.
        const auto point = kind ? trend_point_of(parts[0], *kind) : std::nullopt;
        // "#RRGGBB": six hexadecimal digits, no sign, blank or 0x that strtoul would take.
        const bool colour = parts[3].size() == 7 && parts[3][0] == '#' &&
                            std::all_of(parts[3].begin() + 1, parts[3].end(), [](char c) {
                                return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                            });
        if (!point || !format || !colour) continue;
        TrendTrace t;
        t.point = *point;
        t.format = *format;
        t.colour = static_cast<uint32_t>(std::strtoul(parts[3].c_str() + 1, nullptr, 16));
        // "auto" must be the last field and two scale numbers need exactly six parts; any other
        // shape drops the trace.
        if (parts[4] == "auto" && parts.size() == 5) {
            t.auto_scale = true;
        } else if (parts.size() == 6) {
            const auto lo = number_of(parts[4]), hi = number_of(parts[5]);
            if (!lo || !hi) continue;
            t.auto_scale = false;
            t.scale_min = *lo;
            t.scale_max = *hi;
        } else {
            continue;
        }
        traces[static_cast<std::size_t>(key[5] - '1')] = t;
    }
    // Also clamps the default when no interval key was read.
    set.interval_ms = std::clamp(set.interval_ms, kTrendMinIntervalMs, kTrendMaxIntervalMs);
    for (const auto& t : traces)
        if (t) set.traces.push_back(*t);
    return set;
}

// Upper-cases first, so "d100" reads as "D100"; the point must also pass trend_point_valid for its
// kind.
std::optional<TrendPoint> trend_point_of(const std::string& text, TrendKind kind) {
    std::string upper = text;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto device = parse_device(upper);
    if (!device) return std::nullopt;
    const TrendPoint p{*device, kind};
    if (!trend_point_valid(p)) return std::nullopt;
    return p;
}

TrendModel::TrendModel(PlcShared& plc, std::size_t history_capacity)
    : plc_(plc), history_(history_capacity) {}

TrendModel::~TrendModel() {
    close();
}

std::vector<TrendPoint> TrendModel::points() const {
    std::vector<TrendPoint> p;
    for (const TrendTrace& t : set_.traces)
        p.push_back(t.point);
    return p;
}

std::vector<TrendValueKind> TrendModel::kinds() const {
    std::vector<TrendValueKind> k;
    for (const TrendTrace& t : set_.traces)
        k.push_back({t.point.kind, t.format});
    return k;
}

void TrendModel::restart_history() {
    kinds_ = kinds();
    history_.reset(kinds_);
    following_ = true;
    paused_ = false;
}

// Returns false and changes nothing when any point is invalid; the set is cut to kTrendTraces
// traces and the interval clamped before that check.
bool TrendModel::apply(const TrendSet& wanted) {
    TrendSet set = wanted;
    if (set.traces.size() > kTrendTraces) set.traces.resize(kTrendTraces);
    set.interval_ms = std::clamp(set.interval_ms, kTrendMinIntervalMs, kTrendMaxIntervalMs);
    for (const TrendTrace& t : set.traces)
        if (!trend_point_valid(t.point)) return false;
    const std::vector<TrendPoint> before = points();
    // Restarts when there were no traces, the trace count changed, or (below) any point or its
    // order changed; otherwise only the formats are re-read and the samples kept.
    const bool restart = before.empty() || history_.traces() != static_cast<int>(set.traces.size());
    set_ = std::move(set);
    if (restart || points() != before) {
        // Other devices: the recording's columns no longer fit either.
        stop_recording();
        restart_history();
    } else {
        for (std::size_t i = 0; i < set_.traces.size(); ++i)
            history_.set_format(static_cast<int>(i), set_.traces[i].format);
        // The recorder's rows are formatted with kinds_, so it must follow the new formats.
        kinds_ = kinds();
    }
    // Reopening hands the new points and interval to the worker and takes the new generation, so
    // poll drops samples still arriving for the old points.
    if (open_) open();
    return true;
}

void TrendModel::open() {
    open_ = true;
    if (set_.traces.empty()) {
        // An empty set clears the entry instead of asking for no points.
        plc_.trend_entry.clear();
    } else {
        plc_.trend_entry.set(points(), set_.interval_ms);
    }
    generation_ = plc_.trend_entry.generation();
    // OFF-LINE the worker sleeps until woken.
    plc_.wake.notify();
}

void TrendModel::close() {
    if (open_) plc_.trend_entry.clear();
    open_ = false;
    stop_recording();
}

std::size_t TrendModel::poll() {
    return plc_.trend_samples.drain([&](const TrendSample& s) {
        // Samples of the points before the last change are no part of this history.
        if (s.generation != generation_ || set_.traces.empty()) return;
        history_.append(s);
        if (recorder_.recording()) recorder_.add(trend_csv_row(s, kinds_));
    });
}

int64_t TrendModel::end_us() const {
    if (!following_) return end_us_;
    // While following, the end is the newest sample's time, or 0 with an empty history.
    return history_.size() > 0 ? history_.time_us(history_.size() - 1) : 0;
}

void TrendModel::set_paused(bool paused) {
    if (paused) {
        // Pausing freezes the end at the current newest time, so the view stops moving while
        // samples keep arriving.
        end_us_ = end_us();
        following_ = false;
    } else {
        following_ = true;
    }
    paused_ = paused;
}

// The time at `anchor` (0 the left edge, 1 the right) stays in place. With end 10 s, span 4 s,
// anchor 0.5 and factor 0.5: at = 8 s, the new span 2 s, end 9 s, so 7..9 s keeps 8 s in the
// middle. The span never drops below ten sample intervals; while following only the span changes.
void TrendModel::zoom(double factor, double anchor) {
    anchor = std::clamp(anchor, 0.0, 1.0);
    const int64_t least = int64_t{set_.interval_ms} * 1000 * 10;
    const auto span = std::clamp<int64_t>(
        static_cast<int64_t>(static_cast<double>(span_us_) * factor), least, kTrendMaxSpanUs);
    if (!following_) {
        const double at =
            static_cast<double>(end_us_) - static_cast<double>(span_us_) * (1.0 - anchor);
        end_us_ = static_cast<int64_t>(at + static_cast<double>(span) * (1.0 - anchor));
    }
    span_us_ = span;
}

void TrendModel::scroll(int64_t by_us) {
    const int64_t newest = history_.size() > 0 ? history_.time_us(history_.size() - 1) : 0;
    // Starts from end_us(), so a scroll while following moves from the newest sample.
    end_us_ = end_us() + by_us;
    if (end_us_ >= newest) {
        // Dragged back up to the newest: following again.
        set_paused(false);
        return;
    }
    following_ = false;
    paused_ = true;
}

std::string TrendModel::legend_text(int trace) const {
    if (trace < 0 || trace >= static_cast<int>(set_.traces.size())) return {};
    const TrendTrace& t = set_.traces[trace];
    std::string text = t.point.device.text() + "  ";
    const std::size_t n = history_.size();
    if (n == 0 || !history_.ok(n - 1)) return text + "---";
    return text + trend_value_text(history_.raw(trace, n - 1), t.point.kind, t.format);
}

std::string TrendModel::cursor_text(int64_t t_us) const {
    std::string text = iso_time_ms(t_us).substr(11);
    // One sample index for every trace: when the sample at or before the cursor failed, every
    // trace shows "---".
    const auto at = history_.valid_at_or_before(t_us);
    for (std::size_t i = 0; i < set_.traces.size(); ++i) {
        const TrendTrace& t = set_.traces[i];
        text += "  " + t.point.device.text() + " ";
        text +=
            at ? trend_value_text(history_.raw(static_cast<int>(i), *at), t.point.kind, t.format)
               : std::string("---");
    }
    return text;
}

std::string TrendModel::time_label(int64_t t_us) const {
    if (set_.clock_axis) return iso_time_ms(t_us).substr(11, span_us_ < 10'000'000 ? 12 : 8);
    // Seconds count from the first sample: before there is one, nothing to count.
    if (history_.size() == 0) return {};
    const int64_t first = history_.time_us(0);
    const bool fine = span_us_ < 10'000'000;
    double seconds = static_cast<double>(t_us - first) / 1e6;
    // What rounds to zero is zero: printf keeps the sign of -0.3 as "-0".
    if (std::fabs(seconds) < (fine ? 0.005 : 0.5)) seconds = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, fine ? "%.2f s" : "%.0f s", seconds);
    return buf;
}

std::vector<int64_t> TrendModel::time_grid(int64_t step_us) const {
    std::vector<int64_t> times;
    if (history_.size() == 0 || step_us <= 0) return times;
    // On the clock axis lines fall on whole multiples of the step; otherwise on whole steps from
    // the first sample, matching the seconds time_label prints.
    const int64_t origin = set_.clock_axis ? 0 : history_.time_us(0);
    const int64_t t1 = end_us();
    const int64_t t0 = t1 - span_us_;
    // The first whole step at or after t0, rounding towards +infinity also
    // for times before the origin.
    const int64_t from = t0 - origin;
    // Division truncates towards zero, which is already the ceiling below the origin: from =
    // -2500, step 1000 gives k = -2, line at -2000; from = 2500 gives k = 2, raised to 3, line at
    // 3000.
    int64_t k = from / step_us;
    if (k * step_us < from) ++k;
    for (int64_t t = origin + k * step_us; t <= t1; t += step_us)
        times.push_back(t);
    return times;
}

std::string value_axis_label(double v, double step) {
    constexpr int kMostDecimals = 3;
    // One decimal for a step of 0.1 up to 1, two from 0.01, ...: enough to
    // tell neighbours apart, no more.
    const int decimals =
        step > 0 ? std::clamp(static_cast<int>(std::ceil(-std::log10(step))), 0, kMostDecimals) : 0;
    // With one decimal anything under 0.05 in size is printed as "0.0".
    if (std::fabs(v) < 0.5 * std::pow(10.0, -decimals)) v = 0;  // no "-0.0"
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::string TrendModel::status_text() const {
    // For example "1,234 / 1,000,000 点", then the dropped count, then the recorder's error or its
    // progress.
    std::string text = grouped(history_.size()) + " / " + grouped(history_.capacity()) + " 点";
    if (history_.dropped() > 0) text += "（古い " + grouped(history_.dropped()) + " 点を破棄）";
    if (const std::string error = recorder_.error(); !error.empty())
        return text + "  記録を中止しました: " + error;
    if (!recorder_.recording()) return text;
    char size[32];
    std::snprintf(size, sizeof size, "%.1f KB", static_cast<double>(recorder_.bytes()) / 1024.0);
    return text + "  記録中 " + recording_name_ + "  " + grouped(recorder_.flushed_lines()) +
           "行  " + size;
}

std::pair<double, double> TrendModel::value_range(int trace,
                                                  std::span<const TrendColumn> columns) const {
    if (trace < 0 || trace >= static_cast<int>(set_.traces.size())) return {0, 1};
    const TrendTrace& t = set_.traces[trace];
    // Bit traces get a fixed range with a quarter of margin around 0 and 1.
    if (t.point.kind == TrendKind::kBit) return {-0.25, 1.25};
    if (!t.auto_scale) {
        double lo = t.scale_min, hi = t.scale_max;
        // A manual range with lo not below hi becomes one either side of scale_min: 5 and 5 give
        // 4..6.
        if (!(lo < hi)) {
            hi = lo + 1;
            lo = lo - 1;
        }
        // A NaN or infinite end, or a span beyond a double (-1e308..1e308),
        // scales automatically, so that no value is placed at a NaN pixel.
        if (std::isfinite(hi - lo) && lo < hi) return {lo, hi};
    }
    bool any = false;
    double lo = 0, hi = 0;
    for (const TrendColumn& c : columns) {
        if (!c.any) continue;
        lo = any ? std::min(lo, static_cast<double>(c.min)) : static_cast<double>(c.min);
        hi = any ? std::max(hi, static_cast<double>(c.max)) : static_cast<double>(c.max);
        any = true;
    }
    // With no values in view the range is 0..1; a flat line at 7 gives 6..8; otherwise 5% padding
    // each side, so 0..100 gives -5..105.
    if (!any) return {0, 1};
    if (lo == hi) return {lo - 1, hi + 1};
    const double pad = (hi - lo) * 0.05;
    return {lo - pad, hi + pad};
}

std::string TrendModel::start_recording(const std::filesystem::path& path) {
    const std::string error = recorder_.start(path, trend_csv_header(points()));
    // The name is cleared on failure; status_text shows it only while recording.
    recording_name_ = error.empty() ? path.filename().string() : std::string();
    return error;
}

void TrendModel::stop_recording() {
    recorder_.stop();
}

}  // namespace kestrel
