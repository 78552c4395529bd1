// SPDX-License-Identifier: MIT
#include "server/site/RateLimiter.h"

#include <algorithm>

namespace {

constexpr std::int64_t kMinuteNs = 60'000'000'000;

} // namespace

RateLimiter::RateLimiter(int perMinute, std::size_t maxKeys, Clock clock)
    : intervalNs_(kMinuteNs / std::max(1, perMinute)),
      burstNs_(intervalNs_ * (std::max(1, perMinute) - 1)),
      maxKeys_(std::max<std::size_t>(1, maxKeys)), clock_(std::move(clock)) {}

std::int64_t RateLimiter::nowNs() const {
    const auto now = clock_ ? clock_() : std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
}

void RateLimiter::forget(const std::string& key) {
    const auto it = fullAt_.find(key);
    byFullAt_.erase({it->second, key});
    fullAt_.erase(it);
}

std::int64_t RateLimiter::take(const std::string& key) {
    const std::lock_guard lock(mutex_);
    const std::int64_t now = nowNs();
    // Buckets full again are no different from new ones.
    while (!byFullAt_.empty() && byFullAt_.begin()->first <= now) {
        fullAt_.erase(byFullAt_.begin()->second);
        byFullAt_.erase(byFullAt_.begin());
    }

    auto it = fullAt_.find(key);
    if (it == fullAt_.end() && fullAt_.size() >= maxKeys_)
        forget(byFullAt_.begin()->second);
    const std::int64_t full = it == fullAt_.end() ? now : std::max(it->second, now);
    // Without a token the bucket is full more than a burst ahead.
    if (full - now > burstNs_)
        return std::max<std::int64_t>(1, (full - now - burstNs_ + 999'999'999) / 1'000'000'000);
    if (it != fullAt_.end())
        byFullAt_.erase({it->second, key});
    fullAt_[key] = full + intervalNs_;
    byFullAt_.emplace(full + intervalNs_, key);
    return 0;
}

std::size_t RateLimiter::tracked() const {
    const std::lock_guard lock(mutex_);
    return fullAt_.size();
}
