// SPDX-License-Identifier: MIT
// zanmira-ranking: the ranking site's server. See `zanmira-ranking --help` and the README's
// "Running the ranking site".

#include "server/Options.h"
#include "server/PeriodicTask.h"
#include "server/admin/AdminCommand.h"
#include "server/http/HttpServer.h"
#include "server/http/MetricsEndpoint.h"
#include "server/site/Metrics.h"
#include "server/site/Site.h"
#include "server/store/Store.h"
#include "server/store/ThreadSession.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

namespace {

void Print(FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
}

// The limit of open files, raised first to its hard limit: every connection is one.
long long OpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur == RLIM_INFINITY ? 1'000'000LL : static_cast<long long>(limit.rlim_cur);
}

} // namespace

int main(int argc, char** argv) {
    // SIGTERM and SIGINT are taken by one thread of ours (below); every other thread, the
    // library's included, starts with them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    // The SQL drivers are plugins, which Qt loads only with an application object.
    QCoreApplication app(argc, argv);
    // Moderation on the machine: done before any server starts, and instead of one.
    if (IsAdminCommand(app.arguments()))
        return RunAdminCommand(app.arguments(), stdout, stderr);
    const OptionsResult parsed = ParseOptions(app.arguments());
    if (!parsed.options) {
        Print(stdout, parsed.output);
        Print(stderr, parsed.errorMessage);
        return parsed.exitCode;
    }
    const ServerOptions& options = *parsed.options;

    std::unique_ptr<Store> store;
    try {
        store = std::make_unique<Store>(options.location, options.quota);
    } catch (const StoreError& e) {
        // Never the password: the location as described, without it.
        std::fprintf(stderr, "zanmira-ranking: %s: %s\n",
                     options.location.Describe().toUtf8().constData(), e.what());
        return 1;
    }
    ServerMetrics metrics;
    SiteConfig siteConfig{options.key, {}, std::chrono::milliseconds(1000)};
    siteConfig.apiPerMinute = options.apiPerMinute;
    siteConfig.downloads = options.downloads;
    siteConfig.metrics = &metrics;
    siteConfig.keepAddressDays = options.keepAddressDays;
    Site site(*store, siteConfig);
    HttpServerConfig config;
    config.workers = options.threads;
    config.ioThreads = options.ioThreads;
    config.queueLimit = std::size_t(options.queue);
    config.threadEnd = CloseThreadSession;
    config.quiet = [&site, &store] { site.Check(ThreadSession(*store)); };
    config.trustedProxies = options.trustedProxies;
    using std::chrono::seconds;
    config.readTimeout = seconds(options.headerTimeout);
    config.idleTimeout = seconds(options.idleTimeout);
    config.connectionLife = seconds(options.connectionLife);
    config.requestsPerConnection = options.requestsPerConnection;
    const int cap = ConnectionCap(OpenFileLimit(), options.threads);
    if (options.maxConnections > cap)
        std::fprintf(stderr,
                     "zanmira-ranking: --max-connections %d is more than the open file limit "
                     "allows; %d it is\n",
                     options.maxConnections, cap);
    config.maxConnections =
        std::size_t(options.maxConnections > 0 ? std::min(options.maxConnections, cap) : cap);
    config.maxConnectionsPerAddress = std::size_t(options.maxConnectionsPerAddress);
    config.observe = [&metrics](std::string_view target, int status,
                                std::chrono::microseconds took) {
        metrics.Request(target, status, took);
    };
    HttpServer server(
        HttpHandlers{[&site](const HttpRequest& request) { return site.Answer(request); },
                     [&site, &store](const HttpRequest& request) {
                         return site.Serve(request, ThreadSession(*store));
                     },
                     Site::Busy},
        config);
    std::string error;
    const int port = server.Bind(options.host, options.port, &error);
    if (port < 0) {
        std::fprintf(stderr, "zanmira-ranking: cannot listen on %s port %d: %s\n",
                     options.host.c_str(), options.port, error.c_str());
        return 1;
    }

    // The metrics on a listener of their own, under the site's time limits, with a few
    // connections (a scraper keeps one).
    HttpServerConfig metricsConfig;
    metricsConfig.ioThreads = 1;
    metricsConfig.workers = 1;
    metricsConfig.queueLimit = 1;
    metricsConfig.readTimeout = config.readTimeout;
    metricsConfig.idleTimeout = config.idleTimeout;
    metricsConfig.connectionLife = config.connectionLife;
    metricsConfig.requestsPerConnection = config.requestsPerConnection;
    metricsConfig.maxConnections = 16;
    metricsConfig.maxConnectionsPerAddress = 16;
    HttpServer metricsServer(HttpHandlers{[&metrics, &server, &site](const HttpRequest& request) {
                                              return std::optional(MetricsAnswer(request, [&] {
                                                  metrics.SetOpenConnections(
                                                      server.OpenConnections());
                                                  metrics.SetDatabaseUp(site.DatabaseUp());
                                                  return metrics.Text();
                                              }));
                                          },
                                          {},
                                          {}},
                             metricsConfig);
    const bool withMetrics = options.metricsPort >= 0;
    int metricsPort = -1;
    if (withMetrics) {
        metricsPort = metricsServer.Bind(options.metricsHost, options.metricsPort, &error);
        if (metricsPort < 0) {
            std::fprintf(stderr, "zanmira-ranking: cannot serve the metrics on %s port %d: %s\n",
                         options.metricsHost.c_str(), options.metricsPort, error.c_str());
            return 1;
        }
    }

    const auto url = [](const std::string& host, int p) {
        const bool v6 = host.find(':') != std::string::npos;
        return "http://" + std::string(v6 ? "[" : "") + host + (v6 ? "]" : "") + ":" +
               std::to_string(p) + "/";
    };
    if (withMetrics)
        std::fprintf(stderr, "zanmira-ranking: metrics at %smetrics\n",
                     url(options.metricsHost, metricsPort).c_str());
    std::fprintf(stderr, "zanmira-ranking: serving %s from %s, at most %zu connections\n",
                 url(options.host, port).c_str(), options.location.Describe().toUtf8().constData(),
                 config.maxConnections);
    std::fflush(stderr);

    // The first SIGTERM or SIGINT stops the server; a stop before it serves takes effect
    // when it starts.
    std::atomic<bool> finished{false};
    std::thread stopper([&server, &metricsServer, &stopSignals, &finished] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        if (!finished) {
            server.Stop();
            metricsServer.Stop();
        }
    });
    std::thread metricsThread;
    if (withMetrics)
        metricsThread = std::thread([&metricsServer] { metricsServer.Run(); });

    // Old client addresses erased, the moderation log's totals read, every 15 seconds.
    std::optional<PeriodicTask> upkeep;
    upkeep.emplace(
        std::chrono::seconds(15), [&site, &store] { site.Maintain(ThreadSession(*store)); },
        CloseThreadSession);

    const bool served = server.Run();
    upkeep.reset();
    metricsServer.Stop();
    if (metricsThread.joinable())
        metricsThread.join();
    finished = true;
    // Wakes the stopper if no signal came.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    std::fprintf(stderr, "zanmira-ranking: stopped\n");
    return served ? 0 : 1;
}
