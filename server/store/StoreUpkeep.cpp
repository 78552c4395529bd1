// SPDX-License-Identifier: MIT
// The health check, the erasure of old client addresses, and the buckets full again dropped. The
// SQL texts are in UpkeepStatements.h.
#include "server/store/StoreUpkeep.h"

#include "server/store/StoreConnection.h"
#include "server/store/UpkeepStatements.h"

#include <QSqlQuery>
#include <QString>

using namespace statements;

void StoreUpkeep::ping() {
    c.query(QStringLiteral("SELECT 1"), QStringLiteral("asking the database"));
}

std::int64_t StoreUpkeep::eraseAddresses(std::int64_t before, int rows) {
    WriteTransaction transaction(c, writeMutex());
    QSqlQuery& erase = c.run(kEraseAddresses, {{":before", qint64(before)}, {":rows", rows}});
    const std::int64_t erased = erase.numRowsAffected();
    erase.finish();
    transaction.commit();
    return erased;
}

std::int64_t StoreUpkeep::expireLimits(std::int64_t before, int rows) {
    WriteTransaction transaction(c, writeMutex());
    QSqlQuery& expire = c.run(kExpireLimits, {{":before", qint64(before * 1000)}, {":rows", rows}});
    const std::int64_t expired = expire.numRowsAffected();
    expire.finish();
    transaction.commit();
    return expired;
}
