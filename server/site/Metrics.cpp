// SPDX-License-Identifier: MIT
#include "server/site/Metrics.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include <algorithm>
#include <sstream>

namespace {

struct RouteName {
    Route route;
    std::string_view path;
    const char* label;
};
constexpr RouteName kRoutes[] = {
    {Route::Game, "/", "game"},
    {Route::Stylesheet, "/soft/zmr/zanmira.css", "stylesheet"},
    {Route::Register, "/soft/zmr/record.cgi", "register"},
    {Route::Ranking, "/soft/zmr/ranking.cgi", "ranking"},
    {Route::ApiRanking, "/api/v1/ranking", "api_ranking"},
    {Route::ApiAround, "/api/v1/ranking/around", "api_around"},
    {Route::Healthz, "/healthz", "healthz"},
    {Route::Readyz, "/readyz", "readyz"},
};

// The reason labels of the decoding's problems, by RegistrationProblem (None first, unused).
constexpr const char* kProblemReasons[] = {"",
                                           "fields",
                                           "record",
                                           "mode",
                                           "counts",
                                           "pace",
                                           "speed",
                                           "score",
                                           "low_score",
                                           "name",
                                           "url_encoding",
                                           "url_characters",
                                           "url_direction",
                                           "url_length"};
constexpr const char* kRefusalReasons[] = {"minute_quota", "day_quota", "name_quota", "other_site",
                                           "ban"};
// As the moderation log names them ("ban-name"), with "_" for "-" in the label.
constexpr const char* kModerationActions[] = {"hide",  "unhide",    "ban-name", "ban-address",
                                              "unban", "clear-url", "purge"};

// Seconds: from a page out of the cache to a statement cut off at its time limit.
const prometheus::Histogram::BucketBoundaries kLatencyBuckets = {
    0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

} // namespace

Route RouteOf(std::string_view target) {
    const std::string_view path = target.substr(0, target.find('?'));
    for (const RouteName& r : kRoutes)
        if (path == r.path)
            return r.route;
    return Route::Other;
}

const char* RouteLabel(Route route) {
    for (const RouteName& r : kRoutes)
        if (r.route == route)
            return r.label;
    return "other";
}

ServerMetrics::ServerMetrics() : registry_(std::make_shared<prometheus::Registry>()) {
    using prometheus::BuildCounter;
    using prometheus::BuildGauge;
    using prometheus::BuildHistogram;
    prometheus::Registry& r = *registry_;

    requestFamily_ = &BuildCounter()
                          .Name("zanmira_http_requests_total")
                          .Help("Requests answered, by route and status.")
                          .Register(r);
    auto& latency = BuildHistogram()
                        .Name("zanmira_http_request_duration_seconds")
                        .Help("Time from a request's first byte to the last byte of its answer, "
                              "by route.")
                        .Register(r);
    for (std::size_t i = 0; i < kRouteCount; ++i)
        latency_[i] = &latency.Add({{"route", RouteLabel(Route(i))}}, kLatencyBuckets);

    stored_ = &BuildCounter()
                   .Name("zanmira_registrations_stored_total")
                   .Help("Registrations stored.")
                   .Register(r)
                   .Add({});
    reloaded_ = &BuildCounter()
                     .Name("zanmira_registration_reloads_total")
                     .Help("Registrations sent again once stored, answered as registered.")
                     .Register(r)
                     .Add({});
    auto& refused = BuildCounter()
                        .Name("zanmira_registrations_refused_total")
                        .Help("Registrations not stored, by reason: a rule of the record, the "
                              "name or the URL, a quota, another site's page, a ban.")
                        .Register(r);
    for (std::size_t i = 1; i < problems_.size(); ++i)
        problems_[i] = &refused.Add({{"reason", kProblemReasons[i]}});
    for (std::size_t i = 0; i < refusals_.size(); ++i)
        refusals_[i] = &refused.Add({{"reason", kRefusalReasons[i]}});

    auto& errors = BuildCounter()
                       .Name("zanmira_database_errors_total")
                       .Help("Database failures: a statement that failed or was cut off, or no "
                             "connection to be had.")
                       .Register(r);
    statementErrors_ = &errors.Add({{"kind", "statement"}});
    unavailable_ = &errors.Add({{"kind", "unavailable"}});
    reconnects_ =
        &BuildCounter()
             .Name("zanmira_database_reconnects_total")
             .Help("Times the database answered again after it had been found unreachable.")
             .Register(r)
             .Add({});
    databaseUp_ = &BuildGauge()
                       .Name("zanmira_database_up")
                       .Help("1 when the database answered at the last contact, else 0 (what "
                             "/readyz says).")
                       .Register(r)
                       .Add({});
    databaseUp_->Set(1);

    auto& cache = BuildCounter()
                      .Name("zanmira_list_cache_requests_total")
                      .Help("List pages asked for, by whether the cache had them (hit) or they "
                            "were made anew (miss).")
                      .Register(r);
    cacheHits_ = &cache.Add({{"result", "hit"}});
    cacheMisses_ = &cache.Add({{"result", "miss"}});

    openConnections_ = &BuildGauge()
                            .Name("zanmira_open_connections")
                            .Help("Client connections open on the site's listener.")
                            .Register(r)
                            .Add({});

    auto& moderation =
        BuildCounter()
            .Name("zanmira_moderation_actions_total")
            .Help("Moderation actions in the site's log (from every admin command), by action.")
            .Register(r);
    for (std::size_t i = 0; i < moderation_.size(); ++i) {
        std::string label = kModerationActions[i];
        std::replace(label.begin(), label.end(), '-', '_');
        moderation_[i] = &moderation.Add({{"action", label}});
    }
}

ServerMetrics::~ServerMetrics() = default;

prometheus::Counter& ServerMetrics::RequestCounter(Route route, int status) {
    // A status the server never sends would have no slot: it counts as 500.
    if (status < kLeastStatus || status >= kLeastStatus + kStatuses)
        status = 500;
    auto& slot = requests_[std::size_t(route)][std::size_t(status - kLeastStatus)];
    if (prometheus::Counter* counter = slot.load(std::memory_order_acquire))
        return *counter;
    const std::lock_guard lock(requestsMutex_);
    if (prometheus::Counter* counter = slot.load(std::memory_order_relaxed))
        return *counter;
    prometheus::Counter& counter =
        requestFamily_->Add({{"route", RouteLabel(route)}, {"status", std::to_string(status)}});
    slot.store(&counter, std::memory_order_release);
    return counter;
}

void ServerMetrics::Request(std::string_view target, int status, std::chrono::microseconds took) {
    const Route route = RouteOf(target);
    RequestCounter(route, status).Increment();
    latency_[std::size_t(route)]->Observe(double(took.count()) / 1e6);
}

void ServerMetrics::Stored() {
    stored_->Increment();
}

void ServerMetrics::Reloaded() {
    reloaded_->Increment();
}

void ServerMetrics::Refused(RegistrationProblem problem) {
    const auto i = std::size_t(problem);
    if (i > 0 && i < problems_.size())
        problems_[i]->Increment();
}

void ServerMetrics::Refused(Refusal reason) {
    refusals_[std::size_t(reason)]->Increment();
}

void ServerMetrics::StatementFailed() {
    statementErrors_->Increment();
}

void ServerMetrics::DatabaseUnavailable() {
    unavailable_->Increment();
}

void ServerMetrics::Reconnected() {
    reconnects_->Increment();
}

void ServerMetrics::ListCache(bool hit) {
    (hit ? cacheHits_ : cacheMisses_)->Increment();
}

void ServerMetrics::SetModerationTotals(
    const std::vector<std::pair<std::string, std::int64_t>>& totals) {
    for (const auto& [action, total] : totals)
        for (std::size_t i = 0; i < moderation_.size(); ++i)
            if (action == kModerationActions[i] && double(total) > moderation_[i]->Value())
                moderation_[i]->Increment(double(total) - moderation_[i]->Value());
}

void ServerMetrics::SetOpenConnections(std::size_t count) {
    openConnections_->Set(double(count));
}

void ServerMetrics::SetDatabaseUp(bool up) {
    databaseUp_->Set(up ? 1 : 0);
}

std::string ServerMetrics::Text() const {
    std::ostringstream out;
    prometheus::TextSerializer().Serialize(out, registry_->Collect());
    return out.str();
}
