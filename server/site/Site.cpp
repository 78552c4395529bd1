// SPDX-License-Identifier: MIT
#include "server/site/Site.h"

#include "server/common/ClientAddress.h"
#include "server/site/Metrics.h"
#include "server/site/Pages.h"
#include "server/site/PlayerPages.h"
#include "server/site/RegistrationRequest.h"
#include "server/store/Store.h"
#include "server/store/StoreModeration.h"
#include "server/store/StoreRegistrations.h"
#include "server/store/StoreStandings.h"
#include "server/store/StoreUpkeep.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>

namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kJson = "application/json";
// The bars of a distribution on a page, and the players' pages kept rendered.
constexpr int kHistogramBuckets = 20;
constexpr std::size_t kPlayerPagesKept = 512;
// Registrations on one page of a player's.
constexpr int kPlayerPageRows = 50;

// A page; "no-store" for answers that a reload must ask for again.
HttpResponse Html(int status, std::string body, const char* caching = "no-cache") {
    HttpResponse r;
    r.status = status;
    r.contentType = kHtml;
    r.body = std::move(body);
    r.SetHeader("Cache-Control", caching);
    return r;
}

HttpResponse Problem(int status, std::string_view heading, std::string_view text) {
    return Html(status, ProblemPageHtml(heading, text), "no-store");
}

HttpResponse Json(int status, const QJsonObject& object) {
    HttpResponse r;
    r.status = status;
    r.contentType = kJson;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
    r.SetHeader("Cache-Control", "no-cache");
    return r;
}

HttpResponse JsonProblem(int status, const char* message) {
    return Json(status, QJsonObject{{QStringLiteral("error"), QString::fromUtf8(message)}});
}

HttpResponse Unavailable() {
    HttpResponse r = Problem(503, "ただいま混み合っています",
                             "サーバーがデータベースを使えませんでした。しばらくしてから、もう一度"
                             "お試しください。登録はまだ行われていません。");
    r.SetHeader("Retry-After", "10");
    return r;
}

std::string ResourceText(const char* path) {
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// "4" or "3"; 4 when the parameter is missing.
std::optional<int> ModeParameter(const QueryParameters& p) {
    const std::string mode = p.Get("mode", "4");
    if (mode == "4" || mode == "3")
        return mode[0] - '0';
    return std::nullopt;
}

std::optional<Period> PeriodParameter(const QueryParameters& p) {
    return PeriodFromName(p.Get("period", "all"));
}

// A whole number from `least` to `most`, or `fallback` when the parameter is missing.
std::optional<std::int64_t> NumberParameter(const QueryParameters& p, std::string_view name,
                                            std::int64_t fallback, std::int64_t least,
                                            std::int64_t most) {
    if (!p.Has(name))
        return fallback;
    const std::string text = p.Get(name);
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < least || value > most)
        return std::nullopt;
    return value;
}

// "SCORE.ID", a row's place as a page's "next" gives it.
std::optional<BoardPosition> PositionParameter(const std::string& text) {
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos)
        return std::nullopt;
    const std::string score = text.substr(0, dot), id = text.substr(dot + 1);
    const bool negative = score.starts_with('-');
    const std::string digits = negative ? score.substr(1) : score;
    const auto isNumber = [](const std::string& t, std::size_t most) {
        return !t.empty() && t.size() <= most &&
               t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!isNumber(digits, 10) || !isNumber(id, 18))
        return std::nullopt;
    const std::int64_t value = std::stoll(digits) * (negative ? -1 : 1);
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return BoardPosition{std::int32_t(value), std::stoll(id)};
}

