// SPDX-License-Identifier: MIT
#include "server/site/Pages.h"

#include "server/site/Routes.h"
#include "server/site/Template.h"

#include <QString>
#include <QUrl>
#include <cstdio>

const char* modeCaption(int mode) {
    return mode == 3 ? "3文字3色モード" : "4文字4色モード";
}

std::string rankingAddress(int mode, Period period) {
    return std::string(kRankingPath) + "?mode=" + std::to_string(mode) +
           "&period=" + std::string(periodName(period));
}

std::string hitRate(std::int32_t success, std::int32_t failer) {
    const std::int64_t total = std::int64_t(success) + failer;
    if (total <= 0)
        return "---%";
    return std::to_string(std::int64_t(success) * 100 / total) + "%";
}

std::optional<std::string> playerHref(std::string_view url) {
    if (url.empty())
        return std::nullopt;
    const QUrl parsed(QString::fromUtf8(url.data(), qsizetype(url.size())), QUrl::TolerantMode);
    const QString scheme = parsed.scheme();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return parsed.toEncoded().toStdString();
}

std::string gameAddress() {
    return std::string(kGamePath) + "?zmr";
}

std::string pageHtml(std::string_view title, std::string_view content) {
    return Template::named("page").render({{"title", title},
                                           {"stylesheetLink", kStylesheetPath},
                                           {"gameLink", gameAddress()},
                                           {"rankingLink", kRankingPath},
                                           {"content", content}});
}

namespace {

// Appended piece by piece: a literal followed by `+` on temporaries makes GCC 12 at -O3 warn
// of overlapping copies (-Wrestrict) in its own string code.
std::string tab(std::string_view href, std::string_view caption, bool current) {
    std::string out = "<a href=\"";
    out += htmlEscape(href);
    out += '"';
    if (current)
        out += " aria-current=\"page\"";
    out += '>';
    out += htmlEscape(caption);
    out += "</a>";
    return out;
}

} // namespace

std::string playerAddress(std::string_view name, int mode, std::optional<std::int64_t> before) {
    std::string out(kPlayerPath);
    out += "?name=";
    out += QUrl::toPercentEncoding(QString::fromUtf8(name.data(), qsizetype(name.size())))
               .toStdString();
    out += "&mode=" + std::to_string(mode);
    if (before)
        out += "&before=" + std::to_string(*before);
    return out;
}

std::string nameHtml(const BoardRow& row, int mode) {
    std::string out = "<a href=\"";
    out += htmlEscape(playerAddress(row.name, mode));
    out += "\">";
    out += htmlEscape(row.name);
    out += "</a>";
    out += homeLinkHtml(row.url);
    return out;
}

std::string homeLinkHtml(std::string_view url) {
    const auto href = playerHref(url);
    if (!href)
        return {};
    return " <a class=\"home\" href=\"" + htmlEscape(*href) +
           "\" rel=\"nofollow ugc noopener\" title=\"ホームページ\">HP</a>";
}

std::string verificationMarkHtml(Verification verification) {
    switch (verification) {
    case Verification::None:
        return {};
    case Verification::Answers:
        return " <span class=\"verified\" title=\"ゲームが送った回答を再生して、記録のとおりに遊ば"
               "れたことを確かめました\">検証済み</span>";
    case Verification::Dealt:
        return " <span class=\"verified\" title=\"サイトが配った問題で遊ばれ、ゲームが送った回答を"
               "再生して、記録のとおりに遊ばれたことを確かめました\">検証済み（出題）</span>";
    }
    return {};
}

namespace {

std::string rowsHtml(const std::vector<BoardRow>& rows, int mode) {
    const Template& row = Template::named("ranking-row");
    std::string out;
    out.reserve(rows.size() * 400);
    for (const BoardRow& r : rows) {
        const std::string name = nameHtml(r, mode);
        out += row.render({{"rank", std::to_string(r.rank)},
                           {"name", name},
                           {"mark", verificationMarkHtml(r.verification)},
                           {"score", std::to_string(r.score)},
                           {"speed", r.speed},
                           {"success", std::to_string(r.success)},
                           {"failer", std::to_string(r.failer)},
                           {"hitRate", hitRate(r.success, r.failer)},
                           {"date", siteDateTime(r.registeredAt)}});
    }
    return out;
}

} // namespace

std::string rankingPageHtml(int mode, Period period, const std::vector<BoardRow>& rows) {
    std::string modeTabs, periodTabs;
    for (int m : {4, 3})
        modeTabs += tab(rankingAddress(m, period), modeCaption(m), m == mode);
    for (Period p : {Period::Today, Period::Week, Period::All})
        periodTabs += tab(rankingAddress(mode, p), periodCaption(p), p == period);
    const std::string board =
        rows.empty() ? Template::named("ranking-empty").render({})
                     : Template::named("ranking-table").render({{"rows", rowsHtml(rows, mode)}});
    const std::string content =
        Template::named("ranking").render({{"modeTabs", modeTabs},
                                           {"periodTabs", periodTabs},
                                           {"modeName", modeCaption(mode)},
                                           {"periodName", periodCaption(period)},
                                           {"board", board}});
    return pageHtml("スコアランキング", content);
}

std::string problemPageHtml(std::string_view heading, std::string_view text) {
    return pageHtml(heading,
                    Template::named("problem").render(
                        {{"heading", heading}, {"text", text}, {"rankingLink", kRankingPath}}));
}

namespace {

// "2.3 MB（2345678 バイト）".
std::string sizeText(std::int64_t bytes) {
    char buffer[64];
    if (bytes >= 1024 * 1024)
        std::snprintf(buffer, sizeof buffer, "%.1f MB", double(bytes) / (1024 * 1024));
    else
        std::snprintf(buffer, sizeof buffer, "%.1f KB", double(bytes) / 1024);
    return std::string(buffer) + "（" + std::to_string(bytes) + " バイト）";
}

} // namespace

std::string gamePageHtml(const std::vector<DownloadFile>& downloads) {
    std::string offered;
    if (!downloads.empty()) {
        offered = "<ul class=\"downloads\">";
        for (const DownloadFile& f : downloads) {
            offered += "<li><a href=\"" + htmlEscape(downloadAddress(f.name)) + "\" download>" +
                       htmlEscape(f.name) + "</a> <span class=\"size\">" + sizeText(f.size) +
                       "</span><br><span class=\"hash\">SHA-256: <code>" + f.sha256 +
                       "</code></span></li>";
        }
        offered += "</ul>";
    }
    const std::string get = Template::named(downloads.empty() ? "game-build" : "game-download")
                                .render({{"files", offered}});
    return pageHtml("ゲームの紹介",
                    Template::named("game").render({{"get", get}, {"rankingLink", kRankingPath}}));
}
