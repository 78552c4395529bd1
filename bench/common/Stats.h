// SPDX-License-Identifier: MIT
#pragma once
// Small helpers shared by the benchmarks: the steady clock in nanoseconds (the same clock the
// game reads), order statistics of a set of samples, and the machine's load while measuring.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

namespace bench {

inline std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Summary {
    std::size_t n = 0;
    double min = 0, median = 0, p95 = 0, max = 0, mean = 0, sd = 0;
};

inline double quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty())
        return 0;
    const double pos = q * double(sorted.size() - 1);
    const auto lo = std::size_t(std::floor(pos));
    const auto hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (pos - double(lo));
}

inline Summary summarize(std::vector<double> v) {
    Summary s;
    s.n = v.size();
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    s.median = quantile(v, 0.5);
    s.p95 = quantile(v, 0.95);
    s.mean = std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    double sq = 0;
    for (double x : v)
        sq += (x - s.mean) * (x - s.mean);
    s.sd = v.size() > 1 ? std::sqrt(sq / double(v.size() - 1)) : 0.0;
    return s;
}

// A ratio for the reports; "n/a" when the reference is zero.
inline std::string ratio(double value, double reference) {
    if (reference == 0)
        return "n/a";
    char text[32];
    std::snprintf(text, sizeof text, "%.2fx", value / reference);
    return text;
}

// The one-minute load average, to read the figures against.
inline std::string loadAverage() {
    std::string text = "?";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        char buf[64] = {};
        if (std::fgets(buf, sizeof buf, f))
            text.assign(buf, std::strcspn(buf, " "));
        std::fclose(f);
    }
    return text;
}

} // namespace bench
