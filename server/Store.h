// SPDX-License-Identifier: MIT
#pragma once
// The ranking's storage through Qt SQL: the schema and its migrations, the registrations, each
// name's best score per board and the registrations counted per client address. Ranks, the
// one-row-per-registration rule and the limits per address are the database's work (window
// functions, unique keys, upserts), so that several processes on one database agree.
//
// A Store is shared by all threads; each thread talks to the database through a StoreSession
// of its own (a Qt SQL connection may only be used by the thread that opened it). Failures of
// the database throw StoreError.

#include "server/DatabaseLocation.h"
#include "server/Periods.h"
#include "server/SqlDialect.h"

#include <QString>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class StoreSession;

class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string& what, bool retryable = false)
        : std::runtime_error(what), retryable_(retryable) {}
    // Two writers met and one was turned back: the whole transaction may be tried again.
    bool Retryable() const { return retryable_; }

private:
    bool retryable_ = false;
};

// Registrations stored per client address at most, per minute and per site day.
struct TQuota {
    int perMinute = 10;
    int perDay = 1000;
};

struct TNewRegistration {
    int mode = 4;
    std::string name, url, record, speed;
    std::string playedAt; // "hh:mm:ss", the player's clock
    std::int32_t score = 0, success = 0, failer = 0;
};

enum class StoreOutcome : std::uint8_t { Stored, Duplicate, MinuteQuota, DayQuota };

struct TRegisterOutcome {
    StoreOutcome outcome = StoreOutcome::Stored;
    // Its ranks among the other names' best scores as it was written: today, this week, all
    // time (the boards of the moment it was first stored).
    std::array<std::int64_t, 3> ranks{};
    std::int64_t id = 0;           // the registration's row (stored now or before)
    std::int32_t score = 0;        // its score
    std::int64_t registeredAt = 0; // when it was first stored
    std::int64_t retryAfter = 0;   // seconds until the quota frees up again
};

struct TBoardRow {
    std::int64_t rank = 0; // names with a higher best score, plus one
    std::int64_t id = 0;
    std::string name, url, speed;
    std::int32_t score = 0, success = 0, failer = 0;
    std::int64_t registeredAt = 0;
};

// A registration waiting to be written in a group, with what came of it.
struct TWriteJob {
    const TNewRegistration* registration = nullptr;
    const std::string* client = nullptr;
    std::int64_t now = 0;
    TRegisterOutcome outcome;
    std::exception_ptr error;
    bool done = false;
};

// The most registrations one commit takes.
constexpr std::size_t kMostInGroup = 256;

class Store {
public:
    // Opens the database the --db setting names, creating it or bringing its schema up to
    // date.
    Store(const TDatabaseLocation& location, TQuota quota = {});
    // The same for a --db setting as text (a file, or PostgreSQL's URL or keywords).
    Store(const QString& location, TQuota quota = {});
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // A connection for the calling thread, to be used and destroyed there.
    std::unique_ptr<StoreSession> OpenSession();

    // Counts up whenever a registration is stored through this store: what was read before is
    // out of date once it has moved.
    std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }

    const SqlDialect& Dialect() const { return dialect_; }
    const TQuota& Quota() const { return quota_; }
    // The schema version the database is at.
    int SchemaVersion() const { return schemaVersion_; }

private:
    friend class StoreSession;
    void Migrate(StoreSession& session);

    TDatabaseLocation location_;
    SqlDialect dialect_;
    TQuota quota_;
    int schemaVersion_ = 0;
    std::mutex writeMutex_;
    // Registrations waiting for a commit, and whether a thread is committing a group.
    // The writer (where the engine has one writer at a time): a thread with a session of its
    // own that writes the registrations queued meanwhile in one commit, over and over.
    void Submit(TWriteJob& job);
    void WriteQueued();
    std::mutex queueMutex_;
    std::condition_variable queued_, written_;
    std::vector<TWriteJob*> queue_;
    bool stopWriter_ = false;
    std::thread writer_;
    std::atomic<std::uint64_t> generation_{0};
};

class StoreSession {
public:
    ~StoreSession();
    StoreSession(const StoreSession&) = delete;
    StoreSession& operator=(const StoreSession&) = delete;

    // Stores a registration at the moment `now` (seconds since 1970 UTC) for the client
    // address, unless the same registration is there already or the address has used up its
    // quota. It is on disk when this returns. On an engine with one writer at a time, the
    // store's writer thread writes it: the registrations of all threads that arrive during a
    // commit go into the next one together, each under a savepoint of its own.
    TRegisterOutcome Register(const TNewRegistration& registration, const std::string& client,
                              std::int64_t now);
    // Stores many registrations in one transaction, without quotas (for filling a database).
    void Import(const std::vector<TNewRegistration>& registrations,
                const std::vector<std::int64_t>& times);

    // The board's rows in the list's order from `offset` (0 is the top), at most `limit`.
    std::vector<TBoardRow> Board(int mode, TBoardKey board, std::int64_t offset, int limit);
    // A name's row on a board and its place in the list's order (0 is the top).
    std::optional<std::pair<TBoardRow, std::int64_t>> Find(int mode, TBoardKey board,
                                                           const std::string& name);
    // The number of names on a board.
    std::int64_t BoardSize(int mode, TBoardKey board);
    // Throws when the database does not answer.
    void Ping();
    // What the dialect's version query answers now (empty where there is none): equal answers
    // mean that nothing was committed in between.
    QString DataVersion();
    // True once a statement failed: the connection may be lost.
    bool Suspect() const;
    // Whether the connection still answers.
    bool Alive();

    struct Impl; // the connection and its prepared statements (Store.cpp)

private:
    friend class Store;
    StoreSession(Store& store, const QString& connectionName);
    TRegisterOutcome RegisterInTransaction(const TWriteJob& job);
    void RaiseBoards(const TNewRegistration& r, std::int64_t id, std::int64_t now);
    std::array<std::int64_t, 3> Ranks(int mode, std::int32_t score, const std::string& name,
                                      std::int64_t at);
    void RunGroup(const std::vector<TWriteJob*>& jobs);

    Store& store_;
    std::unique_ptr<Impl> d_;
};