QString Q(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QJsonObject RowJson(const BoardRow& row) {
    const auto href = PlayerHref(row.url);
    QJsonObject o{{QStringLiteral("rank"), qint64(row.rank)},
                  {QStringLiteral("name"), Q(row.name)},
                  // The link the list page makes of it, or null where the page makes none.
                  {QStringLiteral("url"), href ? QJsonValue(Q(*href)) : QJsonValue()},
                  {QStringLiteral("score"), row.score},
                  {QStringLiteral("speed"), Q(row.speed)},
                  {QStringLiteral("success"), row.success},
                  {QStringLiteral("failer"), row.failer},
                  {QStringLiteral("registeredAt"), Q(SiteIsoTime(row.registeredAt))}};
    const std::int64_t total = std::int64_t(row.success) + row.failer;
    o.insert(QStringLiteral("hitRate"),
             total > 0 ? QJsonValue(qint64(std::int64_t(row.success) * 100 / total))
                       : QJsonValue());
    return o;
}

QJsonArray RowsJson(const std::vector<BoardRow>& rows) {
    QJsonArray out;
    for (const BoardRow& r : rows)
        out.append(RowJson(r));
    return out;
}

std::string QuotaWait(std::int64_t seconds) {
    if (seconds <= 60)
        return std::to_string(seconds) + "秒";
    if (seconds < 3600)
        return std::to_string((seconds + 59) / 60) + "分";
    return std::to_string((seconds + 3599) / 3600) + "時間";
}

// The answer to a registration as stored: its ranks as they were written.
RegisteredPage AnswerPage(const NewRegistration& row, const RegisterOutcome& outcome) {
    RegisteredPage page;
    page.name = row.name;
    page.mode = row.mode;
    page.score = outcome.score;
    page.again = outcome.outcome == StoreOutcome::Duplicate;
    page.registeredAt = outcome.registeredAt;
    for (std::size_t i = 0; i < 3; ++i)
        page.standings[i].rank = outcome.ranks[i];
    return page;
}

// Where its score stands: on each board of its moment, among everyone's best of all time, and
// between which names.
void AddStandings(RegisteredPage& page, StoreSession& session) {
    const Period periods[] = {Period::Today, Period::Week, Period::All};
    std::array<Standing, 3> standings;
    for (std::size_t i = 0; i < 3; ++i)
        standings[i] = session.Standings().ScoreStanding(
            page.mode, BoardAt(periods[i], page.registeredAt), page.score, page.name);
    const BoardKey all = BoardAt(Period::All, page.registeredAt);
    page.distribution = session.Standings().BoardDistribution(page.mode, all, kHistogramBuckets);
    page.around = session.Boards().Around(page.mode, all, page.name, 2);
    page.standings = standings;
}

// The API's clock for the limit per address: the site's seconds where a test sets them.
RateLimiter::Clock LimiterClock(const std::function<std::int64_t()>& now) {
    if (!now)
        return {};
    return [now] { return std::chrono::steady_clock::time_point(std::chrono::seconds(now())); };
}

} // namespace

// --- Site ---------------------------------------------------------------------------------------

Site::Site(Store& store, SiteConfig config)
    : store_(store), config_(std::move(config)), gamePage_(GamePageHtml(config_.downloads)),
      stylesheet_(ResourceText(":/zanmira-ranking/static/zanmira.css")),
      apiLimiter_(config_.apiPerMinute, 16384, LimiterClock(config_.now)),
      playerCache_(kPlayerPagesKept, config_.listCacheAge) {}

Site::~Site() = default;

std::int64_t Site::Now() const {
    if (config_.now)
        return config_.now();
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<HttpResponse> Site::Answer(const HttpRequest& request) const {
    if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse r =
            Problem(405, "この操作はできません", "このサイトは表示だけを受け付けます。");
        r.SetHeader("Allow", "GET, HEAD");
        return r;
    }
    if (request.target.size() > kMaxTarget)
        return Problem(414, "アドレスが長すぎます",
                       "アドレスが長すぎるため、読み取りませんでした。");

    const RequestTarget target(request.target);
    const SiteRoute* route = FindRoute(target.path);
    if (!route)
        return Problem(404, "ページが見つかりません", "このアドレスのページはありません。");
    const SiteRequest routed{request, target.path, target.query};
    if (auto refused = Admit(*route, routed))
        return refused;
    if (const auto* answer = std::get_if<SiteRoute::Answerer>(&route->handler))
        return (this->**answer)(routed);
    return std::nullopt;
}

