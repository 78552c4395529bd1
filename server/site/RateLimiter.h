// SPDX-License-Identifier: MIT
#pragma once
// A token bucket per key (a client address's limit key): each key may take `perMinute` at once
// after a quiet minute, and then one every 60 / `perMinute` seconds. A bucket is kept as the
// time at which it is full again, in whole nanoseconds, so that no rounding lets a request
// through early or holds one back. Thread-safe. It remembers at most `maxKeys` keys: a bucket
// that is full again is forgotten (it is what a new one would be), and when the keys reach the
// cap, the fullest goes. Its counts live in the process: servers that share a database each
// count on their own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

class RateLimiter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `clock` empty: the steady clock.
    explicit RateLimiter(int perMinute, std::size_t maxKeys = 16384, Clock clock = {});

    // Takes one token of `key`'s bucket: 0 when there was one, else the whole seconds (1 or
    // more) until there is.
    std::int64_t take(const std::string& key);
    // How many keys are remembered now.
    std::size_t tracked() const;

private:
    std::int64_t nowNs() const;
    void forget(const std::string& key);

    const std::int64_t intervalNs_; // one token comes back
    const std::int64_t burstNs_;    // how far ahead of now a bucket with one token left is full
    const std::size_t maxKeys_;
    const Clock clock_;

    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::int64_t> fullAt_;
    std::set<std::pair<std::int64_t, std::string>> byFullAt_; // the fullest first
};
