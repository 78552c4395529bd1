// SPDX-License-Identifier: MIT
#pragma once
// A game's answers as the site receives them (base/GameUpload.h), checked without any state of
// the site's: read strictly, its record decoded with the site's key and held to a registration's
// rules, and its answers played again through the game's scoring until they give exactly that
// record. What a ticket adds (its signature, its time, its seed) is the tickets' to check.

#include "base/GameReplay.h"
#include "base/GameUpload.h"
#include "base/RecordKey.h"

#include <cstdint>
#include <optional>
#include <string_view>

// Why the site refuses an upload; None when it accepts it. Every reason has a word for the
// metrics and the answer, and a sentence for the player.
enum class UploadRefusal : std::uint8_t {
    None,
    // The bytes (UploadProblem).
    Size,
    Mark,
    Version,
    Mode,
    Record,
    Ticket,
    Count,
    Answer,
    Interval,
    Ticks,
    Truncated,
    Trailing,
    // The record, by a registration's rules (RegistrationProblem).
    RecordUnreadable,
    RecordCounts,
    RecordPace,
    RecordSpeed,
    RecordScore,
    RecordLowScore,
    // The answers played again against the record (ReplayProblem).
    Question,
    Length,
    Counts,
    Score,
    Speed,
    Seed,
    // The ticket.
    TicketSignature,
    TicketUsed,
    TicketEarly,
    TicketExpired,
    // The request.
    ContentType, // not application/octet-stream
    Occupied,    // other answers for the same record wait already
};
constexpr std::size_t kUploadRefusals = std::size_t(UploadRefusal::Occupied) + 1;

// The word of a reason ("mark", "record_speed", "ticket_used", ...).
const char* uploadRefusalName(UploadRefusal refusal);
// A sentence for the player, in Japanese.
const char* uploadRefusalText(UploadRefusal refusal);

struct CheckedUpload {
    UploadRefusal refusal = UploadRefusal::None;
    GameUpload upload;     // read when the bytes were an upload
    ReplayedGame replayed; // played when its record was one an honest game sends
};

// Reads and replays the bytes of an upload against its record under `key`.
CheckedUpload checkUpload(std::string_view bytes, const RecordKey& key);
