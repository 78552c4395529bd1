// SPDX-License-Identifier: MIT
// Bans of names and networks laid and lifted, each with its row in the moderation log. The SQL
// texts are in BanStatements.h and ModerationStatements.h (the log).
#include "server/store/StoreBans.h"

#include "server/store/BanStatements.h"
#include "server/store/ModerationStatements.h"
#include "server/store/StoreConnection.h"

#include <QSqlQuery>
#include <QVariant>

using namespace statements;

std::optional<std::int64_t> StoreBans::InsertBan(const char* kind, const std::string& target,
                                                 const QVariant& low, const QVariant& high,
                                                 const ModerationActor& actor) {
    std::optional<std::int64_t> id;
    WriteRetrying([&](WriteTransaction& transaction) {
        QSqlQuery& insert = c_.Run(kInsertBan, {{":kind", SqlText(kind)},
                                                {":target", SqlText(target)},
                                                {":low", low},
                                                {":high", high},
                                                {":now", qint64(actor.now)},
                                                {":user", SqlText(actor.user)},
                                                {":reason", SqlText(actor.reason)}});
        id = insert.next() ? std::optional(insert.value(0).toLongLong()) : std::nullopt;
        insert.finish();
        if (!id)
            return; // banned already: rolled back
        c_.Run(kLogAction, {{":now", qint64(actor.now)},
                            {":user", SqlText(actor.user)},
                            {":action", SqlText(std::string("ban-") + kind)},
                            {":targets", SqlText(target)},
                            {":reason", SqlText(actor.reason)},
                            {":affected", qint64(1)}})
            .finish();
        transaction.Commit();
    });
    return id;
}

std::optional<std::int64_t> StoreBans::BanName(const std::string& name,
                                               const ModerationActor& actor) {
    const QVariant none(QMetaType::fromType<QString>());
    return InsertBan("name", name, none, none, actor);
}

std::optional<std::int64_t> StoreBans::BanNetwork(const std::string& network,
                                                  const std::string& low, const std::string& high,
                                                  const ModerationActor& actor) {
    return InsertBan("address", network, SqlText(low), SqlText(high), actor);
}
ModerationOutcome StoreBans::Unban(const std::vector<std::int64_t>& ids,
                                   const ModerationActor& actor) {
    ModerationOutcome out;
    WriteRetrying([&](WriteTransaction& transaction) {
        out = {};
        std::string targets;
        for (const std::int64_t id : ids) {
            QSqlQuery& ban = c_.Run(kLockBan, {{":id", qint64(id)}});
            if (!ban.next()) {
                ban.finish();
                out.unknown.push_back(id);
                continue;
            }
            if (!targets.empty())
                targets += ", ";
            targets += StdText(ban.value(0)) + " " + StdText(ban.value(1));
            ban.finish();
            c_.Run(kDeleteBan, {{":id", qint64(id)}}).finish();
            ++out.affected;
        }
        if (!out.unknown.empty()) {
            out.affected = 0;
            return; // rolled back
        }
        c_.Run(kLogAction, {{":now", qint64(actor.now)},
                            {":user", SqlText(actor.user)},
                            {":action", SqlText("unban")},
                            {":targets", SqlText(targets)},
                            {":reason", SqlText(actor.reason)},
                            {":affected", qint64(out.affected)}})
            .finish();
        transaction.Commit();
    });
    return out;
}
