// SPDX-License-Identifier: MIT
#pragma once
// The ranking's storage through Qt SQL: the schema and its migrations, the registrations, each
// name's best score per board, the names per score and the limits per client address and per
// name. The one-row-per-registration rule, the counts and the limits are the database's work
// (unique keys, upserts, locked rows), so that several processes on one database agree.
//
// Every statement is bounded: the pages of a board are read through its index from a row's
// position (never counted over the rows above), ranks are sums over the per-score counts, and
// each statement has a time limit.
//
// A Store is shared by all threads; each thread talks to the database through a StoreSession
// of its own (a Qt SQL connection may only be used by the thread that opened it). Failures of
// the database throw StoreError.
//
// This header is the whole interface. Behind it: StoreMigrations (the schema), GroupWriter (the
// one writer of an engine with one writer at a time), StoreConnection (a connection, its time
// limit and transactions), StoreStatements.h (the SQL, by name) and StoreQueries.cpp (what a
// session does).

#include "server/store/DatabaseLocation.h"
#include "server/store/Periods.h"
#include "server/store/SqlDialect.h"
#include "server/store/Standings.h"

#include <QString>
#include <QVariant>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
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

// The store's limits. Registrations are limited by token buckets: a client address (IPv4 by
// address, IPv6 by /64) may store `perMinute` at once and then one each 60 / perMinute seconds,
// and likewise `perDay` in a day; a name, `perName` in a day. Refused ones take nothing from
// the buckets.
struct StoreLimits {
    int perMinute = 10;
    int perDay = 1000;
    int perName = 100;
    // The longest any statement may run, in milliseconds; one that runs longer is cut off and
    // throws StoreError.
    int statementMs = 2000;
};

struct NewRegistration {
    int mode = 4;
    std::string name, url, record, speed;
    std::string playedAt; // "hh:mm:ss", the player's clock
    std::int32_t score = 0, success = 0, failer = 0;
};

// A registration stored, or one like it there already, or refused: by a limit, or because its
// name or its client's network is banned.
enum class StoreOutcome : std::uint8_t {
    Stored,
    Duplicate,
    MinuteQuota,
    DayQuota,
    NameQuota,
    Banned
};

struct RegisterOutcome {
    StoreOutcome outcome = StoreOutcome::Stored;
    // Its ranks among the other names' best scores as it was written: today, this week, all
    // time (the boards of the moment it was first stored).
    std::array<std::int64_t, 3> ranks{};
    std::int64_t id = 0;           // the registration's row (stored now or before)
    std::int32_t score = 0;        // its score
    std::int64_t registeredAt = 0; // when it was first stored
    std::int64_t retryAfter = 0;   // seconds until the bucket that refused has room again
};

// A row's place in the list's order: higher scores first, then earlier registrations.
struct BoardPosition {
    std::int32_t score = 0;
    std::int64_t id = 0;
};

struct BoardRow {
    std::int64_t rank = 0; // names with a higher best score, plus one
    std::int64_t id = 0;
    std::string name, url, speed;
    std::int32_t score = 0, success = 0, failer = 0;
    std::int64_t registeredAt = 0;
};

// A moderation action's outcome: the rows it changed, or, when it named registrations that are
// not there, those (and it changed nothing).
struct ModerationOutcome {
    std::int64_t affected = 0;
    std::vector<std::int64_t> unknown;
};

// Who acts, when (seconds since 1970 UTC) and why, for the moderation log.
struct ModerationActor {
    std::string user, reason;
    std::int64_t now = 0;
};

// Which registrations a listing shows (newest first) or a purge hides.
struct RegistrationFilter {
    std::string name; // empty: every name
    // Registrations sent from a network: the range of address keys (AddressRange) it covers;
    // only those whose addresses are still kept can match.
    std::optional<std::pair<std::string, std::string>> network;
    int mode = 0; // 3 or 4; 0 for both
    // Stored from `from` up to, not including, `to` (seconds since 1970 UTC).
    std::int64_t from = 0, to = std::numeric_limits<std::int64_t>::max();
    enum State : std::uint8_t { Any = 0, Hidden = 1, Shown = 2 } state = Any;
    int limit = 100;
};

struct ListedRegistration {
    std::int64_t id = 0, registeredAt = 0;
    int mode = 4;
    std::string name, url;
    std::int32_t score = 0, success = 0, failer = 0;
    std::optional<std::int64_t> hiddenAt;
    std::string hiddenReason;
    std::string address; // the client's, while it is kept; else empty
};

