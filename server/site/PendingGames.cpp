// SPDX-License-Identifier: MIT
#include "server/site/PendingGames.h"

namespace {

std::size_t weight(const std::string& record, const WaitingGame& game) {
    return record.size() + std::size_t(game.answers.size());
}

} // namespace

// Under the lock.
void PendingGames::forgetOldest() {
    const auto oldest = byArrival_.begin();
    const auto game = games_.find({std::get<1>(*oldest), std::get<2>(*oldest)});
    bytes_ -= weight(game->first.second, game->second);
    games_.erase(game);
    byArrival_.erase(oldest);
}

// Under the lock: the games that arrived before `arrivedMs`.
void PendingGames::forgetBefore(std::int64_t arrivedMs) {
    while (!byArrival_.empty() && std::get<0>(*byArrival_.begin()) < arrivedMs)
        forgetOldest();
}

PendingGames::Added PendingGames::add(int mode, const std::string& record, WaitingGame game) {
    const std::lock_guard lock(mutex_);
    forgetBefore(game.arrivedMs - kWaitMs);
    Key key{mode, record};
    if (const auto there = games_.find(key); there != games_.end())
        return there->second.answers == game.answers ? Added::Again : Added::Occupied;
    const std::size_t size = weight(record, game);
    while (!games_.empty() && (games_.size() >= kMaxGames || bytes_ + size > kMaxBytes))
        forgetOldest();
    byArrival_.emplace(game.arrivedMs, mode, record);
    bytes_ += size;
    games_.emplace(std::move(key), std::move(game));
    return Added::Waiting;
}

PendingGames::Added PendingGames::check(int mode, const std::string& record,
                                        const QByteArray& answers, std::int64_t nowMs) const {
    const std::lock_guard lock(mutex_);
    const auto there = games_.find({mode, record});
    if (there == games_.end() || there->second.arrivedMs < nowMs - kWaitMs)
        return Added::Waiting;
    return there->second.answers == answers ? Added::Again : Added::Occupied;
}

std::optional<WaitingGame> PendingGames::take(int mode, const std::string& record,
                                              std::int64_t nowMs) {
    const std::lock_guard lock(mutex_);
    forgetBefore(nowMs - kWaitMs);
    const auto there = games_.find({mode, record});
    if (there == games_.end())
        return std::nullopt;
    WaitingGame game = std::move(there->second);
    byArrival_.erase({game.arrivedMs, mode, record});
    bytes_ -= weight(record, game);
    games_.erase(there);
    return game;
}

std::size_t PendingGames::size() const {
    const std::lock_guard lock(mutex_);
    return games_.size();
}

std::size_t PendingGames::bytes() const {
    const std::lock_guard lock(mutex_);
    return bytes_;
}
