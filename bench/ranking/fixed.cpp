// SPDX-License-Identifier: MIT
// The reference of the ranking benchmark: the server's own HTTP layer, with the same threads
// headers and log lines, answering every request with one page held in memory: the list page of DB
// as the site renders it, so that both send the same bytes.
//
//   bench_ranking_fixed DB [THREADS]    serves on a free loopback port, named on standard error

#include "server/http/HttpServer.h"
#include "server/site/Pages.h"
#include "server/store/Store.h"
#include "server/store/StoreBoards.h"

#include <QCoreApplication>
#include <QDateTime>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_ranking_fixed DB [THREADS]\n");
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    QCoreApplication app(argc, argv);
    std::string page;
    try {
        Store store(QString::fromLocal8Bit(argv[1]));
        const auto board = boardAt(Period::All, QDateTime::currentSecsSinceEpoch());
        page =
            rankingPageHtml(4, Period::All, store.openSession()->boards().board(4, board, 0, 100));
    } catch (const StoreError& e) {
        std::fprintf(stderr, "bench_ranking_fixed: %s\n", e.what());
        return 1;
    }

    HttpServerConfig config;
    config.ioThreads = argc > 2 ? std::atoi(argv[2]) : 2;
    config.maxConnections = 10000;
    config.maxConnectionsPerAddress = 10000;
    HttpServer server(HttpHandlers{[&page](const HttpRequest&) {
                                       HttpResponse r;
                                       r.contentType = "text/html; charset=utf-8";
                                       r.body = page;
                                       r.setHeader("Cache-Control", "no-cache");
                                       return std::optional<HttpResponse>(r);
                                   },
                                   {},
                                   {}},
                      config);
    const int port = server.bind("127.0.0.1", 0);
    if (port < 0)
        return 1;
    std::fprintf(stderr, "bench_ranking_fixed: serving http://127.0.0.1:%d/ (%zu bytes)\n", port,
                 page.size());
    std::fflush(stderr);
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stop, &signal);
        server.stop();
    });
    server.run();
    stopper.join();
    return 0;
}
