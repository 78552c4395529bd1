// SPDX-License-Identifier: MIT
#pragma once
// The statements of the boards' rows (best) and their counts per score (board_score): written
// by the registrations and by moderation, read by the boards, the standings and the players'
// pages.
//
// Board rows are read in the list's order from a position, as two ranges of the board's index:
// the rest of the position's score after its registration, then the lower scores (or, going
// up, the rest of the score before it, then the higher ones). Each range stops at the number of
// rows wanted, so a page deep down costs what a page at the top does.
#include "server/store/NamedStatement.h"

namespace statements {

#define ZANMIRA_BOARD_ROW_COLUMNS                                                                  \
    "b.registration_id, b.name, r.url, b.score, r.speed, r.success, r.failer, r.registered_at, "   \
    "r.verified, r.interference_ms "
#define ZANMIRA_ON_BOARD "mode = :mode AND board_period = :period AND board_start = :start "

// Best scores and their counts
// ---------------------------------------------------------------------

// A name's best score on a board, kept from other writers until the commit.
inline constexpr NamedStatement kFindOwnBest{"find own best",
                                             "SELECT score FROM best WHERE " ZANMIRA_ON_BOARD
                                             "AND name = :name{{for_update}}"};

// A name's first row on a board; nothing where another writer has just put one there.
inline constexpr NamedStatement kInsertBest{
    "insert best",
    "INSERT INTO best (mode, board_period, board_start, name, score, registration_id) "
    "VALUES (:mode, :period, :start, :name, :score, :id) "
    "ON CONFLICT (mode, board_period, board_start, name) DO NOTHING RETURNING score"};

// A better score for a name on a board (its row locked by kFindOwnBest).
inline constexpr NamedStatement kRaiseBest{"raise best",
                                           "UPDATE best SET score = :score, registration_id = :id "
                                           "WHERE " ZANMIRA_ON_BOARD "AND name = :name"};

// One name more with this best score on the board.
inline constexpr NamedStatement kCountScore{
    "count score", "INSERT INTO board_score (mode, board_period, board_start, score, names) "
                   "VALUES (:mode, :period, :start, :score, 1) "
                   "ON CONFLICT (mode, board_period, board_start, score) "
                   "DO UPDATE SET names = board_score.names + 1"};

// One name less.
inline constexpr NamedStatement kUncountScore{
    "uncount score",
    "UPDATE board_score SET names = names - 1 WHERE " ZANMIRA_ON_BOARD "AND score = :score"};

// A score no name holds any more.
inline constexpr NamedStatement kDropScore{"drop score",
                                           "DELETE FROM board_score WHERE " ZANMIRA_ON_BOARD
                                           "AND score = :score AND names = 0"};

// Ranks and pages
// ----------------------------------------------------------------------------------

inline constexpr NamedStatement kFindBest{
    "find best", "SELECT " ZANMIRA_BOARD_ROW_COLUMNS
                 "FROM best b JOIN registration r ON r.id = b.registration_id "
                 "WHERE b.mode = :mode AND b.board_period = :period AND b.board_start = :start "
                 "AND b.name = :name"};

// The rows after (:score, :id): each range read up to :reach rows, then :rows of them after
// the first :skip.
inline constexpr NamedStatement kSelectAfter{
    "select after",
    "SELECT " ZANMIRA_BOARD_ROW_COLUMNS "FROM (SELECT * FROM ("
    "  SELECT * FROM (SELECT score, registration_id, name FROM best WHERE " ZANMIRA_ON_BOARD
    "    AND score = :score AND registration_id > :id ORDER BY registration_id LIMIT :reach) "
    "    AS tie"
    "  UNION ALL"
    "  SELECT * FROM (SELECT score, registration_id, name FROM best WHERE " ZANMIRA_ON_BOARD
    "    AND score < :score ORDER BY score DESC, registration_id LIMIT :reach) AS lower_scores"
    ") AS ahead ORDER BY score DESC, registration_id LIMIT :rows OFFSET :skip) AS b "
    "JOIN registration r ON r.id = b.registration_id ORDER BY b.score DESC, b.registration_id"};

// The :rows rows before (:score, :id), nearest first.
inline constexpr NamedStatement kSelectBefore{
    "select before",
    "SELECT " ZANMIRA_BOARD_ROW_COLUMNS "FROM (SELECT * FROM ("
    "  SELECT * FROM (SELECT score, registration_id, name FROM best WHERE " ZANMIRA_ON_BOARD
    "    AND score = :score AND registration_id < :id ORDER BY registration_id DESC "
    "    LIMIT :rows) AS tie"
    "  UNION ALL"
    "  SELECT * FROM (SELECT score, registration_id, name FROM best WHERE " ZANMIRA_ON_BOARD
    "    AND score > :score ORDER BY score, registration_id DESC LIMIT :rows) AS higher_scores"
    ") AS behind ORDER BY score, registration_id DESC LIMIT :rows) AS b "
    "JOIN registration r ON r.id = b.registration_id ORDER BY b.score, b.registration_id DESC"};

// The names with a higher best score than :score.
inline constexpr NamedStatement kSumAbove{
    "sum above",
    "SELECT COALESCE(SUM(names), 0) FROM board_score WHERE " ZANMIRA_ON_BOARD "AND score > :score"};

// The names of each score from :lowest to :highest.
inline constexpr NamedStatement kScoreCounts{
    "score counts", "SELECT score, names FROM board_score WHERE " ZANMIRA_ON_BOARD
                    "AND score >= :lowest AND score <= :highest"};

inline constexpr NamedStatement kCountBoard{"count board",
                                            "SELECT COUNT(*) FROM best WHERE " ZANMIRA_ON_BOARD};

// Rebuilt by moderation -------------------------------------------------------------------------

// A name's row on a board, kept from other writers until the commit (the registrations read it
// on the all-time boards, whose rows of verified games are counted by interference).
inline constexpr NamedStatement kFindOwnBestRow{
    "find own best row", "SELECT score, registration_id FROM best WHERE " ZANMIRA_ON_BOARD
                         "AND name = :name{{for_update}}"};

inline constexpr NamedStatement kDropBest{"drop best", "DELETE FROM best WHERE " ZANMIRA_ON_BOARD
                                                       "AND name = :name"};

// Standings --------------------------------------------------------------------------------------

// The names with a best score above :score, at or above it, and on the board, from the counts
// per score; and the name's own best there (NULL when it has none).
inline constexpr NamedStatement kStandingCounts{
    "standing counts",
    "SELECT COALESCE(SUM(CASE WHEN score > :score THEN names ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN score >= :score THEN names ELSE 0 END), 0), COALESCE(SUM(names), 0), "
    "(SELECT score FROM best WHERE " ZANMIRA_ON_BOARD "AND name = :name) "
    "FROM board_score WHERE " ZANMIRA_ON_BOARD};

// Every score held on a board with its names, highest first: as many rows as there are
// different scores, which the registrations' bounds on a score keep to a few thousand.
inline constexpr NamedStatement kBoardScores{"board scores",
                                             "SELECT score, names FROM board_score "
                                             "WHERE " ZANMIRA_ON_BOARD "AND names > 0 "
                                             "ORDER BY score DESC"};

// Verified games on the all-time boards by interference -----------------------------------------

// A registration's interference, when it is a verified game's and known.
inline constexpr NamedStatement kVerifiedInterference{
    "verified interference", "SELECT interference_ms FROM registration WHERE id = :id "
                             "AND verified > 0 AND interference_ms IS NOT NULL"};

inline constexpr NamedStatement kCountInterference{
    "count interference", "INSERT INTO board_interference (mode, interference_ms, games) "
                          "VALUES (:mode, :ms, 1) ON CONFLICT (mode, interference_ms) "
                          "DO UPDATE SET games = board_interference.games + 1"};

inline constexpr NamedStatement kUncountInterference{
    "uncount interference", "UPDATE board_interference SET games = games - 1 "
                            "WHERE mode = :mode AND interference_ms = :ms"};

inline constexpr NamedStatement kDropInterference{
    "drop interference", "DELETE FROM board_interference "
                         "WHERE mode = :mode AND interference_ms = :ms AND games = 0"};

// The verified games with an interference at most :ms, all of them, and the interference of the
// name's own row on the all-time board when that is a verified game's (else NULL): a sum over
// as many rows as there are different whole milliseconds, which their bounds keep to 20 001.
inline constexpr NamedStatement kInterferenceCounts{
    "interference counts",
    "SELECT COALESCE(SUM(CASE WHEN interference_ms <= :ms THEN games ELSE 0 END), 0), "
    "COALESCE(SUM(games), 0), (SELECT r.interference_ms FROM best b JOIN registration r ON "
    "r.id = b.registration_id WHERE b.mode = :mode AND b.board_period = 0 AND b.board_start = 0 "
    "AND b.name = :name AND r.verified > 0) FROM board_interference WHERE mode = :mode"};

#undef ZANMIRA_ON_BOARD
#undef ZANMIRA_BOARD_ROW_COLUMNS

} // namespace statements
