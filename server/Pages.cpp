// SPDX-License-Identifier: MIT
#include "server/Pages.h"

#include "server/Template.h"

#include <QString>
#include <QUrl>

const char* ModeCaption(int mode) {
    return mode == 3 ? "3文字3色モード" : "4文字4色モード";
}

std::string RankingAddress(int mode, Period period) {
    return "/soft/zmr/ranking.cgi?mode=" + std::to_string(mode) +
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

std::string PageHtml(std::string_view title, std::string_view content) {
    return Template::Named("page").Render({{"title", title}, {"content", content}});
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

std::string NameHtml(const BoardRow& row) {
    const std::string name = HtmlEscape(row.name);
    const auto href = PlayerHref(row.url);
    if (!href)
        return name;
    return "<a href=\"" + HtmlEscape(*href) + "\" rel=\"nofollow ugc noopener\">" + name + "</a>";
}

std::string RowsHtml(const std::vector<BoardRow>& rows) {
    const Template& row = Template::Named("ranking-row");
    std::string out;
    out.reserve(rows.size() * 400);
    for (const BoardRow& r : rows) {
        const std::string name = NameHtml(r);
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
                     : Template::Named("ranking-table").Render({{"rows", RowsHtml(rows)}});
    const std::string content =
        Template::Named("ranking").Render({{"modeTabs", modeTabs},
                                           {"periodTabs", periodTabs},
                                           {"modeName", ModeCaption(mode)},
                                           {"periodName", PeriodCaption(period)},
                                           {"board", board}});
    return PageHtml("スコアランキング", content);
}

std::string RegisteredPageHtml(const RegisteredPage& page) {
    std::string note;
    if (page.again)
        note = "<p class=\"note\">この記録は " + HtmlEscape(SiteDateTime(page.registeredAt)) +
               " に登録済みです。同じ記録は一度だけ数えます。</p>";
    const std::string content = Template::Named("registered")
                                    .Render({
                                        {"name", page.name},
                                        {"modeName", ModeCaption(page.mode)},
                                        {"score", std::to_string(page.score)},
                                        {"note", note},
                                        {"today", std::to_string(page.ranks[0])},
                                        {"week", std::to_string(page.ranks[1])},
                                        {"all", std::to_string(page.ranks[2])},
                                        {"todayLink", RankingAddress(page.mode, Period::Today)},
                                        {"weekLink", RankingAddress(page.mode, Period::Week)},
                                        {"allLink", RankingAddress(page.mode, Period::All)},
                                    });
    return PageHtml("登録しました", content);
}

std::string ProblemPageHtml(std::string_view heading, std::string_view text) {
    return PageHtml(heading,
                    Template::Named("problem").Render({{"heading", heading}, {"text", text}}));
}

std::string GamePageHtml() {
    return PageHtml("ゲームの紹介", Template::Named("game").Render({}));
}
