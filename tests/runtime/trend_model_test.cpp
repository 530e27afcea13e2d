// The trend window's model: its set in Kestrel.ini, the samples the worker
// hands over (OFF-LINE, turned by the test), the view and the recording.
#include "runtime/trend_model.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "plc/worker.h"
#include "tests_common/device_fields.h"
#include "tests_common/temp_dir.h"
#include "tests_common/test_clock.h"
#include "tests_common/wait_until.h"

namespace kestrel {
namespace {

TrendSet two_traces() {
    TrendSet set;
    set.interval_ms = 50;
    set.traces.push_back({{field("D000100"), TrendKind::kDoubleWord},
                          TrendFormat::kHex,
                          0x123456,
                          false,
                          -1.5,
                          2000});
    set.traces.push_back({{field("M000005"), TrendKind::kBit}});
    return set;
}

TEST(TrendSetKeys, RoundTripAndLinesThatDoNotReadAreLeftOut) {
    const TrendSet set = two_traces();
    const IniKeys keys = trend_set_keys(set);
    EXPECT_EQ(keys[2], (std::pair<std::string, std::string>{
                           "trace1", "D000100,dword,hex,#123456,-1.5,2000"}));
    EXPECT_EQ(keys[3].second, "M000005,bit,signed,#D62728,auto");
    EXPECT_EQ(trend_set_from_keys(keys, 100), set);

    const IniKeys hand_edited{
        {"interval", "5"},  // below the range: clamped
        {"trace1", "d100, word, unsigned, #00FF00, auto"},
        {"trace2", "D100,bit,signed,#000000,auto"},  // a word device as a bit
        {"trace3", "M5,bit,octal,#000000,auto"},     // no such format
        {"trace4", "M5,bit,signed,red,auto"},        // no colour
        {"trace5", "D1,word,signed,#000000,1"},      // half a scale
        {"trace9", "D1,word,signed,#000000,auto"},   // beyond eight
        {"trace8", "R7,word,signed,#0000FF,0,10"},
    };
    const TrendSet read = trend_set_from_keys(hand_edited, 100);
    EXPECT_EQ(read.interval_ms, kTrendMinIntervalMs);
    ASSERT_EQ(read.traces.size(), 2u);
    EXPECT_EQ(read.traces[0].point.device, field("D000100"));
    EXPECT_EQ(read.traces[0].format, TrendFormat::kUnsigned);
    EXPECT_EQ(read.traces[1].point.device, field("R000007"));
    EXPECT_FALSE(read.traces[1].auto_scale);
    EXPECT_EQ(trend_set_from_keys({}, 250).interval_ms, 250);

    // Values no double or int holds: a huge interval is the longest, never
    // wrapped round to the shortest; a scale or colour that is no finite
    // number leaves its trace out.
    for (const auto& [interval, ms] : {std::pair{"99999999999", kTrendMaxIntervalMs},
                                       {"1e300", kTrendMaxIntervalMs},
                                       {"-1e300", kTrendMinIntervalMs},
                                       {"nan", 100},
                                       {"inf", 100}})
        EXPECT_EQ(trend_set_from_keys({{"interval", interval}}, 100).interval_ms, ms) << interval;
    for (const char* trace : {"D1,word,signed,#000000,nan,10", "D1,word,signed,#000000,0,inf",
                              "D1,word,signed,#000000,-inf,1e999", "D1,word,signed,#-00001,auto",
                              "D1,word,signed,#0x1234,auto", "D1,word,signed,# 12345,auto"})
        EXPECT_TRUE(trend_set_from_keys({{"trace1", trace}}, 100).traces.empty()) << trace;
}

class TrendModelOffline : public ::testing::Test {
  protected:
    void SetUp() override {
        worker_.set_clock(clock_.fn());
        worker_.set_wall_clock([this] { return clock_.ms() * 1000; });
        plc_->set_mode(Mode::kOffline);
    }
    // One sample interval on the worker, then the window's poll.
    std::size_t step(uint16_t d100, int ms = 50) {
        plc_->images.store('D', 100, d100);
        worker_.turn();
        clock_.advance(std::chrono::milliseconds(ms));
        return model_.poll();
    }
    std::unique_ptr<PlcShared> plc_ = make_plc_shared();
    TestClock clock_;
    Worker worker_{*plc_};
    TrendModel model_{*plc_, 1024};
};

// A manual scale is drawn only when it is a finite range: a NaN or infinite
// end (typed as "nan" or "inf", which the number fields take) or a span beyond
// a double scales automatically, so that no pixel is placed at NaN.
TEST_F(TrendModelOffline, AManualScaleThatIsNoFiniteRangeScalesAutomatically) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<TrendColumn> columns(3);
    columns[1].any = true;
    columns[1].min = 5;
    columns[1].max = 7;
    for (const auto& [low, high] :
         {std::pair{nan, 10.0}, {0.0, inf}, {-inf, inf}, {-1e308, 1e308}, {nan, nan}}) {
        SCOPED_TRACE(std::to_string(low) + ".." + std::to_string(high));
        TrendSet set;
        set.traces.push_back(
            {{field("D000100"), TrendKind::kWord}, TrendFormat::kSigned, 0, false, low, high});
        ASSERT_TRUE(model_.apply(set));
        const auto [lo, hi] = model_.value_range(0, columns);
        EXPECT_TRUE(std::isfinite(hi - lo) && lo < 5 && hi > 7) << lo << ".." << hi;
    }
}

TEST_F(TrendModelOffline, SamplesFillTheHistoryAndAChangedSetStartsAfresh) {
    ASSERT_TRUE(model_.apply(two_traces()));
    model_.open();
    for (uint16_t v = 1; v <= 5; ++v)
        EXPECT_EQ(step(v), 1u);
    EXPECT_EQ(model_.history().size(), 5u);
    EXPECT_EQ(model_.legend_text(0), "D000100  00000005");
    EXPECT_EQ(model_.status_text(), "5 / 1,024 点");
    const int64_t third = model_.history().time_us(2);
    EXPECT_EQ(model_.cursor_text(third + 10'000).substr(12), "  D000100 00000003  M000005 0");

    // A new format keeps the history; other devices do not, and a sample of the
    // old devices still in the ring is no part of the new history.
    TrendSet set = two_traces();
    set.traces[0].format = TrendFormat::kSigned;
    ASSERT_TRUE(model_.apply(set));
    EXPECT_EQ(model_.history().size(), 5u);
    EXPECT_EQ(model_.legend_text(0), "D000100  5");
    plc_->images.store('D', 100, 77);
    worker_.turn();  // a sample of D000100, left in the ring
    set.traces[0].point = {field("D000102"), TrendKind::kWord};
    ASSERT_TRUE(model_.apply(set));
    EXPECT_EQ(model_.history().size(), 0u);
    step(0);
    EXPECT_EQ(model_.history().size(), 1u);
    set.traces[1].point = {field("D000001"), TrendKind::kBit};
    EXPECT_FALSE(model_.apply(set));
    EXPECT_EQ(model_.set().traces[1].point.device, field("M000005"));

    model_.close();
    clock_.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(worker_.turn(), Worker::kUntilWoken);  // no trend: the worker sleeps
}

TEST_F(TrendModelOffline, PauseZoomAndScrollMoveTheViewNotTheSampling) {
    ASSERT_TRUE(model_.apply(two_traces()));
    model_.open();
    for (uint16_t v = 0; v < 100; ++v)
        step(v);
    const int64_t newest = model_.history().time_us(99);
    EXPECT_EQ(model_.end_us(), newest);
    model_.set_paused(true);
    step(100);
    EXPECT_EQ(model_.history().size(), 101u);
    EXPECT_EQ(model_.end_us(), newest);  // the view stands still, the samples come on
    model_.set_paused(false);
    EXPECT_EQ(model_.end_us(), newest + 50'000);

    // Zoom keeps the time under the pointer where it is.
    model_.scroll(-1'000'000);
    EXPECT_TRUE(model_.paused());
    const int64_t span = model_.span_us();
    const int64_t at_quarter = model_.end_us() - span * 3 / 4;
    model_.zoom(0.5, 0.25);
    EXPECT_EQ(model_.span_us(), span / 2);
    EXPECT_NEAR(static_cast<double>(model_.end_us() - model_.span_us() * 3 / 4),
                static_cast<double>(at_quarter), 1.0);
    model_.zoom(1e-9, 0.5);
    EXPECT_EQ(model_.span_us(), 50 * 1000 * 10);  // ten samples at the least
    // Dragged forward past the newest: following again.
    model_.scroll(60'000'000);
    EXPECT_FALSE(model_.paused());
    EXPECT_EQ(model_.end_us(), model_.history().time_us(100));
}

// Axis labels one step apart never read the same, and nothing reads "-0".
TEST(TrendAxisLabels, ValuesShowTheDecimalsTheirStepNeeds) {
    const struct {
        double v, step;
        const char* label;
    } cases[] = {
        {1234.5, 0.5, "1234.5"},
        {1234, 0.5, "1234.0"},
        {1233.5, 0.5, "1233.5"},
        {70000, 2500, "70000"},
        {-32768, 16384, "-32768"},
        {0.875, 0.375, "0.9"},
        {0.125, 0.375, "0.1"},
        {12.34, 0.05, "12.34"},
        {1e-12, 0.25, "0.0"},
        {-1e-12, 0.25, "0.0"},
        {-0.04, 1, "0"},
        {3.3333, 1.0 / 3000, "3.333"},
        {5, 0, "5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value_axis_label(c.v, c.step), c.label) << c.v << " " << c.step;
}

TEST_F(TrendModelOffline, TheTimeAxisReadsZeroRatherThanMinusZero) {
    ASSERT_TRUE(model_.apply(two_traces()));
    model_.open();
    EXPECT_EQ(model_.time_label(5'000'000), "") << "no samples: no seconds to label";
    step(1);
    const int64_t first = model_.history().time_us(0);
    ASSERT_GE(model_.span_us(), 10'000'000);  // whole seconds
    EXPECT_EQ(model_.time_label(first - 300'000), "0 s");
    EXPECT_EQ(model_.time_label(first - 700'000), "-1 s");
    EXPECT_EQ(model_.time_label(first + 5'000'000), "5 s");
    model_.zoom(0.01, 1.0);
    ASSERT_LT(model_.span_us(), 10'000'000);
    EXPECT_EQ(model_.time_label(first - 3'000), "0.00 s");
    EXPECT_EQ(model_.time_label(first - 30'000), "-0.03 s");
}

// The grid lines of the seconds axis stand on whole steps from the first
// sample ("-40 s", "-30 s", ... "0 s"), wherever the first sample fell on the
// clock; the clock axis's on whole steps of the clock.
TEST_F(TrendModelOffline, TheTimeGridStandsOnWholeStepsOfItsAxis) {
    const int64_t step_us = 10'000'000;
    for (const bool clock_axis : {false, true}) {
        TrendSet set = two_traces();
        set.clock_axis = clock_axis;
        ASSERT_TRUE(model_.apply(set));
        model_.open();
        clock_.advance(std::chrono::milliseconds(3'456));  // off the whole seconds
        for (uint16_t v = 0; v < 5; ++v)
            step(v);
        const int64_t first = model_.history().time_us(0);
        const int64_t origin = clock_axis ? 0 : first;
        const std::vector<int64_t> grid = model_.time_grid(step_us);
        ASSERT_GE(grid.size(), 5u) << clock_axis;
        for (const int64_t t : grid) {
            EXPECT_GE(t, model_.end_us() - model_.span_us());
            EXPECT_LE(t, model_.end_us());
            EXPECT_EQ((t - origin) % step_us, 0) << model_.time_label(t);
        }
        if (!clock_axis) {
            EXPECT_EQ(model_.time_label(grid.front()), "-50 s");
        }
        model_.close();
    }
}

TEST_F(TrendModelOffline, RecordingWritesEverySampleAndTheStatusSaysSo) {
    TempDir dir;
    ASSERT_TRUE(model_.apply(two_traces()));
    model_.open();
    ASSERT_EQ(model_.start_recording(dir.path() / "rec.csv"), "");
    for (uint16_t v = 0; v < 20; ++v)
        step(v);
    // The write is the recorder's own thread's; wait for it on the status.
    ASSERT_TRUE(wait_until(
        [&] { return model_.status_text().find("記録中 rec.csv  20行") != std::string::npos; },
        std::chrono::milliseconds(5000)));
    model_.close();
    EXPECT_FALSE(model_.recording());
    std::ifstream in(dir.path() / "rec.csv");
    std::string line;
    int rows = -1;
    while (std::getline(in, line)) {
        if (rows == -1) {
            EXPECT_EQ(line, "time,D000100,M000005");
        } else if (rows == 19) {
            EXPECT_EQ(line.substr(23), ",19,0");
        }
        ++rows;
    }
    EXPECT_EQ(rows, 20);
    EXPECT_NE(model_.start_recording(dir.path() / "missing" / "x.csv"), "");
}

}  // namespace
}  // namespace kestrel
