// SPDX-License-Identifier: MIT
#include "server/site/Tickets.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>
#include <array>

namespace {

constexpr qsizetype kIdBytes = 16, kSignedBytes = kIdBytes + 8 + 4, kMacBytes = 32;
constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray randomBytes(qsizetype count) {
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return bytes;
}

QByteArray signature(const QByteArray& key, QByteArrayView message) {
    return QMessageAuthenticationCode::hash(message.toByteArray(), key, QCryptographicHash::Sha256);
}

// Compares without stopping at the first difference, so that the time taken tells nothing of
// where a forged signature goes wrong.
bool sameBytes(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool base64UrlText(std::string_view text) {
    for (const char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_'))
            return false;
    return true;
}

} // namespace

// QRandomGenerator fills whole 32-bit words: the key and ids are made of whole words.
static_assert(kIdBytes % 4 == 0 && kMacBytes % 4 == 0);

Tickets::Tickets() : key_(randomBytes(kMacBytes)) {}

Ticket Tickets::issue(std::int64_t nowMs) const {
    Ticket ticket;
    ticket.seed = QRandomGenerator::system()->generate();
    QByteArray message = randomBytes(kIdBytes);
    std::array<char, 12> tail{};
    qToBigEndian(static_cast<quint64>(nowMs), tail.data());
    qToBigEndian(static_cast<quint32>(ticket.seed), tail.data() + 8);
    message.append(tail.data(), qsizetype(tail.size()));
    message += signature(key_, message);
    ticket.token = message.toBase64(kBase64).toStdString();
    return ticket;
}

std::optional<Tickets::Opened> Tickets::open(std::string_view token) const {
    if (token.size() != kTokenLength || !base64UrlText(token))
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray(token.data(), qsizetype(token.size())),
                                       kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kSignedBytes + kMacBytes)
        return std::nullopt;
    const QByteArrayView bytes(decoded.decoded);
    const QByteArrayView message = bytes.first(kSignedBytes);
    if (!sameBytes(signature(key_, message), bytes.sliced(kSignedBytes)))
        return std::nullopt;
    Opened ticket;
    ticket.id.assign(message.data(), std::size_t(kIdBytes));
    ticket.issuedMs = static_cast<std::int64_t>(qFromBigEndian<quint64>(message.data() + kIdBytes));
    ticket.seed = qFromBigEndian<quint32>(message.data() + kIdBytes + 8);
    return ticket;
}

std::optional<std::uint32_t> Tickets::seedOf(std::string_view token) const {
    const auto ticket = open(token);
    return ticket ? std::optional(ticket->seed) : std::nullopt;
}

// Under the lock.
TicketProblem Tickets::checkOpened(const Opened& ticket, std::int64_t nowMs) const {
    if (nowMs - ticket.issuedMs < kTicketOpensMs)
        return TicketProblem::Early;
    if (nowMs - ticket.issuedMs > kTicketLifeMs || ticket.issuedMs <= floorMs_)
        return TicketProblem::Expired;
    if (redeemed_.contains({ticket.issuedMs, ticket.id}))
        return TicketProblem::Used;
    return TicketProblem::None;
}

// Under the lock: tickets past their life need no record of their use.
void Tickets::forgetExpired(std::int64_t nowMs) {
    while (!redeemed_.empty() && nowMs - redeemed_.begin()->first > kTicketLifeMs)
        redeemed_.erase(redeemed_.begin());
}

TicketProblem Tickets::redeem(std::string_view token, std::int64_t nowMs) {
    const auto ticket = open(token);
    if (!ticket)
        return TicketProblem::Signature;
    const std::lock_guard lock(mutex_);
    forgetExpired(nowMs);
    if (const TicketProblem problem = checkOpened(*ticket, nowMs); problem != TicketProblem::None)
        return problem;
    if (redeemed_.size() >= kMaxRedeemed) {
        floorMs_ = std::max(floorMs_, redeemed_.begin()->first);
        redeemed_.erase(redeemed_.begin());
        if (ticket->issuedMs <= floorMs_)
            return TicketProblem::Expired;
    }
    redeemed_.emplace(ticket->issuedMs, ticket->id);
    return TicketProblem::None;
}

std::size_t Tickets::redeemed() const {
    const std::lock_guard lock(mutex_);
    return redeemed_.size();
}
