// SPDX-License-Identifier: MIT
#include "online/TicketKeeper.h"

#include "base/Logging.h"
#include "base/Seams.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::chrono::milliseconds kLongestPause = std::chrono::hours(1);

} // namespace

TicketKeeper::TicketKeeper(QObject* parent) : QObject(parent) {
    // One single-shot timer drives all requests; schedule() sets it anew after each change of
    // state.
    due_.setSingleShot(true);
    connect(&due_, &QTimer::timeout, this, &TicketKeeper::ask);
}

TicketKeeper::~TicketKeeper() {
    forget();
}

void TicketKeeper::forget() {
    if (QNetworkReply* reply = pending_.data()) {
        // Cleared before the abort, because abort() emits finished at once: onFinished then sees a
        // reply that is not the pending one and only disposes of it.
        pending_ = nullptr;
        reply->abort();
    }
}

void TicketKeeper::setRequests(const SiteRequests& requests) {
    forget();
    requests_ = requests;
    ticket_.reset();
    quietUntilNs_.reset();
    schedule();
}

// Turning this off stops the timer but leaves a request under way alone; its ticket is still kept
// when it arrives.
void TicketKeeper::setWanted(bool wanted) {
    wanted_ = wanted;
    schedule();
}

// Needs a ticket held, as it reads ticket_ unchecked. A ticket of 600 s gives 300 s, in
// nanoseconds.
std::int64_t TicketKeeper::halfLifeNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(ticket_->expiresIn).count() / 2;
}

std::optional<Ticket> TicketKeeper::fresh() const {
    if (!ticket_)
        return std::nullopt;
    const std::int64_t age = monotonicNs() - receivedNs_;
    if (age < 0 || age >= halfLifeNs())
        return std::nullopt;
    return ticket_;
}

std::optional<Ticket> TicketKeeper::take() {
    std::optional<Ticket> taken = fresh();
    // A ticket too old to give is dropped as well. With none held, schedule() makes the next
    // request due at once if tickets are wanted.
    ticket_.reset();
    schedule();
    return taken;
}

void TicketKeeper::schedule() {
    due_.stop();
    // While a request is under way no timer runs; onFinished comes back here once it has ended.
    if (!wanted_ || requests_.tickets.isEmpty() || pending_)
        return;
    const std::int64_t now = monotonicNs();
    std::int64_t waitNs = 0;
    if (ticket_)
        waitNs = receivedNs_ + halfLifeNs() - now;
    else if (quietUntilNs_)
        waitNs = *quietUntilNs_ - now;
    // A moment already past gives a negative wait, raised to 0, so the request leaves from the
    // event loop and not inside the caller.
    due_.start(int(std::clamp<std::int64_t>(waitNs / kNsPerMs, 0, kLongestPause.count())));
}

void TicketKeeper::ask() {
    if (!wanted_ || requests_.tickets.isEmpty() || pending_)
        return;
    ticket_.reset(); // half spent: the next game takes the new one or none
    QNetworkRequest request(requests_.tickets);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(requests_.ticketTimeLimit.count()));
    // Made at the first request: a game that never asks loads nothing of the network's.
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    QNetworkReply* reply = network_->post(request, QByteArray());
    pending_ = reply;
    // A site that answers at length is not the ranking site: the answer is cut short.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxTicketReplyBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

void TicketKeeper::onFinished(QNetworkReply* reply) {
    // This runs inside the reply's own signal, so the reply must outlive the call.
    reply->deleteLater();
    if (reply != pending_)
        return; // forgotten by setRequests
    // Must come before fail() or schedule(), since schedule() sets no timer while a reply is
    // pending.
    pending_ = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 429) {
        // A header that is absent or no plain number reads as 0, and the usual pause then wins.
        // With 120 s asked and a pause of 60 s, the wait is 120 s.
        const std::chrono::seconds asked(reply->rawHeader("Retry-After").toLongLong());
        fail(QStringLiteral("the site asks to wait %1 s").arg(asked.count()),
             std::max<std::chrono::milliseconds>(asked, requests_.retryPause));
        return;
    }
    // Without a status no HTTP answer came, so the network's own error text is logged; otherwise
    // the status tells more.
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        fail(reply->errorString(), requests_.retryPause);
        return;
    }
    std::optional<Ticket> ticket;
    if (status == 200)
        ticket = readTicket(reply->read(kMaxTicketReplyBytes + 1));
    if (!ticket) {
        fail(status == 200 ? QStringLiteral("the answer is no ticket")
                           : QStringLiteral("HTTP status %1").arg(status),
             requests_.retryPause);
        return;
    }
    ticket_ = std::move(ticket);
    // Age counts from arrival on the monotonic clock, so setting the computer's time does not
    // change it.
    receivedNs_ = monotonicNs();
    quietUntilNs_.reset();
    // The state is complete before the signal goes out, so a receiver may call take() straight
    // away.
    schedule();
    emit ticketHeld();
}

void TicketKeeper::fail(const QString& why, std::chrono::milliseconds pause) {
    pause = std::min(pause, kLongestPause);
    qCInfo(lcSite).noquote() << "no ticket from" << requests_.tickets.toDisplayString() << "("
                             << why << "), asking again in" << pause.count() / 1000 << "s";
    // ask() has already dropped the old ticket, so schedule() finds none and waits for this
    // moment.
    quietUntilNs_ = monotonicNs() + pause.count() * kNsPerMs;
    schedule();
}
