// Ratios against a reference measured in the same run: each benchmark prints
// one line per ratio, and bench/run-all.sh gathers the lines into one table:
//   RATIO <name> <value> <op> <goal>     (op is >= or <=)
// A benchmark of another folder adds a row by printing such a line.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kestrel {

inline void report_ratio(const char* name, double value, const char* op, double goal) {
    std::printf("RATIO %s %.3f %s %.2f\n", name, value, op, goal);
    std::fflush(stdout);
}

// The median of the rounds' figures (the rounds are interleaved with their
// reference, so that a busy machine slows both alike).
inline double median_of(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace kestrel
