// SPDX-License-Identifier: MIT
#include "server/site/Charts.h"

#include "server/site/Template.h"
#include "server/store/Periods.h"

#include <algorithm>
#include <cstdio>

namespace {

// The drawing's size in its own units; the stylesheet scales it to the page's width.
constexpr double kWidth = 600, kHeight = 220;
constexpr double kLeft = 44, kRight = 12, kTop = 24, kBottom = 30;

std::string num(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

std::string range(const Distribution& d, std::size_t bucket) {
    const std::int64_t low = d.bucketLow(bucket), high = d.bucketHigh(bucket);
    if (low == high)
        return std::to_string(low) + "点";
    return std::to_string(low) + "〜" + std::to_string(high) + "点";
}

void text(std::string& out, double x, double y, const char* anchor, std::string_view text,
          const char* kind = "axis") {
    out += "<text class=\"";
    out += kind;
    out += "\" x=\"" + num(x) + "\" y=\"" + num(y) + "\" text-anchor=\"";
    out += anchor;
    out += "\">";
    out += htmlEscape(text);
    out += "</text>";
}

// A chart's start: the drawing with its title and description (ids `id`-title and `id`-desc),
// the horizontal axis, and the vertical one's labels, `top` at the top and 0 at the bottom.
std::string chartOpening(const char* id, std::string_view title, std::string_view description,
                         double plotHeight, const std::string& top) {
    const std::string name(id);
    std::string out = "<figure class=\"chart\"><svg class=\"chart\" viewBox=\"0 0 " + num(kWidth) +
                      " " + num(kHeight) + "\" role=\"img\" aria-labelledby=\"" + name + "-title " +
                      name + "-desc\">";
    out += "<title id=\"" + name + "-title\">" + htmlEscape(title) + "</title>";
    out += "<desc id=\"" + name + "-desc\">" + htmlEscape(description) + "</desc>";
    out += "<line class=\"axis\" x1=\"" + num(kLeft) + "\" y1=\"" + num(kTop + plotHeight) +
           "\" x2=\"" + num(kWidth - kRight) + "\" y2=\"" + num(kTop + plotHeight) + "\"/>";
    text(out, kLeft - 6, kTop + 4, "end", top);
    text(out, kLeft - 6, kTop + plotHeight, "end", "0");
    return out;
}

} // namespace

std::string histogramHtml(const Distribution& d, std::optional<std::int32_t> own,
                          std::string_view what) {
    if (d.buckets.empty())
        return "<p class=\"empty\">まだ登録がありません。</p>";
    // The marked bar's index, past the last where none is.
    std::size_t marked = d.buckets.size();
    if (own)
        marked = d.bucketOf(*own).value_or(marked);
    const std::int64_t tallest = *std::max_element(d.buckets.begin(), d.buckets.end());
    const double plotWidth = kWidth - kLeft - kRight, plotHeight = kHeight - kTop - kBottom;
    const double step = plotWidth / double(d.buckets.size());

    std::string title = std::string(what) + "の分布（" + std::to_string(d.names) + "人）";
    std::string description;
    for (std::size_t i = 0; i < d.buckets.size(); ++i) {
        if (i > 0)
            description += "、";
        description += range(d, i) + " " + std::to_string(d.buckets[i]) + "人";
    }
    if (own && marked < d.buckets.size())
        description +=
            "。あなたのスコア " + std::to_string(*own) + "点は " + range(d, marked) + " の棒です";
    description += "。";

    std::string out =
        chartOpening("histogram", title, description, plotHeight, std::to_string(tallest) + "人");
    for (std::size_t i = 0; i < d.buckets.size(); ++i) {
        const double height = tallest > 0 ? plotHeight * double(d.buckets[i]) / double(tallest) : 0;
        const double x = kLeft + step * double(i) + std::min(1.0, step / 8);
        const bool mine = marked == i;
        out += "<rect class=\"";
        out += mine ? "bar own" : "bar";
        out += "\" x=\"" + num(x) + "\" y=\"" + num(kTop + plotHeight - height) + "\" width=\"" +
               num(std::max(step - 2 * std::min(1.0, step / 8), 0.5)) + "\" height=\"" +
               num(height) + "\"><title>" + htmlEscape(range(d, i)) + ": " +
               std::to_string(d.buckets[i]) + "人</title></rect>";
        if (mine)
            text(out, x + step / 2, std::max(kTop + plotHeight - height - 6, 12.0), "middle",
                 "あなた", "mark");
    }
    text(out, kLeft, kHeight - 8, "start", std::to_string(d.bucketLow(0)) + "点");
    text(out, kWidth - kRight, kHeight - 8, "end",
         std::to_string(d.bucketHigh(d.buckets.size() - 1)) + "点");
    out += "</svg>";

    out += "<figcaption>" + htmlEscape(title) + "</figcaption>";
    out += "<details><summary>数値で見る</summary><table class=\"figures\"><thead><tr><th "
           "scope=\"col\">スコア</th><th scope=\"col\" class=\"num\">人数</th></tr></thead><tbody>";
    for (std::size_t i = 0; i < d.buckets.size(); ++i) {
        const bool mine = marked == i;
        out += mine ? "<tr class=\"own\">" : "<tr>";
        out += "<td>" + htmlEscape(range(d, i)) + (mine ? "（あなた）" : "") +
               "</td><td class=\"num\">" + std::to_string(d.buckets[i]) + "</td></tr>";
    }
    out += "</tbody></table></details></figure>";
    return out;
}

std::string scoresOverTimeHtml(const std::vector<BoardRow>& registrations) {
    if (registrations.empty())
        return "<p class=\"empty\">まだ登録がありません。</p>";
    // Oldest first, left to right.
    std::vector<const BoardRow*> rows;
    for (auto it = registrations.rbegin(); it != registrations.rend(); ++it)
        rows.push_back(&*it);
    const std::int64_t first = rows.front()->registeredAt, last = rows.back()->registeredAt;
    std::int32_t highest = 0;
    for (const BoardRow* r : rows)
        highest = std::max(highest, r->score);
    const double top = std::max(1, highest);
    const double plotWidth = kWidth - kLeft - kRight, plotHeight = kHeight - kTop - kBottom;
    const auto x = [&](std::int64_t at) {
        return last > first ? kLeft + plotWidth * double(at - first) / double(last - first)
                            : kLeft + plotWidth / 2;
    };
    const auto y = [&](std::int32_t score) {
        return kTop + plotHeight - plotHeight * std::max(0.0, double(score)) / top;
    };

    const std::string from = siteDateTime(first) + " (JST)", to = siteDateTime(last) + " (JST)";
    const std::string title = "スコアの推移（" + std::to_string(rows.size()) + "回の登録）";
    std::string description =
        from + " から " + to + " まで。最初 " + std::to_string(rows.front()->score) + "点、最後 " +
        std::to_string(rows.back()->score) + "点、最高 " + std::to_string(highest) + "点。";

    std::string out =
        chartOpening("scores", title, description, plotHeight, std::to_string(highest) + "点");
    if (rows.size() > 1) {
        out += "<polyline class=\"line\" points=\"";
        for (const BoardRow* r : rows)
            out += num(x(r->registeredAt)) + "," + num(y(r->score)) + " ";
        out += "\"/>";
    }
    for (const BoardRow* r : rows)
        out += "<circle class=\"point\" cx=\"" + num(x(r->registeredAt)) + "\" cy=\"" +
               num(y(r->score)) + "\" r=\"3.5\"><title>" +
               htmlEscape(siteDateTime(r->registeredAt)) + " (JST): " + std::to_string(r->score) +
               "点</title></circle>";
    text(out, kLeft, kHeight - 8, "start", siteDateTime(first));
    if (last > first)
        text(out, kWidth - kRight, kHeight - 8, "end", siteDateTime(last));
    out += "</svg><figcaption>" + htmlEscape(title) + "。" + htmlEscape(description) +
           "</figcaption></figure>";
    return out;
}
