// SPDX-License-Identifier: MIT
#pragma once
// The statements of moderation: registrations locked, hidden, shown again or their links
// cleared, a name's best shown registration looked up, and the moderation log.
#include "server/store/NamedStatement.h"

namespace statements {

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

// What a name's row on a board should be: its best shown registration of the board's span
// that the boards count (verified at least :verified), the earliest of equal scores. Through
// the registrations' unique key (mode, name, ...).
inline constexpr NamedStatement kBestShown{
    "best shown", "SELECT id, score FROM registration WHERE mode = :mode AND name = :name "
                  "AND hidden_at IS NULL AND registered_at >= :first AND registered_at < :end "
                  "AND verified >= :verified ORDER BY score DESC, id LIMIT 1"};

inline constexpr NamedStatement kLogAction{
    "log action",
    "INSERT INTO moderation_log (acted_at, os_user, action, targets, reason, affected) "
    "VALUES (:now, :user, :action, :targets, :reason, :affected)"};

// The latest actions, newest first.
inline constexpr NamedStatement kSelectLog{
    "select log", "SELECT id, acted_at, os_user, action, targets, reason, affected "
                  "FROM moderation_log ORDER BY id DESC LIMIT :limit"};

// How many actions of each kind the log holds.
inline constexpr NamedStatement kCountActions{
    "count actions", "SELECT action, COUNT(*) FROM moderation_log GROUP BY action"};

} // namespace statements
