#pragma once
// Helpers shared by the test suites.

#include "platform/Seams.h"

#include <QTest>
#include <cstdint>

// A monotonic clock that only moves when a test moves it.
struct FakeClock {
    std::int64_t ns = 1'000'000'000;
    void install() { Services().monotonicNs = [this] { return ns; }; }
    void advanceMs(double ms) { ns += std::int64_t(ms * 1e6); }
};
