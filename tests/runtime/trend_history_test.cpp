// The trend's history and its reduction to pixel columns, checked against
// the samples themselves: every column holds the minimum and maximum of the
// samples inside it, whatever the blocks, the ring's wrap and the gaps.
#include "runtime/trend_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace kestrel {
namespace {

// What a column must hold, from the samples one by one.
TrendColumn expected_column(const TrendHistory& h, int trace, std::size_t i, std::size_t j) {
    TrendColumn c;
    for (std::size_t k = i; k < j; ++k) {
        if (!h.ok(k)) {
            c.gap = true;
            (c.any ? c.gap_after : c.gap_before) = true;
            continue;
        }
        const int64_t v = h.value(trace, k);
        if (!c.any) {
            c.any = true;
            c.first = c.min = c.max = v;
        }
        c.min = std::min(c.min, v);
        c.max = std::max(c.max, v);
        c.last = v;
        c.gap_after = false;
    }
    return c;
}

struct Case {
    const char* name;
    std::size_t capacity;
    int samples;
    // The raw word of sample k, and whether it succeeded.
    std::function<uint32_t(int)> raw;
    std::function<bool(int)> ok;
    int columns;
};

TEST(TrendHistory, EveryColumnKeepsTheMinimumAndMaximumOfItsSamples) {
    const auto always = [](int) { return true; };
    const Case cases[] = {
        {"flat", 1024, 1000, [](int) { return 5u; }, always, 7},
        {"one-sample spike inside a block", 4096, 4000,
         [](int k) { return k == 1234 ? 30000u : 100u; }, always, 3},
        {"spikes on column edges", 1024, 1000,
         [](int k) { return k % 100 == 0 || k % 100 == 99 ? 0xFFFFu : 1u; }, always, 10},
        {"negative words", 1024, 640, [](int k) { return static_cast<uint32_t>(-k) & 0xFFFF; },
         always, 13},
        {"columns of whole blocks, every value different", 8192, 8000,
         [](int k) { return (k * 7919u) % 5003; }, [](int k) { return k % 1000 != 500; }, 5},
        {"fewer samples than columns", 1024, 20, [](int k) { return k * 7u; }, always, 100},
        {"gaps in the middle of blocks", 2048, 2000, [](int k) { return (k * 37u) % 1000; },
         [](int k) { return k % 300 < 250; }, 9},
        {"a gap at the start and at the end", 1024, 500, [](int k) { return k + 0u; },
         [](int k) { return k >= 10 && k < 490; }, 4},
        {"ring wrapped, seam inside a block", 128, 1000, [](int k) { return k * 3u; }, always, 5},
        {"ring wrapped with a spike before the seam", 256, 999,
         [](int k) { return k == 990 ? 9999u : k % 64 + 0u; }, always, 6},
        {"ring wrapped twice with gaps", 192, 450, [](int k) { return k % 17 + 0u; },
         [](int k) { return k % 50 != 0; }, 11},
    };
    const TrendValueKind kinds[] = {{TrendKind::kWord, TrendFormat::kSigned},
                                    {TrendKind::kWord, TrendFormat::kUnsigned}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrendHistory h(c.capacity);
        h.reset(kinds);
        for (int k = 0; k < c.samples; ++k) {
            TrendSample s;
            s.time_us = 1000 + int64_t{k} * 10'000;
            s.ok = c.ok(k);
            s.raw = {c.raw(k), c.raw(k)};
            h.append(s);
        }
        ASSERT_EQ(h.size(), std::min<std::size_t>(c.capacity, c.samples));
        EXPECT_EQ(h.dropped(), c.samples - h.size());
        // The whole history and a view that starts and ends inside it.
        for (const auto& [t0, t1] :
             {std::pair{h.time_us(0), h.time_us(h.size() - 1) + 1},
              std::pair{h.time_us(h.size() / 3) + 5'000, h.time_us(h.size() - 1) - 25'000}}) {
            const auto bounds = h.column_bounds(t0, t1, c.columns);
            ASSERT_EQ(bounds.size(), static_cast<std::size_t>(c.columns) + 1);
            // Each edge where its time falls, or moved to a block's edge at
            // most half a block away.
            EXPECT_EQ(bounds.front(), h.lower_bound(t0));
            EXPECT_EQ(bounds.back(), h.lower_bound(t1));
            for (int col = 1; col < c.columns; ++col) {
                const auto at =
                    static_cast<std::ptrdiff_t>(h.lower_bound(t0 + (t1 - t0) * col / c.columns));
                EXPECT_LE(std::abs(static_cast<std::ptrdiff_t>(bounds[col]) - at), 32) << col;
                EXPECT_LE(bounds[col - 1], bounds[col]);
            }
            std::vector<TrendColumn> out(c.columns);
            for (int trace = 0; trace < 2; ++trace) {
                h.decimate(trace, bounds, out);
                for (int col = 0; col < c.columns; ++col) {
                    SCOPED_TRACE(std::to_string(trace) + " column " + std::to_string(col));
                    EXPECT_EQ(out[col], expected_column(h, trace, bounds[col], bounds[col + 1]));
                }
            }
        }
    }
}

TEST(TrendHistory, ANewFormatReadsTheBlocksAgainAndTimesNeverRunBack) {
    const TrendValueKind kinds[] = {{TrendKind::kWord, TrendFormat::kSigned}};
    TrendHistory h(256);
    h.reset(kinds);
    for (int k = 0; k < 200; ++k) {
        TrendSample s;
        s.time_us = k == 150 ? 0 : k * 1000;  // the clock set back once
        s.ok = true;
        s.raw[0] = k == 0 || k == 70 ? 0x8000 : 1;
        h.append(s);
    }
    EXPECT_EQ(h.time_us(150), h.time_us(149));
    std::vector<TrendColumn> one(1);
    h.decimate(0, h.column_bounds(0, 200'000, 1), one);
    EXPECT_EQ(one[0].min, -32768);
    EXPECT_EQ(one[0].max, 1);
    h.set_format(0, TrendFormat::kUnsigned);
    h.decimate(0, h.column_bounds(0, 200'000, 1), one);
    EXPECT_EQ(one[0].min, 1);
    EXPECT_EQ(one[0].max, 32768);
    // The blocks' first values too: the column begins with the first sample's.
    EXPECT_EQ(one[0], expected_column(h, 0, 0, h.size()));
    EXPECT_EQ(h.valid_at_or_before(70'500), std::optional<std::size_t>(70));
    EXPECT_EQ(h.valid_at_or_before(-1), std::nullopt);
}

}  // namespace
}  // namespace kestrel
