// SPDX-License-Identifier: MIT
#pragma once
// A session's registrations stored: each with its limits, its ban check and the boards it
// raises, in one transaction (or, on an engine with one writer at a time, in the group writer's).

#include "server/store/StoreJob.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Whether a registration's game was played as its record says: not known, its answers replayed
// to the record, or those answers also to the questions of a seed the site dealt.
enum class Verification : std::uint8_t { None = 0, Answers = 1, Dealt = 2 };

struct NewRegistration {
    int mode = 4;
    std::string name, url, record, speed;
    std::string playedAt; // "hh:mm:ss", the player's clock
    std::int32_t score = 0, success = 0, failer = 0;
    Verification verification = Verification::None;
    std::optional<double> interferenceMs; // set only for a verified game with enough answers
    QByteArray answers;                   // the upload's bytes qCompress'ed; empty when none
};

// A registration stored, or answered as one there already (the same registration reloaded, or
// another send of the same game), or refused: by a limit, because its name or its client's
// network is banned, or because another name or mode holds its record.
enum class StoreOutcome : std::uint8_t {
    Stored,
    Duplicate,
    MinuteQuota,
    DayQuota,
    NameQuota,
    Banned,
    SameRecord
};

struct RegisterOutcome {
    StoreOutcome outcome = StoreOutcome::Stored;
    // Its ranks among the other names' best scores as it was written: today, this week, all
    // time (the boards of the moment it was first stored).
    std::array<std::int64_t, 3> ranks{};
    std::int64_t id = 0;           // the registration's row (stored now or before)
    std::int32_t score = 0;        // its score (a game's earlier send: that one's)
    std::int64_t registeredAt = 0; // when it was first stored
    std::int64_t retryAfter = 0;   // seconds until the bucket that refused has room again
    // Whether its game was verified, and its interference, as stored.
    Verification verification = Verification::None;
    std::optional<double> interferenceMs;
};

struct WriteJob;

class StoreRegistrations : public StoreJob {
public:
    using StoreJob::StoreJob;

    // Stores a registration at the moment `now` (seconds since 1970 UTC) for the client
    // address, unless it repeats one there already or is refused. The same mode, name and
    // record, or the same name and mode with a time of day less than a game's length (60 s,
    // across midnight too) from one stored within the last day, is answered as that one; a
    // record that another name or mode holds is refused, and so is one that a ban or a limit
    // (the address's limit key, the name) refuses. It is on disk when this returns. On an engine
    // with one writer at a time, the store's writer thread writes it: the registrations of all
    // threads that arrive during a commit go into the next one together, each under a savepoint of
    // its own.
    RegisterOutcome add(const NewRegistration& registration, const std::string& client,
                        std::int64_t now);
    // Stores many registrations in one transaction, without quotas (for filling a database).
    void import(const std::vector<NewRegistration>& registrations,
                const std::vector<std::int64_t>& times);

private:
    friend class GroupWriter;
    // Registrations in one transaction, each under a savepoint of its own; what came of each,
    // or the error, is in its job.
    void writeGroup(const std::vector<WriteJob*>& jobs);
    RegisterOutcome registerInTransaction(const WriteJob& job);
    std::optional<StoreOutcome> takeQuota(const WriteJob& job, std::int64_t& retryAfter);
    RegisterOutcome answeredAs(RegisterOutcome earlier, const NewRegistration& r);
    std::int64_t take(const std::string& subject, std::int64_t span, int allowance,
                      std::int64_t now);
    void raiseBoards(const NewRegistration& r, std::int64_t id, std::int64_t now);
    std::array<std::int64_t, 3> ranks(int mode, std::int32_t score, const std::string& name,
                                      std::int64_t at);
};
