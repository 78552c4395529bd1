// SPDX-License-Identifier: MIT
#pragma once
// Games whose answers the site accepted, waiting in memory for their registration: keyed by the
// mode and the scrambled record that the registration will carry, each for kWaitMs at most.
// At most kMaxGames of them and kMaxBytes of their compressed answers are kept; beyond either,
// the oldest goes first (its registration, should it still come, is stored unverified). The
// first game for a record holds its place: another with other answers for the same record is
// turned away until the first is taken or gone. Nothing of them reaches the database until
// their registration does. Thread-safe.

#include "server/store/StoreRegistrations.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

struct WaitingGame {
    Verification verification = Verification::Answers;
    std::optional<double> interferenceMs;
    QByteArray answers; // the upload's bytes, qCompress'ed
    std::int64_t arrivedMs = 0;
};

class PendingGames {
public:
    static constexpr std::int64_t kWaitMs = 10 * 60'000;
    static constexpr std::size_t kMaxGames = 10'000;
    static constexpr std::size_t kMaxBytes = 32u << 20;

    // What came of adding a game.
    enum class Added : std::uint8_t {
        Waiting,  // it waits now
        Again,    // the same answers wait for the record already
        Occupied, // other answers wait for the record: this game is not kept
    };

    // Keeps `game` (arrived at its arrivedMs) for the record, as long as no other waits for it.
    Added add(int mode, const std::string& record, WaitingGame game);
    // What adding these answers at `nowMs` would come to, without adding them.
    Added check(int mode, const std::string& record, const QByteArray& answers,
                std::int64_t nowMs) const;
    // Takes the game waiting for the record, if one arrived no more than kWaitMs before `nowMs`.
    std::optional<WaitingGame> take(int mode, const std::string& record, std::int64_t nowMs);
    // How many games wait, and their compressed answers' bytes.
    std::size_t size() const;
    std::size_t bytes() const;

private:
    using Key = std::pair<int, std::string>;
    void forgetBefore(std::int64_t arrivedMs);
    void forgetOldest();

    mutable std::mutex mutex_;
    std::map<Key, WaitingGame> games_;
    std::set<std::tuple<std::int64_t, int, std::string>> byArrival_; // the oldest first
    std::size_t bytes_ = 0;
};
