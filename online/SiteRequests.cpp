// SPDX-License-Identifier: MIT
#include "online/SiteRequests.h"

#include "base/HostSetting.h"
#include "base/RankingRecord.h"

SiteRequests siteRequestsOn(const QString& host) {
    const QString origin = QStringLiteral("http://") + host;
    SiteRequests requests;
    requests.tickets = QUrl(origin + QStringLiteral("/api/v1/tickets"));
    requests.games = QUrl(origin + QStringLiteral("/api/v1/games"));
    return requests;
}

SiteRequests siteRequestsDefault() {
    // The default object has empty addresses, which sendAnswers and TicketKeeper::schedule take as
    // nothing to ask; its time limits keep their defaults.
    if (!verifySetting())
        return {};
    return siteRequestsOn(rankingHost());
}