// A banned name, or network ("192.0.2.0/24").
struct BanEntry {
    std::int64_t id = 0, at = 0;
    std::string kind; // "name" or "address"
    std::string target, user, reason;
};

struct ModerationEntry {
    std::int64_t id = 0, at = 0, affected = 0;
    std::string user, action, targets, reason;
};

class GroupWriter;
class StoreConnection;
class WriteTransaction;
struct WriteJob;

class Store {
public:
    // Opens the database the --db setting names, creating it or bringing its schema up to
    // date.
    Store(const DatabaseLocation& location, StoreLimits quota = {});
    // The same for a --db setting as text (a file, or PostgreSQL's URL or keywords).
    Store(const QString& location, StoreLimits quota = {});
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // A connection for the calling thread, to be used and destroyed there.
    std::unique_ptr<StoreSession> OpenSession();

    // Counts up whenever a registration is stored through this store: what was read before is
    // out of date once it has moved.
    std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }

    const SqlDialect& Dialect() const { return dialect_; }
    const StoreLimits& Quota() const { return quota_; }
    // The schema version the database is at.
    int SchemaVersion() const { return schemaVersion_; }

private:
    friend class StoreSession;

    DatabaseLocation location_;
    SqlDialect dialect_;
    StoreLimits quota_;
    int schemaVersion_ = 0;
    // Held by a write transaction where the engine lets one writer in at a time.
    std::mutex writeMutex_;
    std::atomic<std::uint64_t> generation_{0};
    // Where the engine lets one writer in at a time: the thread that writes the registrations
    // of all serving threads in groups.
    std::unique_ptr<GroupWriter> writer_;
};

class StoreSession {
public:
    ~StoreSession();
    StoreSession(const StoreSession&) = delete;
    StoreSession& operator=(const StoreSession&) = delete;

    // Stores a registration at the moment `now` (seconds since 1970 UTC) for the client
    // address, unless the same registration is there already or a limit refuses it (the
    // address's limit key, the name). It is on disk when this returns. On an engine with one writer
    // at a time, the store's writer thread writes it: the registrations of all threads that arrive
    // during a commit go into the next one together, each under a savepoint of its own.
    RegisterOutcome Register(const NewRegistration& registration, const std::string& client,
                             std::int64_t now);
    // Stores many registrations in one transaction, without quotas (for filling a database).
    void Import(const std::vector<NewRegistration>& registrations,
                const std::vector<std::int64_t>& times);

    // Takes registrations off every board they are on (today, week, all time of their moment),
    // or puts them back: each of their names' rows there becomes the name's best shown
    // registration of the board, or goes, and the counts per score follow. One transaction,
    // with its row in the moderation log ("hide", "unhide"); nothing changes when an id is
    // unknown. Registrations hidden (shown) already are left as they are.
    ModerationOutcome Hide(const std::vector<std::int64_t>& ids, const ModerationActor& actor);
    ModerationOutcome Unhide(const std::vector<std::int64_t>& ids, const ModerationActor& actor);
    // Takes the players' links off registrations, keeping their scores; logged ("clear-url").
    ModerationOutcome ClearUrl(const std::vector<std::int64_t>& ids, const ModerationActor& actor);
    std::vector<ListedRegistration> Registrations(const RegistrationFilter& filter);
    // How many registrations match a filter of a name or a network (the filter's limit aside).
    std::int64_t CountRegistrations(const RegistrationFilter& filter);
    // Hides the shown registrations that match a filter of a name or a network, at most `most`
    // of them, newest first, in transactions of a thousand (so that registrations of other
    // names are not held up for long), each logged as `action` on `targets`. The number hidden.
    std::int64_t HideMatching(RegistrationFilter filter, std::int64_t most, const char* action,
                              const std::string& targets, const ModerationActor& actor);
    // The latest `limit` actions, newest first.
    std::vector<ModerationEntry> ModerationLog(int limit);
    // How many actions of each kind ("hide", "ban-name", ...) the log holds.
    std::vector<std::pair<std::string, std::int64_t>> ModerationTotals();

    // Refuses the registrations of a name, or of a network's addresses (the range of their
    // keys), from now on; logged ("ban-name", "ban-address"). The ban's id, or nothing when the
    // same name or network is banned already.
    std::optional<std::int64_t> BanName(const std::string& name, const ModerationActor& actor);
    std::optional<std::int64_t> BanNetwork(const std::string& network, const std::string& low,
                                           const std::string& high, const ModerationActor& actor);
    // Lifts bans by their ids (logged "unban"); nothing changes when one is unknown.
    ModerationOutcome Unban(const std::vector<std::int64_t>& ids, const ModerationActor& actor);
    std::vector<BanEntry> Bans();

