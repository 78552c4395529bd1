// SPDX-License-Identifier: MIT
#pragma once
// The site's side of a verified game: the tickets dealt before a game (POST /api/v1/tickets),
// the game's answers received after it (POST /api/v1/games), checked and kept waiting in memory
// for the registration that follows them (Site::registration takes them). Nothing here touches
// the database: an upload is read, replayed and kept, or refused, on the connection's thread.
//
// Times are milliseconds on the caller's clock (the site's: the steady clock, or a test's).

#include "base/RecordKey.h"
#include "server/site/Http.h"
#include "server/site/PendingGames.h"
#include "server/site/Tickets.h"
#include "server/site/UploadCheck.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class ServerMetrics;

class GameUploads {
public:
    GameUploads(RecordKey key, ServerMetrics* metrics);

    // A new ticket, as JSON: its seed, its token and the seconds it stays usable.
    HttpResponse ticket(std::int64_t nowMs) const;
    // An upload received: 200 when it waits for its registration, else 400 (415 for another
    // type of body, 413 for one too large) with the reason, and nothing kept.
    HttpResponse upload(const HttpRequest& request, std::int64_t nowMs);

    // The game that waits for a registration of this mode and record, taken from the waiting.
    std::optional<WaitingGame> take(int mode, const std::string& record, std::int64_t nowMs);
    // A game taken for a registration that was not stored: it waits on as before.
    void giveBack(int mode, const std::string& record, WaitingGame game);

    const PendingGames& pending() const { return pending_; }

private:
    HttpResponse refuse(UploadRefusal refusal) const;

    const RecordKey key_;
    ServerMetrics* const metrics_;
    Tickets tickets_;
    PendingGames pending_;
    // A ticket redeemed and its game kept, one upload at a time: the same upload sent twice at
    // once is kept once, and its ticket taken once.
    std::mutex keepMutex_;
};
