// SPDX-License-Identifier: MIT
#pragma once
// The tickets the site deals to the game before a game: a seed for the game's questions and a
// token that proves the site dealt it, and when. The token is base64url of a random 16-byte id,
// the moment of issue (milliseconds on the caller's clock, 8 bytes) and the seed (4 bytes),
// followed by their HMAC-SHA256 under a key drawn from the system's random source when the
// tickets are made. The key lives in this object alone: it is never logged or stored, so a
// restart voids the tickets dealt before it (their games then count as verified from their
// answers, without the mark of dealt questions).
//
// A ticket is redeemed once. The ids of redeemed tickets are kept until the tickets expire, at
// most kMaxRedeemed of them: when that many are kept, the oldest is forgotten and every ticket
// issued up to it counts as expired, so that no token is ever taken twice. Thread-safe.

#include <QByteArray>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

struct Ticket {
    std::uint32_t seed = 0;
    std::string token; // printable ASCII, kTokenLength characters
};

// Why a token was not redeemed; None when it was.
enum class TicketProblem : std::uint8_t {
    None,
    Signature, // not a token these tickets signed (or one from before a restart)
    Used,      // redeemed before
    Early,     // less than kTicketOpensMs after its issue
    Expired,   // more than kTicketLifeMs after its issue
};

// A ticket may be redeemed from a one-minute game's length after its issue until an hour after.
constexpr std::int64_t kTicketOpensMs = 60'000;
constexpr std::int64_t kTicketLifeMs = 3'600'000;

class Tickets {
public:
    static constexpr std::size_t kTokenLength = 80; // 60 bytes in base64url, unpadded
    static constexpr std::size_t kMaxRedeemed = 65536;

    Tickets();

    // A new ticket issued at `nowMs`.
    Ticket issue(std::int64_t nowMs) const;
    // The seed of a token these tickets signed, or none.
    std::optional<std::uint32_t> seedOf(std::string_view token) const;
    // Redeems the token at `nowMs`: None when it was valid and unused, and it is used now.
    TicketProblem redeem(std::string_view token, std::int64_t nowMs);
    // How many redeemed tickets are kept.
    std::size_t redeemed() const;

private:
    struct Opened {
        std::string id;
        std::int64_t issuedMs = 0;
        std::uint32_t seed = 0;
    };
    std::optional<Opened> open(std::string_view token) const;
    TicketProblem checkOpened(const Opened& ticket, std::int64_t nowMs) const;
    void forgetExpired(std::int64_t nowMs);

    QByteArray key_;
    mutable std::mutex mutex_;
    // Redeemed tickets by issue time and id; tickets issued at or before `floorMs_` count as
    // expired.
    std::set<std::pair<std::int64_t, std::string>> redeemed_;
    std::int64_t floorMs_ = std::numeric_limits<std::int64_t>::min();
};
