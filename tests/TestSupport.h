#pragma once
// Helpers shared by the test suites.

#include "platform/Application.h"
#include "platform/Seams.h"

#include <QTest>
#include <cstdint>

// A monotonic clock that only moves when a test moves it.
struct FakeClock {
    std::int64_t ns = 1'000'000'000;
    void install() {
        Services().monotonicNs = [this] { return ns; };
    }
    void advanceMs(double ms) { ns += std::int64_t(ms * 1e6); }
};

// The main() of a suite that needs the application object, set up as the game sets it up.
#define ZANMIRA_TEST_MAIN(TestClass)                                                               \
    int main(int argc, char** argv) {                                                              \
        TApplication app(argc, argv);                                                              \
        Application->Initialize();                                                                 \
        Application->SetTitle(QStringLiteral("Zanmira!"));                                         \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
