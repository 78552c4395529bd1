// SPDX-License-Identifier: MIT
#pragma once
// The store's statements, each a name and one SQL text that every engine takes, with named
// placeholders (":mode", ":score"; a name may stand in several places and is bound once).
// "{{...}}" is filled in by the engine's dialect (SqlDialect::Fill). A connection prepares each
// statement the first time it runs it (StoreConnection::Run).
//
// Board rows are read in the list's order from a position, as two ranges of the board's index:
// the rest of the position's score after its registration, then the lower scores (or, going
// up, the rest of the score before it, then the higher ones). Each range stops at the number of
// rows wanted, so a page deep down costs what a page at the top does.

struct NamedStatement {
    const char* name; // for error messages
    const char* sql;
};

namespace statements {

#define ZANMIRA_BOARD_ROW_COLUMNS                                                                  \
    "b.registration_id, b.name, r.url, b.score, r.speed, r.success, r.failer, r.registered_at "
#define ZANMIRA_ON_BOARD "mode = :mode AND board_period = :period AND board_start = :start "

// Registrations ----------------------------------------------------------------------------------

// Nothing when the same registration is stored already.
inline constexpr NamedStatement kInsertRegistration{
    "insert registration",
    "INSERT INTO registration (mode, name, url, record, score, success, failer, speed, "
    "played_at, registered_at, client_address) VALUES (:mode, :name, :url, :record, :score, "
    ":success, :failer, :speed, :played_at, :now, :address) "
    "ON CONFLICT (mode, name, record) DO NOTHING RETURNING id"};

inline constexpr NamedStatement kFindRegistration{
    "find registration", "SELECT id, score, registered_at FROM registration "
                         "WHERE mode = :mode AND name = :name AND record = :record"};

// Rate limits (token buckets)
// ----------------------------------------------------------------------

// A bucket, kept from other writers until the commit.
inline constexpr NamedStatement kFindLimit{
    "find limit", "SELECT full_at FROM rate_limit WHERE subject = :subject AND span_seconds = :span"
                  "{{for_update}}"};

// A bucket's first row; nothing where another writer has just put it there.
inline constexpr NamedStatement kInsertLimit{
    "insert limit", "INSERT INTO rate_limit (subject, span_seconds, full_at) "
                    "VALUES (:subject, :span, :full_at) "
                    "ON CONFLICT (subject, span_seconds) DO NOTHING RETURNING full_at"};

inline constexpr NamedStatement kMoveLimit{
    "move limit",
    "UPDATE rate_limit SET full_at = :full_at WHERE subject = :subject AND span_seconds = :span"};

// Buckets full again for a while, which no one is likely to hold.
inline constexpr NamedStatement kExpireLimits{"expire limits",
                                              "DELETE FROM rate_limit WHERE full_at < :before"};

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

// Other names with a higher best score: the names of every higher score, less the name's own.
inline constexpr NamedStatement kCountAbove{
    "count above", "SELECT (SELECT COALESCE(SUM(names), 0) FROM board_score WHERE " ZANMIRA_ON_BOARD
                   "AND score > :score) - (SELECT COUNT(*) FROM best WHERE " ZANMIRA_ON_BOARD
                   "AND name = :name AND score > :score)"};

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

// Moderation -------------------------------------------------------------------------------------

// A registration about to be hidden or shown, kept from other writers until the commit.
inline constexpr NamedStatement kLockRegistration{
    "lock registration", "SELECT mode, name, registered_at, hidden_at, url FROM registration "
                         "WHERE id = :id{{for_update}}"};

// The player's link taken off; the score stays.
inline constexpr NamedStatement kClearUrl{"clear url",
                                          "UPDATE registration SET url = '' WHERE id = :id"};

inline constexpr NamedStatement kHideRegistration{
    "hide registration", "UPDATE registration SET hidden_at = :now, hidden_reason = :reason "
                         "WHERE id = :id AND hidden_at IS NULL"};

inline constexpr NamedStatement kShowRegistration{
    "show registration", "UPDATE registration SET hidden_at = NULL, hidden_reason = NULL "
                         "WHERE id = :id AND hidden_at IS NOT NULL"};

// A name's row on a board, kept from other writers until the commit.
inline constexpr NamedStatement kFindOwnBestRow{
    "find own best row", "SELECT score, registration_id FROM best WHERE " ZANMIRA_ON_BOARD
                         "AND name = :name{{for_update}}"};

// What a name's row on a board should be: its best shown registration of the board's span,
// the earliest of equal scores. Through the registrations' unique key (mode, name, ...).
inline constexpr NamedStatement kBestShown{
    "best shown", "SELECT id, score FROM registration WHERE mode = :mode AND name = :name "
                  "AND hidden_at IS NULL AND registered_at >= :first AND registered_at < :end "
                  "ORDER BY score DESC, id LIMIT 1"};

inline constexpr NamedStatement kDropBest{"drop best", "DELETE FROM best WHERE " ZANMIRA_ON_BOARD
                                                       "AND name = :name"};

inline constexpr NamedStatement kLogAction{
    "log action",
    "INSERT INTO moderation_log (acted_at, os_user, action, targets, reason, affected) "
    "VALUES (:now, :user, :action, :targets, :reason, :affected)"};

// The latest actions, newest first.
inline constexpr NamedStatement kSelectLog{
    "select log", "SELECT id, acted_at, os_user, action, targets, reason, affected "
                  "FROM moderation_log ORDER BY id DESC LIMIT :limit"};

// Registrations as a host filters them, newest first: hidden (:state 1), shown (2) or both (0),
// of one mode (:mode, 0 for both), stored from :from up to, not including, :to. Of one name
// through the registrations' unique key, of a network through the kept addresses, hidden ones
// through their index, else read back from the newest.
#define ZANMIRA_LISTED                                                                             \
    "SELECT id, registered_at, mode, name, score, success, failer, url, hidden_at, "               \
    "hidden_reason, client_address FROM registration WHERE "
#define ZANMIRA_FILTERED                                                                           \
    "(:state = 0 OR (:state = 1 AND hidden_at IS NOT NULL) OR (:state = 2 AND hidden_at IS "       \
    "NULL)) "                                                                                      \
    "AND (:mode = 0 OR mode = :mode) AND registered_at >= :from AND registered_at < :to "
#define ZANMIRA_OF_NAME "mode IN (3, 4) AND name = :name AND "
#define ZANMIRA_OF_NETWORK "client_address >= :low AND client_address <= :high AND "
inline constexpr NamedStatement kSelectRegistrations{
    "select registrations", ZANMIRA_LISTED ZANMIRA_FILTERED "ORDER BY id DESC LIMIT :limit"};
inline constexpr NamedStatement kSelectHiddenRegistrations{
    "select hidden registrations",
    ZANMIRA_LISTED "hidden_at IS NOT NULL AND " ZANMIRA_FILTERED "ORDER BY id DESC LIMIT :limit"};
inline constexpr NamedStatement kSelectNameRegistrations{
    "select registrations of a name",
    ZANMIRA_LISTED ZANMIRA_OF_NAME ZANMIRA_FILTERED "ORDER BY id DESC LIMIT :limit"};
inline constexpr NamedStatement kSelectNetworkRegistrations{
    "select registrations of a network",
    ZANMIRA_LISTED ZANMIRA_OF_NETWORK ZANMIRA_FILTERED "ORDER BY id DESC LIMIT :limit"};
inline constexpr NamedStatement kCountNameRegistrations{
    "count registrations of a name",
    "SELECT COUNT(*) FROM registration WHERE " ZANMIRA_OF_NAME ZANMIRA_FILTERED};
inline constexpr NamedStatement kCountNetworkRegistrations{
    "count registrations of a network",
    "SELECT COUNT(*) FROM registration WHERE " ZANMIRA_OF_NETWORK ZANMIRA_FILTERED};
#undef ZANMIRA_OF_NETWORK
#undef ZANMIRA_OF_NAME
#undef ZANMIRA_FILTERED
#undef ZANMIRA_LISTED

// How many actions of each kind the log holds.
inline constexpr NamedStatement kCountActions{
    "count actions", "SELECT action, COUNT(*) FROM moderation_log GROUP BY action"};

// Addresses kept past their time, the oldest :rows of them, erased.
inline constexpr NamedStatement kEraseAddresses{
    "erase addresses",
    "UPDATE registration SET client_address = NULL WHERE id IN (SELECT id FROM registration "
    "WHERE client_address IS NOT NULL AND registered_at < :before "
    "ORDER BY registered_at LIMIT :rows)"};

// Bans ---------------------------------------------------------------------------------------

// A ban that refuses the name or the address (NULL: none known); a network's range holds the
// keys of its addresses.
inline constexpr NamedStatement kFindBan{
    "find ban", "SELECT id FROM ban WHERE (kind = 'name' AND target = :name) OR "
                "(kind = 'address' AND low <= :address AND high >= :address) LIMIT 1"};

// Nothing when the same name or network is banned already.
inline constexpr NamedStatement kInsertBan{
    "insert ban", "INSERT INTO ban (kind, target, low, high, banned_at, os_user, reason) "
                  "VALUES (:kind, :target, :low, :high, :now, :user, :reason) "
                  "ON CONFLICT (kind, target) DO NOTHING RETURNING id"};

inline constexpr NamedStatement kLockBan{
    "lock ban", "SELECT kind, target FROM ban WHERE id = :id{{for_update}}"};

inline constexpr NamedStatement kDeleteBan{"delete ban", "DELETE FROM ban WHERE id = :id"};

inline constexpr NamedStatement kSelectBans{
    "select bans", "SELECT id, kind, target, banned_at, os_user, reason FROM ban ORDER BY id"};

#undef ZANMIRA_ON_BOARD
#undef ZANMIRA_BOARD_ROW_COLUMNS

// Standings and a name's own registrations ----------------------------------------------------

#define ZANMIRA_STANDING_BOARD "mode = :mode AND board_period = :period AND board_start = :start "

// The names with a best score above :score, at or above it, and on the board, from the counts
// per score; and the name's own best there (NULL when it has none).
inline constexpr NamedStatement kStandingCounts{
    "standing counts",
    "SELECT COALESCE(SUM(CASE WHEN score > :score THEN names ELSE 0 END), 0), "
    "COALESCE(SUM(CASE WHEN score >= :score THEN names ELSE 0 END), 0), COALESCE(SUM(names), 0), "
    "(SELECT score FROM best WHERE " ZANMIRA_STANDING_BOARD "AND name = :name) "
    "FROM board_score WHERE " ZANMIRA_STANDING_BOARD};

// Every score held on a board with its names, highest first: as many rows as there are
// different scores, which the registrations' bounds on a score keep to a few thousand.
inline constexpr NamedStatement kBoardScores{"board scores",
                                             "SELECT score, names FROM board_score "
                                             "WHERE " ZANMIRA_STANDING_BOARD "AND names > 0 "
                                             "ORDER BY score DESC"};

// A name's shown registrations of a mode, newest first, from before :before: through the index
// of shown registrations by name (0005_players.sql).
inline constexpr NamedStatement kNameHistory{
    "name history",
    "SELECT id, name, url, score, speed, success, failer, registered_at FROM registration "
    "WHERE mode = :mode AND name = :name AND hidden_at IS NULL AND id < :before "
    "ORDER BY id DESC LIMIT :rows"};

#undef ZANMIRA_STANDING_BOARD

} // namespace statements
