// SPDX-License-Identifier: MIT
#pragma once
// A ticket the ranking site deals for one game: the seed its questions are to follow, the token
// the game's answers carry back, and how long the site keeps it usable. The site's answer is
// JSON: {"seed": <uint32>, "token": "<printable ASCII>", "expires_in": <seconds>}.

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct Ticket {
    std::uint32_t seed = 0;
    std::string token;
    std::chrono::seconds expiresIn{0};
};

// The longest answer read, and the longest time a ticket may claim (a day).
constexpr qsizetype kMaxTicketReplyBytes = 4096;
constexpr std::chrono::seconds kMaxTicketLife{86400};

// The ticket in the site's answer, or none when the answer is not exactly one: a seed that is
// no whole number from 0 to 2^32 - 1, a token empty, longer than an upload may carry or with a
// character outside "!" to "~", a time under a second or over a day.
std::optional<Ticket> readTicket(const QByteArray& json);
