// SPDX-License-Identifier: MIT
#include "analysis/AnswerFigures.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

ConditionFigures figuresOf(std::span<const AnswerRecord> answers, bool congruent) {
    ConditionFigures f;
    std::vector<double> times;
    for (const AnswerRecord& a : answers) {
        if (a.congruent != congruent)
            continue;
        ++f.count;
        if (!a.correct)
            ++f.wrong;
        if (isTimed(a))
            times.push_back(a.intervalMs);
    }
    f.timed = int(times.size());
    if (f.count > 0)
        f.errorRate = double(f.wrong) / f.count;
    if (!times.empty())
        f.meanMs = std::accumulate(times.begin(), times.end(), 0.0) / double(times.size());
    f.medianMs = median(std::move(times));
    return f;
}

// Why one kind of question has no typical time.
QString missing(const ConditionFigures& f, const QString& kind) {
    if (f.count == 0)
        return QStringLiteral("色と文字が%1問題への答えがない").arg(kind);
    return QStringLiteral("色と文字が%1問題に正解がない").arg(kind);
}

} // namespace

bool isTimed(const AnswerRecord& answer) {
    return answer.correct && !answer.withinStep && std::isfinite(answer.intervalMs) &&
           answer.intervalMs > 0;
}

GameFigures computeFigures(std::span<const AnswerRecord> answers) {
    GameFigures g;
    g.congruent = figuresOf(answers, true);
    g.incongruent = figuresOf(answers, false);
    if (g.congruent.medianMs && g.incongruent.medianMs)
        g.interferenceMs = *g.incongruent.medianMs - *g.congruent.medianMs;
    return g;
}

QString interferenceLine(const GameFigures& figures) {
    const ConditionFigures& same = figures.congruent;
    const ConditionFigures& other = figures.incongruent;
    if (figures.interferenceMs) {
        const long long ms = std::llround(*figures.interferenceMs);
        if (ms > 0)
            return QStringLiteral("色と文字が違うと、答えは中央値で %1 ms 遅くなりました").arg(ms);
        if (ms < 0)
            return QStringLiteral("色と文字が違うほうが、答えは中央値で %1 ms 速くなりました")
                .arg(-ms);
        return QStringLiteral("色と文字が違っても、答えの中央値は変わりませんでした");
    }
    if (same.count + other.count == 0)
        return QStringLiteral("答えがないので、遅れは計れません");
    if (!same.medianMs && !other.medianMs)
        return QStringLiteral("正解がないので、遅れは計れません");
    const QString why = !same.medianMs ? missing(same, QStringLiteral("同じ"))
                                       : missing(other, QStringLiteral("違う"));
    return QStringLiteral("%1ので、遅れは計れません").arg(why);
}

Histogram makeHistogram(std::span<const AnswerRecord> answers, int maxBins) {
    Histogram h;
    double low = 0, high = 0;
    int congruentTimed = 0, incongruentTimed = 0;
    for (const AnswerRecord& a : answers) {
        if (!isTimed(a))
            continue;
        const bool first = congruentTimed + incongruentTimed == 0;
        low = first ? a.intervalMs : std::min(low, a.intervalMs);
        high = first ? a.intervalMs : std::max(high, a.intervalMs);
        ++(a.congruent ? congruentTimed : incongruentTimed);
    }
    if (congruentTimed + incongruentTimed == 0 || maxBins < 1)
        return h;

    // The smallest round width that covers the range in the bins allowed.
    static constexpr double kSteps[] = {50, 100, 200, 250, 500};
    double width = 0, start = 0;
    int bins = 0;
    for (double scale = 1; width == 0; scale *= 10) {
        for (double step : kSteps) {
            const double w = step * scale;
            const double s = std::floor(low / w) * w;
            const auto n = std::int64_t(std::floor((high - s) / w)) + 1;
            if (n <= maxBins) {
                width = w;
                start = s;
                bins = int(n);
                break;
            }
        }
    }
    h.startMs = start;
    h.binMs = width;
    h.congruent.assign(std::size_t(bins), 0.0);
    h.incongruent.assign(std::size_t(bins), 0.0);
    for (const AnswerRecord& a : answers) {
        if (!isTimed(a))
            continue;
        const auto bin =
            std::min(std::size_t((a.intervalMs - start) / width), std::size_t(bins - 1));
        if (a.congruent)
            h.congruent[bin] += 1.0 / congruentTimed;
        else
            h.incongruent[bin] += 1.0 / incongruentTimed;
    }
    return h;
}
