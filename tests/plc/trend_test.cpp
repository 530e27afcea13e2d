// The trend's samples: values and their texts, and the worker reading the
// points at their own interval against the real kestrel-plcsim, turn by turn
// on a clock the test moves.
#include "plc/trend.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "plc/tcp_link.h"
#include "plc/worker.h"
#include "tests_common/device_fields.h"
#include "tests_common/plcsim_process.h"
#include "tests_common/sim_words.h"
#include "tests_common/test_clock.h"

namespace kestrel {
namespace {

TEST(TrendValues, EachKindAndFormatReadsTheRawBits) {
    const struct {
        uint32_t raw;
        TrendKind kind;
        TrendFormat format;
        int64_t value;
        const char* text;
    } cases[] = {
        {0xFFFF, TrendKind::kWord, TrendFormat::kSigned, -1, "-1"},
        {0xFFFF, TrendKind::kWord, TrendFormat::kUnsigned, 65535, "65535"},
        {0x000F, TrendKind::kWord, TrendFormat::kHex, 15, "000F"},
        // A word ignores whatever lies above its 16 bits.
        {0x12348000, TrendKind::kWord, TrendFormat::kSigned, -32768, "-32768"},
        {0xFFFFFFFE, TrendKind::kDoubleWord, TrendFormat::kSigned, -2, "-2"},
        {0xFFFFFFFE, TrendKind::kDoubleWord, TrendFormat::kUnsigned, 4294967294, "4294967294"},
        {0x00010000, TrendKind::kDoubleWord, TrendFormat::kHex, 65536, "00010000"},
        {1, TrendKind::kBit, TrendFormat::kSigned, 1, "1"},
        {0, TrendKind::kBit, TrendFormat::kHex, 0, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trend_value(c.raw, c.kind, c.format), c.value);
        EXPECT_EQ(trend_value_text(c.raw, c.kind, c.format), c.text);
    }
}

TEST(TrendValues, OnlyPointsTheirKindCanReadAreTaken) {
    const struct {
        const char* device;
        TrendKind kind;
        bool valid;
    } cases[] = {
        {"M000005", TrendKind::kBit, true},   {"X00001F", TrendKind::kBit, true},
        {"D000100", TrendKind::kWord, true},  {"R000000", TrendKind::kDoubleWord, true},
        {"D000100", TrendKind::kBit, false},  {"M000005", TrendKind::kWord, false},
        {"D999999", TrendKind::kWord, false},  // beyond the image
    };
    TrendEntry entry;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device);
        const TrendPoint p{field(c.device), c.kind};
        EXPECT_EQ(trend_point_valid(p), c.valid);
        EXPECT_EQ(entry.set({p}, 100), c.valid);
    }
    // The last double word of an image has no second word.
    const uint32_t d_words = DeviceImages::size('D');
    EXPECT_FALSE(trend_point_valid(
        {DeviceField::of('D', static_cast<int32_t>(d_words - 1)), TrendKind::kDoubleWord}));

    TrendEntry::Definition d;
    ASSERT_TRUE(entry.get(d));
    EXPECT_EQ(d.points, (std::vector<TrendPoint>{{field("R000000"), TrendKind::kDoubleWord}}));
    // The interval is clamped to its range.
    ASSERT_TRUE(entry.set(d.points, 1));
    ASSERT_TRUE(entry.get(d));
    EXPECT_EQ(d.interval_ms, kTrendMinIntervalMs);
    entry.clear();
    EXPECT_FALSE(entry.get(d));
}

TEST(TrendValues, CsvLinesCarryTimeAndDecimalValuesAndGapsStayEmpty) {
    const std::vector<TrendPoint> points{{field("D000100"), TrendKind::kWord},
                                         {field("M000005"), TrendKind::kBit}};
    EXPECT_EQ(trend_csv_header(points), "time,D000100,M000005\n");
    const TrendValueKind kinds[] = {{TrendKind::kWord, TrendFormat::kHex},
                                    {TrendKind::kBit, TrendFormat::kSigned}};
    TrendSample s;
    s.time_us = 0;
    s.ok = true;
    s.raw = {0xFFFF, 1};
    const std::string row = trend_csv_row(s, kinds);
    // The time is local; its shape and the values are what matter here.
    ASSERT_EQ(row.size(), std::string("1970-01-01T00:00:00.000,65535,1\n").size()) << row;
    EXPECT_EQ(row.substr(10, 1), "T");
    EXPECT_EQ(row.substr(19), ".000,65535,1\n");
    s.ok = false;
    EXPECT_EQ(trend_csv_row(s, kinds).substr(19), ".000,,\n");
    EXPECT_EQ(iso_time_ms(1'234'567).substr(19), ".234");
}

// The worker with a real TCP link to the simulator, turned by the test.
class TrendWorker : public ::testing::Test {
  protected:
    void SetUp() override {
        sim_ = std::make_unique<PlcsimProcess>(std::vector<std::string>{"--port", "0"});
        ASSERT_TRUE(sim_->started());
        port_ = sim_->port();
        ASSERT_TRUE(transport_.connect({127, 0, 0, 1}, port_).ok);
        // The link's deadlines are waited for on the system's clock: the
        // test's clock starts from its time and only moves ahead of it.
        clock_.advance_to(Clock::now());
        tcp_.set_clock(clock_.fn());
        tcp_.set_response_timeout(std::chrono::milliseconds(2000));
        worker_.set_clock(clock_.fn());
        worker_.set_wall_clock([this] { return clock_.ms() * 1000; });
        worker_.set_links({&tcp_.ascii(), &tcp_.binary(), nullptr});
        plc_->settings.read_interval_ms = 100;
        plc_->log.attach();
        plc_->set_mode(Mode::kOnline);
    }
    std::vector<TrendSample> samples() {
        std::vector<TrendSample> out;
        plc_->trend_samples.drain([&](const TrendSample& s) { out.push_back(s); });
        return out;
    }
    // The random reads made since the last look.
    int random_reads() {
        int n = 0;
        plc_->log.drain([&](const ExchangeRecord& r) { n += r.kind == ExchangeKind::kRandomRead; });
        return n;
    }

