// SPDX-License-Identifier: MIT
#include "base/StatusText.h"

#include <algorithm>
#include <limits>

namespace {

bool isCSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

} // namespace

QString scoreText(double score) {
    return QString::asprintf("%3.0f", score);
}

std::int32_t shownScore(double score) {
    return readWholeNumber(scoreText(score));
}

QString speedText(double answersPerSecond) {
    return QString::asprintf("%3.2f", answersPerSecond);
}

QString hitRateText(std::int32_t success, std::int32_t failer) {
    const std::int32_t total = success + failer;
    if (total <= 0)
        return QStringLiteral("---%");
    return QString::number(success * 100 / total) + QLatin1Char('%');
}

std::int32_t readWholeNumber(const QString& text) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    qsizetype i = 0;
    while (i < text.size() && isCSpace(text[i].unicode()))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    constexpr std::int64_t kCap = kMax + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        magnitude = std::min(kCap, magnitude * 10 + (text[i].unicode() - u'0'));
    if (negative)
        return static_cast<std::int32_t>(-magnitude); // -kCap is exactly INT32_MIN
    return static_cast<std::int32_t>(std::min(magnitude, kMax));
}
