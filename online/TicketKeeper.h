// SPDX-License-Identifier: MIT
#pragma once
// Keeps one ticket of the ranking site ready while the game is idle, so that a one-minute game
// can start at once with questions the site dealt. It asks the site (POST, no body) when it has
// no ticket or the one it holds is older than half its time, and after a failure not before the
// pause of SiteRequests (or the site's Retry-After, if longer) has passed. Asking never delays
// the game: a game that starts without a ticket starts as it always did.

#include "online/SiteRequests.h"
#include "online/Ticket.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

class TicketKeeper : public QObject {
    Q_OBJECT
public:
    explicit TicketKeeper(QObject* parent = nullptr);
    ~TicketKeeper() override;

    // Where to ask; a new address forgets the ticket held and any failure.
    void setRequests(const SiteRequests& requests);
    // While wanted (the game idle), a ticket is asked for whenever one is due; while not (a game
    // being played), none is.
    void setWanted(bool wanted);
    // The ticket held while it is younger than half its time, given once; none otherwise.
    std::optional<Ticket> take();
    // The ticket held while it is younger than half its time, left held.
    std::optional<Ticket> fresh() const;

signals:
    // A ticket arrived and is held.
    void ticketHeld();

private:
    void schedule();
    void ask();
    void onFinished(QNetworkReply* reply);
    void fail(const QString& why, std::chrono::milliseconds pause);
    // Drops the request under way, if any, unanswered.
    void forget();
    std::int64_t halfLifeNs() const;

    QNetworkAccessManager* network_ = nullptr;
    QTimer due_;
    SiteRequests requests_;
    bool wanted_ = false;
    QPointer<QNetworkReply> pending_;
    std::optional<Ticket> ticket_;
    std::int64_t receivedNs_ = 0;
    // After a failure: the monotonic time before which no request goes out.
    std::optional<std::int64_t> quietUntilNs_;
};
