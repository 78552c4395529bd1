// SPDX-License-Identifier: MIT
#include "server/site/PlayerPages.h"

#include "server/site/Charts.h"
#include "server/site/Pages.h"
#include "server/site/Template.h"

#include <cmath>

namespace {

constexpr Period kBoards[] = {Period::Today, Period::Week, Period::All};

std::string aroundHtml(const StoreBoards::AroundRows& around, int mode) {
    std::string rows;
    for (std::size_t i = 0; i < around.rows.size(); ++i) {
        const BoardRow& r = around.rows[i];
        rows += i == around.own ? "<tr class=\"own\">" : "<tr>";
        rows += "<td class=\"num rank\">" + std::to_string(r.rank) + "</td><td class=\"name\">" +
                nameHtml(r, mode) + verificationMarkHtml(r.verification) +
                "</td><td class=\"num score\">" + std::to_string(r.score) + "</td></tr>\n";
    }
    return Template::named("around").render({{"rows", rows}});
}

std::string modeTabs(const std::string& name, int mode) {
    std::string out;
    for (int m : {4, 3}) {
        out += "<a href=\"" + htmlEscape(playerAddress(name, m)) + "\"";
        if (m == mode)
            out += " aria-current=\"page\"";
        out += ">";
        out += modeCaption(m);
        out += "</a>";
    }
    return out;
}

// Whether the game was verified, and what its answers showed; or why it may not have been.
std::string verificationHtml(const RegisteredPage& page) {
    if (page.verification == Verification::None) {
        const std::string boards =
            page.onBoards ? std::string()
                          : "<p class=\"note\">このランキングは検証済みの記録だけを順位に数えます。"
                            "この記録は名前のページに残りますが、順位には入りません。</p>\n";
        return Template::named("unverified").render({{"boards", boards}});
    }
    std::string interference;
    if (page.interferenceMs && page.interference)
        interference = Template::named("interference")
                           .render({{"ms", std::to_string(std::lround(*page.interferenceMs))},
                                    {"names", std::to_string(page.interference->names)},
                                    {"percent", std::to_string(page.interference->topPercent())}});
    else
        interference = "<p class=\"note\">色と文字が合う問題と食い違う問題の正解が、それぞれ5問に"
                       "満たなかったため、文字と色の干渉は求めていません。</p>\n";
    return Template::named("verified")
        .render({{"mark", verificationMarkHtml(page.verification)},
                 {"how", page.verification == Verification::Dealt
                             ? "問題がサイトの配ったとおりで、記録のとおりに遊ばれたことを"
                             : "記録のとおりに遊ばれたことを"},
                 {"interference", interference}});
}

} // namespace

std::string registeredPageHtml(const RegisteredPage& page) {
    std::string note;
    if (page.again)
        note = "<p class=\"note\">この記録は " + htmlEscape(siteDateTime(page.registeredAt)) +
               " (JST) に登録済みです。同じ記録は一度だけ数えます。</p>";
    std::string rankRows;
    for (std::size_t i = 0; i < 3 && page.onBoards; ++i) {
        const Standing& s = page.standings[i];
        // Without the board's counts (they could not be read), the rank alone.
        rankRows += Template::named(s.names > 0 ? "standing-row" : "standing-rank")
                        .render({{"board", periodCaption(kBoards[i])},
                                 {"link", rankingAddress(page.mode, kBoards[i])},
                                 {"rank", std::to_string(s.rank)},
                                 {"percent", std::to_string(s.topPercent())},
                                 {"names", std::to_string(s.names)}});
    }
    const Standing& all = page.standings[2];
    const std::string share = all.names > 0 && page.onBoards
                                  ? Template::named("standing-share")
                                        .render({{"names", std::to_string(all.names)},
                                                 {"percent", std::to_string(all.topPercent())}})
                                  : std::string();
    const std::string histogram =
        page.distribution.buckets.empty()
            ? std::string()
            : "<h2>全期間のスコア分布</h2>\n" +
                  histogramHtml(page.distribution, page.score, "全期間の最高スコア");
    const std::string content =
        Template::named("registered")
            .render({
                {"name", page.name},
                {"modeName", modeCaption(page.mode)},
                {"score", std::to_string(page.score)},
                {"verification", verificationHtml(page)},
                {"note", note},
                {"share", share},
                {"ranks", rankRows.empty() ? std::string()
                                           : "<table class=\"ranks\">\n" + rankRows + "</table>"},
                {"histogram", histogram},
                {"around", page.around ? aroundHtml(*page.around, page.mode) : std::string()},
                {"playerLink", playerAddress(page.name, page.mode)},
                {"allLink", rankingAddress(page.mode, Period::All)},
            });
    return pageHtml("登録しました", content);
}

std::string playerPageHtml(const PlayerPage& page) {
    const StorePlayers::NameHistory& h = page.history;
    std::string bestRows;
    for (std::size_t i = 0; i < 3; ++i) {
        if (!h.best[i]) {
            bestRows +=
                "<tr><th scope=\"row\">" + std::string(periodCaption(kBoards[i])) +
                "</th><td colspan=\"3\" class=\"none\">この期間の登録はありません</td></tr>\n";
            continue;
        }
        const StorePlayers::NameBest& b = *h.best[i];
        bestRows += Template::named("player-best")
                        .render({{"board", periodCaption(kBoards[i])},
                                 {"score", std::to_string(b.row.score)},
                                 {"link", rankingAddress(page.mode, kBoards[i])},
                                 {"rank", std::to_string(b.standing.rank)},
                                 {"percent", std::to_string(b.standing.topPercent())},
                                 {"names", std::to_string(b.standing.names)}});
    }

    std::string registrations, home, pager;
    if (h.registrations.empty()) {
        registrations = page.paged ? "<p class=\"empty\">これより古い登録はありません。</p>"
                                   : "<p class=\"empty\">このモードの登録はまだありません。</p>";
    } else {
        const Template& row = Template::named("player-row");
        std::string rows;
        for (const BoardRow& r : h.registrations)
            rows += row.render({{"date", siteDateTime(r.registeredAt)},
                                {"mark", verificationMarkHtml(r.verification)},
                                {"score", std::to_string(r.score)},
                                {"speed", r.speed},
                                {"success", std::to_string(r.success)},
                                {"failer", std::to_string(r.failer)},
                                {"hitRate", hitRate(r.success, r.failer)}});
        registrations = Template::named("player-history").render({{"rows", rows}});
        const std::string link = homeLinkHtml(h.registrations.front().url);
        if (!link.empty())
            home = "<p class=\"home\">ホームページ:" + link + "</p>";
    }
    if (h.more || page.paged) {
        pager = "<nav class=\"pager\" aria-label=\"ページ\">";
        if (page.paged)
            pager += "<a href=\"" + htmlEscape(playerAddress(page.name, page.mode)) +
                     "\">最新の登録へ</a>";
        if (h.more)
            pager += "<a href=\"" +
                     htmlEscape(playerAddress(page.name, page.mode, h.registrations.back().id)) +
                     "\" rel=\"next\">古い登録へ</a>";
        pager += "</nav>";
    }

    const std::string content =
        Template::named("player").render({{"name", page.name},
                                          {"modeTabs", modeTabs(page.name, page.mode)},
                                          {"home", home},
                                          {"modeName", modeCaption(page.mode)},
                                          {"bestRows", bestRows},
                                          {"chart", scoresOverTimeHtml(h.registrations)},
                                          {"registrations", registrations},
                                          {"pager", pager}});
    return pageHtml(page.name + " さんの記録", content);
}