    std::unique_ptr<PlcShared> plc_ = make_plc_shared();
    std::unique_ptr<PlcsimProcess> sim_;
    int port_ = 0;
    TestClock clock_;
    TcpTransport transport_;
    TcpLink tcp_{transport_};
    Worker worker_{*plc_};
};

TEST_F(TrendWorker, ValuesArriveInOrderWithTheirTimesOneExchangeForAllPoints) {
    ASSERT_TRUE(plc_->trend_entry.set({{field("D000100"), TrendKind::kWord},
                                       {field("D000200"), TrendKind::kDoubleWord},
                                       {field("M000005"), TrendKind::kBit},
                                       {field("M000006"), TrendKind::kBit},
                                       {field("R000001"), TrendKind::kWord}},
                                      250));
    const long long t0 = clock_.ms();
    const uint16_t values[] = {10, 20, 65535, 7};
    for (std::size_t k = 0; k < std::size(values); ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(sim_set(port_, "D000100", values[k]));
        ASSERT_TRUE(sim_set(port_, "D000201", static_cast<uint16_t>(k)));
        ASSERT_TRUE(sim_set(port_, "M000000", k % 2 ? 0x20 : 0x40));
        // The page's read cycles come every 100 ms; the trend's sample every 250 ms.
        worker_.turn();
        EXPECT_EQ(random_reads(), 1);
        for (int ms = 100; ms < 250; ms += 100) {
            clock_.advance(std::chrono::milliseconds(100));
            worker_.turn();
        }
        EXPECT_EQ(random_reads(), 0);
        clock_.advance(std::chrono::milliseconds(50));
    }
    const auto got = samples();
    ASSERT_EQ(got.size(), std::size(values));
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(got[k].ok);
        EXPECT_EQ(got[k].time_us, (t0 + 250 * static_cast<long long>(k)) * 1000);
        EXPECT_EQ(got[k].raw[0], values[k]);
        EXPECT_EQ(got[k].raw[1], k << 16);
        EXPECT_EQ(got[k].raw[2], k % 2 ? 1u : 0u);
        EXPECT_EQ(got[k].raw[3], k % 2 ? 0u : 1u);
        EXPECT_EQ(got[k].raw[4], 0u);
        EXPECT_EQ(got[k].generation, plc_->trend_entry.generation());
    }
    // No trend: the worker goes back to the page's pace and samples nothing.
    plc_->trend_entry.clear();
    clock_.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(worker_.turn(), 100);
    EXPECT_TRUE(samples().empty());
}

TEST_F(TrendWorker, AKilledSimulatorLeavesGapsAndTheTraceResumesWhenItIsBack) {
    ASSERT_TRUE(sim_set(port_, "D000100", 42));
    ASSERT_TRUE(plc_->trend_entry.set({{field("D000100"), TrendKind::kWord}}, 100));
    const auto sample = [&] {
        clock_.advance(std::chrono::milliseconds(100));
        worker_.turn();
    };
    sample();
    sim_->stop(SIGKILL);
    for (int k = 0; k < 3; ++k)
        sample();
    // Back on the same port with other memory; the link reconnects once its
    // second's pause has passed.
    sim_ = std::make_unique<PlcsimProcess>(
        std::vector<std::string>{"--port", std::to_string(port_), "--set", "D100=43"});
    ASSERT_TRUE(sim_->started());
    for (int k = 0; k < 12; ++k)
        sample();
    const auto got = samples();
    ASSERT_EQ(got.size(), 16u);
    EXPECT_TRUE(got[0].ok);
    EXPECT_EQ(got[0].raw[0], 42u);
    for (int k = 1; k < 4; ++k)
        EXPECT_FALSE(got[k].ok) << k;
    EXPECT_TRUE(got.back().ok);
    EXPECT_EQ(got.back().raw[0], 43u);
    // Every sample is there, one interval apart, failed or not.
    for (std::size_t k = 1; k < got.size(); ++k)
        EXPECT_EQ(got[k].time_us - got[k - 1].time_us, 100'000) << k;
}

TEST(TrendOffline, SamplesTheImagesAtTheIntervalAndSleepsWithoutATrend) {
    auto plc = make_plc_shared();
    TestClock clock;
    Worker worker(*plc);
    worker.set_clock(clock.fn());
    plc->set_mode(Mode::kOffline);
    EXPECT_EQ(worker.turn(), Worker::kUntilWoken);
    ASSERT_TRUE(plc->trend_entry.set({{field("W00001F"), TrendKind::kWord}}, 40));
    ASSERT_TRUE(queue_write(*plc, field("W00001F"), NewValue::word_value(9)));
    EXPECT_EQ(worker.turn(), 40);
    clock.advance(std::chrono::milliseconds(30));
    EXPECT_EQ(worker.turn(), 10);
    std::vector<uint32_t> got;
    plc->trend_samples.drain(
        [&](const TrendSample& s) { got.push_back(s.ok ? s.raw[0] : 0xDEAD); });
    EXPECT_EQ(got, std::vector<uint32_t>{9});
}

}  // namespace
}  // namespace kestrel