    // Erases the client addresses of registrations stored before `before`, at most `rows` of
    // them (the oldest): how many it erased.
    std::int64_t EraseAddresses(std::int64_t before, int rows);

    // The board's rows in the list's order, at most `limit`: from the top, or from just after
    // the row at `after`, less the first `skip`. The database reads through the board's index
    // `skip` + `limit` rows at most, however deep the page lies.
    std::vector<BoardRow> Board(int mode, BoardKey board, std::int64_t skip, int limit,
                                std::optional<BoardPosition> after = std::nullopt);
    // A name's row on a board with up to `each` rows on either side, in the list's order, and
    // where the name's own is among them; empty when the name is not on the board.
    struct AroundRows {
        std::vector<BoardRow> rows;
        std::size_t own = 0;
    };
    std::optional<AroundRows> Around(int mode, BoardKey board, const std::string& name, int each);

    // Standings (StoreStandings.cpp), read from the counts per score, never from the
    // registrations. A score's standing among the other names' best scores on a board.
    Standing ScoreStanding(int mode, BoardKey board, std::int32_t score, const std::string& name);
    // A board's best scores in at most `maxBuckets` buckets, with the shares' thresholds.
    Distribution BoardDistribution(int mode, BoardKey board, int maxBuckets);
    // A name's best on one board, and where it stands (none: the name is not on the board).
    struct NameBest {
        BoardRow row;
        Standing standing;
    };
    struct NameHistory {
        // Its shown registrations, newest first, and whether older ones follow.
        std::vector<BoardRow> registrations;
        bool more = false;
        // Its best on the boards of the moment: today, this week, all time.
        std::array<std::optional<NameBest>, 3> best;
    };
    // A name's shown registrations of a mode, at most `limit` from before the registration
    // `before` (none: from the newest), and its best on each board of the moment `now`, all at one
    // moment of the database.
    NameHistory History(int mode, const std::string& name, std::optional<std::int64_t> before,
                        int limit, std::int64_t now);
    // The number of names on a board (counted row by row: for tests and tools).
    std::int64_t BoardSize(int mode, BoardKey board);
    // Throws when the database does not answer.
    void Ping();
    // What the dialect's version query answers now (empty where there is none): equal answers
    // mean that nothing was committed in between.
    QString DataVersion();
    // True once a statement failed: the connection may be lost.
    bool Suspect() const;
    // Whether the connection still answers.
    bool Alive();

private:
    friend class Store;
    friend class GroupWriter;
    explicit StoreSession(Store& store);
    // Registrations in one transaction, each under a savepoint of its own; what came of each,
    // or the error, is in its job.
    void WriteGroup(const std::vector<WriteJob*>& jobs);
    RegisterOutcome RegisterInTransaction(const WriteJob& job);
    std::int64_t Take(const std::string& subject, std::int64_t span, int allowance,
                      std::int64_t now);
    void RaiseBoards(const NewRegistration& r, std::int64_t id, std::int64_t now);
    std::array<std::int64_t, 3> Ranks(int mode, std::int32_t score, const std::string& name,
                                      std::int64_t at);
    // Runs `work` in a write transaction, which it commits or leaves to be rolled back; where
    // the database turned it back for meeting another writer, from the start again (a few
    // times).
    void WriteRetrying(const std::function<void(WriteTransaction&)>& work);
    struct Moderated;
    // One moderation action in one transaction: `change` for each registration, locked (true
    // when it changed it), `after` once they all are, then the log's row.
    // `targets` is what the log names (the ids when empty).
    ModerationOutcome Moderate(const char* action, const std::vector<std::int64_t>& ids,
                               const std::string& targets, const ModerationActor& actor,
                               const std::function<bool(const Moderated&)>& change,
                               const std::function<void()>& after);
    ModerationOutcome SetHidden(const std::vector<std::int64_t>& ids, bool hidden,
                                const ModerationActor& actor, const char* action,
                                const std::string& targets = {});
    std::optional<std::int64_t> InsertBan(const char* kind, const std::string& target,
                                          const QVariant& low, const QVariant& high,
                                          const ModerationActor& actor);
    void Rebest(int mode, BoardKey board, const std::string& name);
    void RankRows(std::vector<BoardRow>& rows, int mode, BoardKey board, std::int32_t anchor,
                  std::int64_t aboveAnchor);

    Store& store_;
    std::unique_ptr<StoreConnection> c_;
};