std::optional<HttpResponse> Site::Admit(const SiteRoute& route, const SiteRequest& request) const {
    if (route.methods == SiteRoute::Methods::Store) {
        // A registration is made by GET alone: HEAD asks for no page and must store nothing.
        if (request.http.method == "HEAD") {
            HttpResponse r =
                Problem(405, "この操作はできません", "登録はゲームから行ってください。");
            r.SetHeader("Allow", "GET");
            return r;
        }
        // A registration that another site's page made the visitor's browser send (an image, a
        // frame, a link followed from there) is not the player's: the game's is a navigation
        // that the player started.
        if (FromAnotherSite(request.http.fetchSite, request.http.fetchDest)) {
            if (config_.metrics)
                config_.metrics->Refused(Refusal::OtherSite);
            return Problem(403, "登録できませんでした",
                           "ほかのページから送られた登録は受け付けません。スコアの登録は、ゲーム"
                           "の「スコア登録準備」から行ってください。登録はまだ行われていません。");
        }
    }
    // The API's limit per client address, before any database work.
    if (route.rate == SiteRoute::RateClass::Api) {
        const std::string& client = request.http.client;
        const std::string key = AddressLimitKey(client);
        if (const std::int64_t wait = apiLimiter_.Take(key.empty() ? client : key)) {
            HttpResponse r = JsonProblem(429, "too many requests from this address");
            r.SetHeader("Retry-After", std::to_string(wait));
            return r;
        }
    }
    return std::nullopt;
}

HttpResponse Site::Busy(const HttpRequest& request) {
    const SiteRoute* route = RouteOf(request.target);
    HttpResponse r =
        route && route->rate == SiteRoute::RateClass::Api
            ? JsonProblem(503, "too many requests wait for the database; try again shortly")
            : Problem(503, "ただいま混み合っています",
                      "しばらくしてから、もう一度お試しください。登録はまだ行われていません。");
    r.SetHeader("Retry-After", "2");
    return r;
}

HttpResponse Site::Handle(const HttpRequest& request, StoreSession* session) {
    if (auto answer = Answer(request))
        return *answer;
    return Serve(request, session);
}

HttpResponse Site::Serve(const HttpRequest& request, StoreSession* session) {
    if (!session) {
        Contact(true);
        if (config_.metrics)
            config_.metrics->DatabaseUnavailable();
        return Unavailable();
    }
    const RequestTarget target(request.target);
    const SiteRoute* route = FindRoute(target.path);
    const auto* serve = route ? std::get_if<SiteRoute::Server>(&route->handler) : nullptr;
    // What needs no database is Answer's (which Handle and the HTTP adapter ask first).
    if (!serve)
        return *Answer(request);
    try {
        HttpResponse answer = (this->**serve)({request, target.path, target.query}, *session);
        Contact(false);
        return answer;
    } catch (const StoreError& e) {
        // What the database said goes to the log, never into the page.
        Log(RequestPlace(request.method, request.target), e.what());
        if (config_.metrics)
            config_.metrics->StatementFailed();
        // A statement cut off at its time limit, or turned back, leaves the database answering:
        // /healthz says it is down only when the connection no longer answers.
        Contact(!session->Alive());
        return route->rate == SiteRoute::RateClass::Api
                   ? JsonProblem(503, "the database is not available")
                   : Unavailable();
    }
}

void Site::Check(StoreSession* session) {
    // No session: why the database could not be opened is in the log already.
    if (!session) {
        Contact(true);
        return;
    }
    try {
        session->Upkeep().Ping();
        Contact(false);
    } catch (const StoreError& e) {
        Log("the health check", e.what());
        if (config_.metrics)
            config_.metrics->DatabaseUnavailable();
        Contact(true);
    }
}

void Site::Maintain(StoreSession* session) {
    if (!session)
        return;
    try {
        const std::int64_t before = Now() - std::int64_t(config_.keepAddressDays) * 86400;
        for (int batch = 0; batch < kEraseBatches; ++batch)
            if (session->Upkeep().EraseAddresses(before, kEraseBatch) < kEraseBatch)
                break;
        if (config_.metrics)
            config_.metrics->SetModerationTotals(session->Moderation().ModerationTotals());
    } catch (const StoreError& e) {
        Log("upkeep", e.what());
    }
}

void Site::Contact(bool failed) {
    // Answering again after it had been lost: the database is reached anew.
    if (databaseDown_.exchange(failed, std::memory_order_relaxed) && !failed && config_.metrics)
        config_.metrics->Reconnected();
}

