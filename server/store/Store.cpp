// SPDX-License-Identifier: MIT
// The store as the owner of its parts: the dialect, the migrations run once at the start, the
// group writer, and the sessions each thread opens with the jobs they hand out.
#include "server/store/Store.h"

#include "server/store/GroupWriter.h"
#include "server/store/StoreBans.h"
#include "server/store/StoreBoards.h"
#include "server/store/StoreConnection.h"
#include "server/store/StoreListings.h"
#include "server/store/StoreMigrations.h"
#include "server/store/StoreModeration.h"
#include "server/store/StorePlayers.h"
#include "server/store/StoreRegistrations.h"
#include "server/store/StoreStandings.h"
#include "server/store/StoreUpkeep.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace {

DatabaseLocation Location(const QString& text) {
    QString error;
    const auto location = ParseDatabaseLocation(text, {}, &error);
    if (!location)
        throw StoreError(error.toStdString());
    return *location;
}

} // namespace

Store::Store(const QString& location, StoreLimits quota) : Store(Location(location), quota) {}

Store::Store(const DatabaseLocation& location, StoreLimits quota)
    : location_(location), dialect_(SqlDialect::For(location)), quota_(quota) {
    if (!QSqlDatabase::isDriverAvailable(dialect_.driver))
        throw StoreError("the Qt SQL driver " + dialect_.driver.toStdString() +
                         " is not installed");
    {
        auto session = OpenSession();
        schemaVersion_ = MigrateSchema(*session->c_, writeMutex_);
    }
    if (dialect_.serializeWrites)
        writer_ = std::make_unique<GroupWriter>([this] { return OpenSession(); });
}

// The writer goes first: it writes what is queued through a session of this store.
Store::~Store() {
    writer_.reset();
}

std::unique_ptr<StoreSession> Store::OpenSession() {
    return std::unique_ptr<StoreSession>(new StoreSession(*this));
}

StoreSession::StoreSession(Store& store)
    : store_(store),
      c_(std::make_unique<StoreConnection>(store.dialect_, store.location_,
                                           std::chrono::milliseconds(store.quota_.statementMs))) {}

StoreSession::~StoreSession() = default;

StoreRegistrations StoreSession::Registrations() {
    return {store_, *c_};
}

StoreBoards StoreSession::Boards() {
    return {store_, *c_};
}

StoreStandings StoreSession::Standings() {
    return {store_, *c_};
}

StorePlayers StoreSession::Players() {
    return {store_, *c_};
}

StoreModeration StoreSession::Moderation() {
    return {store_, *c_};
}

StoreBans StoreSession::Bans() {
    return {store_, *c_};
}

StoreListings StoreSession::Listings() {
    return {store_, *c_};
}

StoreUpkeep StoreSession::Upkeep() {
    return {store_, *c_};
}

QString StoreSession::DataVersion() {
    const QString& query = c_->Dialect().versionQuery;
    if (query.isEmpty())
        return {};
    QSqlQuery q = c_->Query(query, QStringLiteral("reading the data version"));
    // "null" apart from "": an empty table has a version too.
    return q.next() ? QStringLiteral("v") + q.value(0).toString() : QStringLiteral("v");
}

bool StoreSession::Suspect() const {
    return c_->Suspect();
}

bool StoreSession::Alive() {
    return c_->Answers();
}
