// SPDX-License-Identifier: MIT
#include "server/site/Routes.h"

#include "server/site/Site.h"

RequestTarget::RequestTarget(std::string_view target) {
    const std::size_t mark = target.find('?');
    path = target.substr(0, mark);
    if (mark != std::string_view::npos)
        query = target.substr(mark + 1);
}

std::span<const SiteRoute> SiteRoutes() {
    using enum SiteRoute::Match;
    using enum SiteRoute::Methods;
    using enum SiteRoute::RateClass;
    // The players' pages, the API's distribution and the downloads are counted in the metrics
    // with the paths that no route takes.
    static constexpr SiteRoute routes[] = {
        // path, match, methods, handler, metrics label, rate class
        // The game's page (linked as "/?zmr").
        {kGamePath, Exact, Read, &Site::GamePage, "game", Page},
        {kStylesheetPath, Exact, Read, &Site::Stylesheet, "stylesheet", Page},
        // ?RECORD&MODE&NAME&URL: a registration, as the game composes it.
        {kRegisterPath, Exact, Store, &Site::Register, "register", Page},
        // ?mode=4&period=week: the list (periods: today, week, all).
        {kRankingPath, Exact, Read, &Site::Ranking, "ranking", Page},
        // ?name=NAME&mode=4&before=ID: a name's page, its registrations newest first.
        {kPlayerPath, Exact, Read, &Site::Player, kOtherRouteLabel, Page},
        // ?mode=&period=&offset=&limit=&after=
        {"/api/v1/ranking", Exact, Read, &Site::ApiBoard, "api_ranking", Api},
        // ?mode=&period=&name=
        {"/api/v1/ranking/around", Exact, Read, &Site::ApiAround, "api_around", Api},
        // ?mode=&period=&buckets=
        {"/api/v1/ranking/distribution", Exact, Read, &Site::ApiDistribution, kOtherRouteLabel,
         Api},
        // FILE: a file the host offers (--downloads).
        {kDownloadsPath, Folder, Read, &Site::Download, kOtherRouteLabel, Page},
        {"/healthz", Exact, Read, &Site::Health, "healthz", Page},
        {"/readyz", Exact, Read, &Site::Readiness, "readyz", Page},
    };
    return routes;
}

const SiteRoute* FindRoute(std::string_view path) {
    for (const SiteRoute& route : SiteRoutes())
        if (route.Takes(path))
            return &route;
    return nullptr;
}

const SiteRoute* RouteOf(std::string_view target) {
    return FindRoute(RequestTarget(target).path);
}

const char* RouteLabel(const SiteRoute* route) {
    return route ? route->label : kOtherRouteLabel;
}

std::size_t RouteIndex(const SiteRoute* route) {
    const std::span<const SiteRoute> routes = SiteRoutes();
    return route ? std::size_t(route - routes.data()) : routes.size();
}
