// SPDX-License-Identifier: MIT
#include "online/Ticket.h"

#include "base/GameUpload.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace {

// A JSON number that is a whole number from `least` to `most`.
std::optional<double> wholeNumber(const QJsonValue& value, double least, double most) {
    // A member missing from the object arrives as an undefined value, which is no double either,
    // so it ends here too.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 3.0 passes and 3.5 does not. The range test is what makes the later casts to integer types
    // well defined.
    if (number != std::floor(number) || number < least || number > most)
        return std::nullopt;
    return number;
}

} // namespace

std::optional<Ticket> readTicket(const QByteArray& json) {
    // TicketKeeper reads up to one byte more than the limit, so an overlong answer arrives with
    // 4097 bytes and is refused here, not parsed in part.
    if (json.size() > kMaxTicketReplyBytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto seed = wholeNumber(object.value(QLatin1String("seed")), 0, 4294967295.0);
    const auto expires =
        wholeNumber(object.value(QLatin1String("expires_in")), 1, double(kMaxTicketLife.count()));
    const QJsonValue token = object.value(QLatin1String("token"));
    if (!seed || !expires || !token.isString())
        return std::nullopt;
    const QByteArray bytes = token.toString().toUtf8();
    // Bytes of non-ASCII characters fail whether char is signed (negative, so not above 0x20) or
    // unsigned (not below 0x7F).
    const bool printable =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > 0x20 && c < 0x7F; });
    if (bytes.isEmpty() || std::size_t(bytes.size()) > kMaxUploadTicket || !printable)
        return std::nullopt;
    Ticket ticket;
    ticket.seed = std::uint32_t(*seed);
    ticket.token = bytes.toStdString();
    ticket.expiresIn = std::chrono::seconds(std::int64_t(*expires));
    return ticket;
}
