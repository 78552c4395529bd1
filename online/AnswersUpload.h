// SPDX-License-Identifier: MIT
#pragma once
// A game's answers sent to the ranking site just before its registration, so that the site can
// play them again and tell a played game from a typed record. What goes is the upload of
// base/GameUpload.h: the mode, the scrambled record the registration is about to carry, the
// ticket's token when the game was dealt one, and each answer's word, colour, key and timing;
// nothing of the player's name or URL. The registration itself goes through the browser as
// before, whatever came of this.

#include "base/AnswerRecord.h"

#include <QUrl>
#include <chrono>
#include <string>

// What a registration dialog is given to send before the browser: empty `address`, nothing.
struct PendingUpload {
    QUrl address; // the site's address for a game's answers (SiteRequests::games)
    std::chrono::milliseconds timeLimit{2000};
    GameResult game;
    std::string ticket; // the token of the ticket the game was started with; empty: none
};

enum class UploadOutcome : std::uint8_t {
    Accepted, // the site keeps the answers for the registration that follows
    Refused,  // the site answered, but not with acceptance (the log says why)
    Failed,   // no answer: no site there, a broken connection, or the time limit passed
    NotSent,  // nothing to send, or nothing the site could take
};

// Sends the upload with the record and waits until the site answers, the request fails or the
// time limit passes, in a local event loop: the windows go on painting and taking input
// meanwhile. Whatever is not Accepted says why in the log (zanmira.site).
UploadOutcome sendAnswers(const PendingUpload& upload, const std::string& record);