void Site::Log(std::string_view where, std::string_view cause) const {
    const std::string line = FailureLine(where, cause);
    if (config_.log)
        config_.log(line);
    else
        WriteToStandardError(line);
}

HttpResponse Site::Register(const SiteRequest& request, StoreSession& session) {
    const std::string& client = request.http.client;
    const RegistrationResult decoded = DecodeRegistration(request.query, config_.key);
    if (decoded.problem != RegistrationProblem::None) {
        if (config_.metrics)
            config_.metrics->Refused(decoded.problem);
        return Problem(400, "登録できませんでした", ProblemText(decoded.problem));
    }

    const Registration& r = decoded.registration;
    NewRegistration row;
    row.mode = r.mode;
    row.name = r.name;
    row.url = r.url;
    row.record = r.record;
    row.speed = r.decoded.Speed;
    row.playedAt = r.decoded.Time.toString(QStringLiteral("HH:mm:ss")).toStdString();
    row.score = r.decoded.Score;
    row.success = r.decoded.Success;
    row.failer = r.decoded.Failer;

    const std::int64_t now = Now();
    const RegisterOutcome outcome = session.Registrations().Register(row, client, now);
    if (outcome.outcome == StoreOutcome::Banned) {
        if (config_.metrics)
            config_.metrics->Refused(Refusal::Ban);
        return Problem(403, "登録を受け付けられませんでした",
                       "この名前、またはこの場所からの登録は、ランキングの管理者により"
                       "受け付けないことになっています。");
    }
    if (outcome.outcome == StoreOutcome::MinuteQuota || outcome.outcome == StoreOutcome::DayQuota ||
        outcome.outcome == StoreOutcome::NameQuota) {
        if (config_.metrics)
            config_.metrics->Refused(
                outcome.outcome == StoreOutcome::MinuteQuota ? Refusal::MinuteQuota
                : outcome.outcome == StoreOutcome::DayQuota  ? Refusal::DayQuota
                                                             : Refusal::NameQuota);
        const char* rule = outcome.outcome == StoreOutcome::MinuteQuota
                               ? "同じ場所からの登録が、1分間に受け付けられる数を超えました。"
                           : outcome.outcome == StoreOutcome::DayQuota
                               ? "同じ場所からの登録が、1日に受け付けられる数を超えました。"
                               : "同じ名前での登録が、1日に受け付けられる数を超えました。";
        const std::string text = std::string(rule) + QuotaWait(outcome.retryAfter) +
                                 "ほどたってから、もう一度お試しください。";
        HttpResponse response = Problem(429, "登録を受け付けられませんでした", text);
        response.SetHeader("Retry-After", std::to_string(outcome.retryAfter));
        return response;
    }

    if (config_.metrics) {
        if (outcome.outcome == StoreOutcome::Duplicate)
            config_.metrics->Reloaded();
        else
            config_.metrics->Stored();
    }
    RegisteredPage page = AnswerPage(row, outcome);
    try {
        AddStandings(page, session);
    } catch (const StoreError& e) {
        // Stored all the same: the answer says so, with the ranks it was stored with.
        Log("the standings of a registration", e.what());
        page.distribution = {};
        page.around.reset();
    }
    return Html(200, RegisteredPageHtml(page), "no-store");
}

HttpResponse Site::Ranking(const SiteRequest& request, StoreSession& session) {
    const QueryParameters p(request.query);
    const auto mode = ModeParameter(p);
    const auto period = PeriodParameter(p);
    if (!mode || !period)
        return Problem(400, "表示できませんでした",
                       "モードは 4 か 3、期間は today・week・all のどれかを指定してください。");
    const BoardKey board = BoardAt(*period, Now());
    const auto key = std::make_tuple(*mode, int(board.period), board.start);

    // A page rendered not too long ago, with nothing registered since: not through this
    // server (its own count), and not through any other process on the database (the
    // database's version, asked before the page's rows are read, so that a page is never
    // taken for newer than it is).
    const std::uint64_t generation = store_.Generation();
    const QString version = session.DataVersion();
    const auto now = std::chrono::steady_clock::now();
    {
        const std::lock_guard lock(cacheMutex_);
        const auto it = listCache_.find(key);
        if (it != listCache_.end() && it->second.generation == generation &&
            it->second.version == version && now - it->second.made < config_.listCacheAge) {
            if (config_.metrics)
                config_.metrics->ListCache(true);
            return Html(200, *it->second.body);
        }
    }
    if (config_.metrics)
        config_.metrics->ListCache(false);
    auto body = std::make_shared<const std::string>(
        RankingPageHtml(*mode, *period, session.Boards().Board(*mode, board, 0, 100)));
    {
        const std::lock_guard lock(cacheMutex_);
        // Pages of past days and weeks are never asked for again.
        std::erase_if(listCache_, [&](const auto& entry) {
            return std::get<1>(entry.first) == int(board.period) &&
                   std::get<2>(entry.first) != board.start;
        });
        listCache_[key] = {generation, version, now, body};
    }
    return Html(200, *body);
}

