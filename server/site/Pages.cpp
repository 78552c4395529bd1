// SPDX-License-Identifier: MIT
#include "server/site/Pages.h"

#include "server/site/Routes.h"
#include "server/site/Template.h"

#include <QString>
#include <QUrl>
#include <cstdio>

const char* ModeCaption(int mode) {
    return mode == 3 ? "3文字3色モード" : "4文字4色モード";
}

std::string RankingAddress(int mode, Period period) {
    return std::string(kRankingPath) + "?mode=" + std::to_string(mode) +
           "&period=" + std::string(PeriodName(period));
}

std::string HitRate(std::int32_t success, std::int32_t failer) {
    const std::int64_t total = std::int64_t(success) + failer;
    if (total <= 0)
        return "---%";
    return std::to_string(std::int64_t(success) * 100 / total) + "%";
}

std::optional<std::string> PlayerHref(std::string_view url) {
    if (url.empty())
        return std::nullopt;
    const QUrl parsed(QString::fromUtf8(url.data(), qsizetype(url.size())), QUrl::TolerantMode);
    const QString scheme = parsed.scheme();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return parsed.toEncoded().toStdString();
}

std::string GameAddress() {
    return std::string(kGamePath) + "?zmr";
}

std::string PageHtml(std::string_view title, std::string_view content) {
    return Template::Named("page").Render({{"title", title},
                                           {"stylesheetLink", kStylesheetPath},
                                           {"gameLink", GameAddress()},
                                           {"rankingLink", kRankingPath},
                                           {"content", content}});
}

namespace {

// Appended piece by piece: a literal followed by `+` on temporaries makes GCC 12 at -O3 warn
// of overlapping copies (-Wrestrict) in its own string code.
std::string Tab(std::string_view href, std::string_view caption, bool current) {
    std::string out = "<a href=\"";
    out += HtmlEscape(href);
    out += '"';
    if (current)
        out += " aria-current=\"page\"";
    out += '>';
    out += HtmlEscape(caption);
    out += "</a>";
    return out;
}

} // namespace

std::string PlayerAddress(std::string_view name, int mode, std::optional<std::int64_t> before) {
    std::string out(kPlayerPath);
    out += "?name=";
    out += QUrl::toPercentEncoding(QString::fromUtf8(name.data(), qsizetype(name.size())))
               .toStdString();
    out += "&mode=" + std::to_string(mode);
    if (before)
        out += "&before=" + std::to_string(*before);
    return out;
}

std::string NameHtml(const BoardRow& row, int mode) {
    std::string out = "<a href=\"";
    out += HtmlEscape(PlayerAddress(row.name, mode));
    out += "\">";
    out += HtmlEscape(row.name);
    out += "</a>";
    out += HomeLinkHtml(row.url);
    return out;
}

std::string HomeLinkHtml(std::string_view url) {
    const auto href = PlayerHref(url);
    if (!href)
        return {};
    return " <a class=\"home\" href=\"" + HtmlEscape(*href) +
           "\" rel=\"nofollow ugc noopener\" title=\"ホームページ\">HP</a>";
}

namespace {

std::string RowsHtml(const std::vector<BoardRow>& rows, int mode) {
    const Template& row = Template::Named("ranking-row");
    std::string out;
    out.reserve(rows.size() * 400);
    for (const BoardRow& r : rows) {
        const std::string name = NameHtml(r, mode);
        out += row.Render({{"rank", std::to_string(r.rank)},
                           {"name", name},
                           {"score", std::to_string(r.score)},
                           {"speed", r.speed},
                           {"success", std::to_string(r.success)},
                           {"failer", std::to_string(r.failer)},
                           {"hitRate", HitRate(r.success, r.failer)},
                           {"date", SiteDateTime(r.registeredAt)}});
    }
    return out;
}

} // namespace

std::string RankingPageHtml(int mode, Period period, const std::vector<BoardRow>& rows) {
    std::string modeTabs, periodTabs;
    for (int m : {4, 3})
        modeTabs += Tab(RankingAddress(m, period), ModeCaption(m), m == mode);
    for (Period p : {Period::Today, Period::Week, Period::All})
        periodTabs += Tab(RankingAddress(mode, p), PeriodCaption(p), p == period);
    const std::string board =
        rows.empty() ? Template::Named("ranking-empty").Render({})
                     : Template::Named("ranking-table").Render({{"rows", RowsHtml(rows, mode)}});
    const std::string content =
        Template::Named("ranking").Render({{"modeTabs", modeTabs},
                                           {"periodTabs", periodTabs},
                                           {"modeName", ModeCaption(mode)},
                                           {"periodName", PeriodCaption(period)},
                                           {"board", board}});
    return PageHtml("スコアランキング", content);
}

std::string ProblemPageHtml(std::string_view heading, std::string_view text) {
    return PageHtml(heading,
                    Template::Named("problem").Render(
                        {{"heading", heading}, {"text", text}, {"rankingLink", kRankingPath}}));
}

namespace {

// "2.3 MB（2345678 バイト）".
std::string SizeText(std::int64_t bytes) {
    char buffer[64];
    if (bytes >= 1024 * 1024)
        std::snprintf(buffer, sizeof buffer, "%.1f MB", double(bytes) / (1024 * 1024));
    else
        std::snprintf(buffer, sizeof buffer, "%.1f KB", double(bytes) / 1024);
    return std::string(buffer) + "（" + std::to_string(bytes) + " バイト）";
}

} // namespace

std::string GamePageHtml(const std::vector<DownloadFile>& downloads) {
    std::string offered;
    if (!downloads.empty()) {
        offered = "<ul class=\"downloads\">";
        for (const DownloadFile& f : downloads) {
            offered += "<li><a href=\"" + HtmlEscape(DownloadAddress(f.name)) + "\" download>" +
                       HtmlEscape(f.name) + "</a> <span class=\"size\">" + SizeText(f.size) +
                       "</span><br><span class=\"hash\">SHA-256: <code>" + f.sha256 +
                       "</code></span></li>";
        }
        offered += "</ul>";
    }
    const std::string get = Template::Named(downloads.empty() ? "game-build" : "game-download")
                                .Render({{"files", offered}});
    return PageHtml("ゲームの紹介",
                    Template::Named("game").Render({{"get", get}, {"rankingLink", kRankingPath}}));
}
