// SPDX-License-Identifier: MIT
#pragma once
// The ranking site: every address it answers, as functions from a request to its answer. The
// HTTP library's adapter (HttpServer) calls Handle from its threads; tests call it directly.
//
//   /soft/zmr/record.cgi?RECORD&MODE&NAME&URL   a registration, as the game composes it
//   /soft/zmr/ranking.cgi?mode=4&period=week    the list (periods: today, week, all)
//   /?zmr                                       the game's page
//   /soft/zmr/zanmira.css                       the stylesheet
//   /api/v1/ranking?mode=&period=&offset=&limit=&after=, /api/v1/ranking/around?mode=&period=&name=
//   /healthz

#include "base/RecordKey.h"
#include "server/Http.h"
#include "server/Periods.h"
#include "server/RateLimiter.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

class Store;
class StoreSession;

struct TSiteConfig {
    RecordKey key = RecordKey::Build();
    // Seconds since 1970-01-01 UTC; the system clock when empty.
    std::function<std::int64_t()> now;
    // How long a rendered list page may be served again while no registration came in
    // (through this server or any other on the same database).
    std::chrono::milliseconds listCacheAge{1000};
    // API requests per client address and minute (an IPv6 /64 counts as one address).
    int apiPerMinute = 60;
};

class Site {
public:
    explicit Site(Store& store, TSiteConfig config = {});
    ~Site();

    // The answer to a request, using the calling thread's store session; a null session (the
    // database could not be opened for this thread) gives 503 where the database is needed.
    THttpResponse Handle(const THttpRequest& request, StoreSession* session);

    // Longest request target the site reads; longer ones get 414.
    static constexpr std::size_t kMaxTarget = 2048;
    // The deepest page the API's offset reaches; further down, pages follow one another by
    // their "next".
    static constexpr std::int64_t kMaxApiOffset = 1000;

private:
    THttpResponse Register(std::string_view query, const std::string& client,
                           StoreSession& session);
    THttpResponse Ranking(std::string_view query, StoreSession& session);
    THttpResponse ApiBoard(std::string_view query, StoreSession& session);
    THttpResponse ApiAround(std::string_view query, StoreSession& session);
    THttpResponse Health(StoreSession* session);
    std::int64_t Now() const;

    Store& store_;
    TSiteConfig config_;
    std::string gamePage_, stylesheet_;
    RateLimiter apiLimiter_;

    struct TCachedPage {
        std::uint64_t generation = 0;
        QString version;
        std::chrono::steady_clock::time_point made;
        std::shared_ptr<const std::string> body;
    };
    std::mutex cacheMutex_;
    std::map<std::tuple<int, int, std::int64_t>, TCachedPage> listCache_;
};
