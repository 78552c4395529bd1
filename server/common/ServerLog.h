// SPDX-License-Identifier: MIT
#pragma once
// The server's log: one line per answer (HttpServer's access lines) and one per failure, with
// its cause, all through one sink (standard error unless a test or the program gives another).
// No request's query (the player's name and URL) and no secret is ever written: a failure's
// cause is what the server or the database said, its first line only, cut short.

#include <functional>
#include <string>
#include <string_view>

// Receives each log line, without its line end; called from any thread.
using LogSink = std::function<void(std::string_view line)>;

// The default sink: standard error, one whole line at a time.
void writeToStandardError(std::string_view line);

// The line for a failure: "zanmira-ranking: " + where + ": " + cause, bytes outside printable
// ASCII written as \xNN, the cause's first line only and at most kMostCause bytes of it.
std::string failureLine(std::string_view where, std::string_view cause);
// Where a request failed: its method and path, without the query.
std::string requestPlace(std::string_view method, std::string_view target);

inline constexpr std::size_t kMostCause = 300;

// Appends at most `most` bytes of `text`, printable ASCII as it is and every other byte (and,
// with `blankToo`, the blank that separates a line's fields) as \xNN, then "..." when it was
// cut: a log line stays one line of text.
void appendEscaped(std::string& line, std::string_view text, std::size_t most,
                   bool blankToo = false);
