// zanmira-ranking: the ranking site's server. See `zanmira-ranking --help` and the README's
// "Running the ranking site".

#include "server/HttpServer.h"
#include "server/Options.h"
#include "server/Site.h"
#include "server/Store.h"

#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>
#include <pthread.h>
#include <thread>

namespace {

void Print(FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), to);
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
    const TOptionsResult parsed = ParseOptions(app.arguments());
    if (!parsed.options) {
        Print(stdout, parsed.output);
        Print(stderr, parsed.errorMessage);
        return parsed.exitCode;
    }
    const TServerOptions& options = *parsed.options;

    std::unique_ptr<Store> store;
    try {
        store = std::make_unique<Store>(options.database, options.quota);
    } catch (const StoreError& e) {
        std::fprintf(stderr, "zanmira-ranking: %s: %s\n", options.database.toUtf8().constData(),
                     e.what());
        return 1;
    }
    Site site(*store, TSiteConfig{options.key, {}, std::chrono::milliseconds(1000)});
    HttpServer server(site, *store, THttpServerConfig{options.threads, {}});
    const int port = server.Bind(options.host, options.port);
    if (port < 0) {
        std::fprintf(stderr, "zanmira-ranking: cannot listen on %s port %d\n", options.host.c_str(),
                     options.port);
        return 1;
    }
    const bool v6 = options.host.find(':') != std::string::npos;
    std::fprintf(stderr, "zanmira-ranking: serving http://%s%s%s:%d/ from %s\n", v6 ? "[" : "",
                 options.host.c_str(), v6 ? "]" : "", port, options.database.toUtf8().constData());
    std::fflush(stderr);

    std::promise<void> finished;
    std::shared_future<void> done = finished.get_future().share();
    std::thread stopper([&server, &stopSignals, done] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        // A stop that comes before the server listens is repeated until it takes.
        do
            server.Stop();
        while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    });

    const bool served = server.Run();
    finished.set_value();
    // Wakes the signal thread if no signal came.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    std::fprintf(stderr, "zanmira-ranking: stopped\n");
    return served ? 0 : 1;
}