HttpResponse Site::Player(const SiteRequest& request, StoreSession& session) {
    const QueryParameters p(request.query);
    const auto mode = ModeParameter(p);
    const std::string name = p.Get("name");
    const auto before = NumberParameter(p, "before", 0, 1, 9'999'999'999);
    if (!mode || name.empty() || name.size() > kMaxNameLength || !before)
        return Problem(400, "表示できませんでした",
                       "名前（15文字まで）と、モード 4 か 3 を指定してください。");
    const bool paged = p.Has("before");
    const std::int64_t now = Now();
    // The page shows today's and this week's boards: a new day is a new page.
    const std::string key = std::to_string(*mode) + ' ' + std::to_string(SiteDay(now)) + ' ' +
                            std::to_string(paged ? *before : 0) + ' ' + name;
    // Fresh by the list's rule: see Ranking.
    const std::uint64_t generation = store_.Generation();
    const QString version = session.DataVersion();
    const auto made = std::chrono::steady_clock::now();
    if (const auto kept = playerCache_.Find(key, generation, version, made))
        return Html(kept->status, kept->body);

    PlayerPage page;
    page.name = name;
    page.mode = *mode;
    page.paged = paged;
    page.history = session.Players().History(
        *mode, name, paged ? std::optional(*before) : std::nullopt, kPlayerPageRows, now);
    // A name that has nothing shown in the mode is no page of the site's.
    const bool known = !page.history.registrations.empty() || page.history.best[2] || paged;
    auto answer = std::make_shared<const PageCache::Page>(
        PageCache::Page{known ? 200 : 404, PlayerPageHtml(page)});
    playerCache_.Keep(key, generation, version, made, answer);
    return Html(answer->status, answer->body);
}

HttpResponse Site::ApiBoard(const SiteRequest& request, StoreSession& session) {
    const QueryParameters p(request.query);
    const auto mode = ModeParameter(p);
    const auto period = PeriodParameter(p);
    const auto offset = NumberParameter(p, "offset", 0, 0, kMaxApiOffset);
    const auto limit = NumberParameter(p, "limit", 100, 1, 100);
    const auto after = p.Has("after") ? PositionParameter(p.Get("after")) : BoardPosition{};
    if (!mode || !period || !offset || !limit || !after)
        return JsonProblem(400, "mode is 3 or 4, period is today, week or all, offset is 0 to "
                                "1000, limit is 1 to 100, and after is the next of a page "
                                "(SCORE.ID)");
    const BoardKey board = BoardAt(*period, Now());
    const auto rows = session.Boards().Board(*mode, board, *offset, int(*limit),
                                             p.Has("after") ? after : std::nullopt);
    // Where the next page starts, while this one was full.
    QJsonValue next;
    if (!rows.empty() && std::int64_t(rows.size()) == *limit)
        next = Q(std::to_string(rows.back().score) + "." + std::to_string(rows.back().id));
    return Json(200, QJsonObject{{QStringLiteral("mode"), *mode},
                                 {QStringLiteral("period"), Q(std::string(PeriodName(*period)))},
                                 {QStringLiteral("offset"), qint64(*offset)},
                                 {QStringLiteral("entries"), RowsJson(rows)},
                                 {QStringLiteral("next"), next}});
}

HttpResponse Site::ApiAround(const SiteRequest& request, StoreSession& session) {
    const QueryParameters p(request.query);
    const auto mode = ModeParameter(p);
    const auto period = PeriodParameter(p);
    const std::string name = p.Get("name");
    if (!mode || !period || name.empty() || name.size() > kMaxNameLength)
        return JsonProblem(400, "mode is 3 or 4, period is today, week or all, and a name of 1 "
                                "to 15 characters is needed");
    const BoardKey board = BoardAt(*period, Now());
    // Five rows on either side of the name's own.
    const auto around = session.Boards().Around(*mode, board, name, 5);
    if (!around)
        return JsonProblem(404, "the name has no score on this board");
    return Json(200, QJsonObject{{QStringLiteral("mode"), *mode},
                                 {QStringLiteral("period"), Q(std::string(PeriodName(*period)))},
                                 {QStringLiteral("name"), Q(name)},
                                 {QStringLiteral("rank"), qint64(around->rows[around->own].rank)},
                                 {QStringLiteral("entries"), RowsJson(around->rows)}});
}

HttpResponse Site::ApiDistribution(const SiteRequest& request, StoreSession& session) {
    const QueryParameters p(request.query);
    const auto mode = ModeParameter(p);
    const auto period = PeriodParameter(p);
    const auto buckets = NumberParameter(p, "buckets", kHistogramBuckets, 1, kMaxApiBuckets);
    if (!mode || !period || !buckets)
        return JsonProblem(400, "mode is 3 or 4, period is today, week or all, and buckets is 1 "
                                "to 100");
    const Distribution d =
        session.Standings().BoardDistribution(*mode, BoardAt(*period, Now()), int(*buckets));
    QJsonArray bars;
    for (std::size_t i = 0; i < d.buckets.size(); ++i)
        bars.append(QJsonObject{{QStringLiteral("from"), qint64(d.BucketLow(i))},
                                {QStringLiteral("to"), qint64(d.BucketHigh(i))},
                                {QStringLiteral("names"), qint64(d.buckets[i])}});
    QJsonArray thresholds;
    for (const Distribution::Threshold& t : d.thresholds)
        thresholds.append(
            QJsonObject{{QStringLiteral("top"), t.top},
                        {QStringLiteral("score"), t.score ? QJsonValue(*t.score) : QJsonValue()}});
    return Json(200, QJsonObject{{QStringLiteral("mode"), *mode},
                                 {QStringLiteral("period"), Q(std::string(PeriodName(*period)))},
                                 {QStringLiteral("names"), qint64(d.names)},
                                 {QStringLiteral("buckets"), bars},
                                 {QStringLiteral("percentiles"), thresholds}});
}

HttpResponse Site::GamePage(const SiteRequest&) const {
    return Html(200, gamePage_);
}

HttpResponse Site::Stylesheet(const SiteRequest&) const {
    HttpResponse r;
    r.contentType = "text/css; charset=utf-8";
    r.body = stylesheet_;
    r.SetHeader("Cache-Control", "public, max-age=3600");
    return r;
}

HttpResponse Site::Download(const SiteRequest& request) const {
    const std::string_view name = request.path.substr(kDownloadsPath.size());
    for (const DownloadFile& file : config_.downloads) {
        if (file.name != name)
            continue;
        HttpResponse r;
        r.contentType = name.ends_with(".deb") ? "application/vnd.debian.binary-package"
                                               : "application/octet-stream";
        r.sharedBody = file.bytes;
        r.SetHeader("Content-Disposition", "attachment");
        r.SetHeader("Cache-Control", "public, max-age=300");
        return r;
    }
    return Problem(404, "ファイルが見つかりません", "このファイルは配布していません。");
}

HttpResponse Site::Health(const SiteRequest&) const {
    HttpResponse r;
    r.contentType = "text/plain; charset=utf-8";
    r.SetHeader("Cache-Control", "no-store");
    if (databaseDown_.load(std::memory_order_relaxed)) {
        r.status = 503;
        r.body = "database unavailable\n";
    } else {
        r.body = "ok\n";
    }
    return r;
}

// Whether the site can serve now: the database answered at the last contact (as /healthz, which
// stays the check that the process lives).
HttpResponse Site::Readiness(const SiteRequest& request) const {
    HttpResponse r = Health(request);
    if (r.status == 200)
        r.body = "ready\n";
    return r;
}
