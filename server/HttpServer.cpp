#include "server/HttpServer.h"

#include "server/Site.h"
#include "server/Store.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The calling worker's store session, opened on its first request and again after a failure.
struct TWorkerState {
    Store* store = nullptr;
    std::unique_ptr<StoreSession> session;
    Clock::time_point started{};
};
thread_local TWorkerState* tWorker = nullptr;

// The library's thread pool, but every worker keeps its own database connection, opened and
// closed in that thread.
class SessionPool : public httplib::TaskQueue {
public:
    SessionPool(std::size_t threads, Store& store, std::function<void(std::string_view)> log)
        : store_(store), log_(std::move(log)) {
        for (std::size_t i = 0; i < threads; ++i)
            threads_.emplace_back([this] { Work(); });
    }

    void enqueue(std::function<void()> job) override {
        {
            const std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }

    // Lets the queued and running jobs finish, then ends the workers.
    void shutdown() override {
        {
            const std::lock_guard lock(mutex_);
            shutdown_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
        threads_.clear();
    }

private:
    void Work() {
        TWorkerState state;
        state.store = &store_;
        tWorker = &state;
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return shutdown_ || !jobs_.empty(); });
                if (jobs_.empty())
                    break;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
        state.session.reset();
        tWorker = nullptr;
    }

    Store& store_;
    std::function<void(std::string_view)> log_;
    std::vector<std::thread> threads_;
    std::deque<std::function<void()>> jobs_;
    bool shutdown_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
};

std::int64_t UnixMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void WriteToStandardError(std::string_view line) {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The worker's session, opened if need be; null when the database cannot be opened now.
StoreSession* WorkerSession(const std::function<void(std::string_view)>& log) {
    if (!tWorker)
        return nullptr;
    if (!tWorker->session) {
        try {
            tWorker->session = tWorker->store->OpenSession();
        } catch (const StoreError& e) {
            log(std::string("zanmira-ranking: the database cannot be opened: ") + e.what());
        }
    }
    return tWorker->session.get();
}

} // namespace

std::string AccessLogLine(std::int64_t unixMicroseconds, std::string_view client,
                          std::string_view method, std::string_view target, int status,
                          std::int64_t microseconds) {
    const std::time_t seconds = std::time_t(unixMicroseconds / 1'000'000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char time[64];
    std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  int(unixMicroseconds / 1000 % 1000));
    // The query holds the player's name and URL: it never reaches the log.
    const std::string_view path = target.substr(0, target.find('?'));
    std::string line = time;
    line += ' ';
    line += client.empty() ? std::string_view("-") : client;
    line += ' ';
    auto append = [&line](std::string_view text, std::size_t most) {
        for (char c : text.substr(0, most)) {
            const auto b = static_cast<unsigned char>(c);
            if (b > 0x20 && b < 0x7F && b != '\\') {
                line += c;
            } else {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
                line += escaped;
            }
        }
        if (text.size() > most)
            line += "...";
    };
    append(method.empty() ? std::string_view("-") : method, 16);
    line += ' ';
    append(path.empty() ? std::string_view("-") : path, 200);
    line += ' ' + std::to_string(status) + ' ' + std::to_string(microseconds) + "us";
    return line;
}

struct HttpServer::Impl {
    Impl(Site& s, Store& st, THttpServerConfig c) : site(s), store(st), config(std::move(c)) {}
    Site& site;
    Store& store;
    THttpServerConfig config;
    httplib::Server server;
    std::atomic<bool> stopping{false};
    std::atomic<bool> running{false};
};

HttpServer::HttpServer(Site& site, Store& store, THttpServerConfig config)
    : d_(std::make_unique<Impl>(site, store, std::move(config))) {
    if (!d_->config.log)
        d_->config.log = WriteToStandardError;
    Impl& d = *d_;
    httplib::Server& s = d.server;
    const std::size_t threads = std::size_t(std::max(1, d.config.threads));
    auto log = d.config.log;
    s.new_task_queue = [threads, &store, log] { return new SessionPool(threads, store, log); };

    // What a request may hold: the library bounds the request line and each header line
    // (8 KiB); no address of the site takes a body.
    s.set_payload_max_length(8 * 1024);
    s.set_read_timeout(5, 0);
    s.set_write_timeout(5, 0);
    s.set_keep_alive_timeout(2);
    s.set_keep_alive_max_count(1000);
    s.set_tcp_nodelay(true);
    s.set_default_headers({
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy", "default-src 'none'; style-src 'self'; base-uri 'none'; "
                                    "form-action 'none'; frame-ancestors 'none'"},
        {"Referrer-Policy", "strict-origin-when-cross-origin"},
    });

    s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        if (tWorker)
            tWorker->started = Clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    auto handle = [&d, log](const httplib::Request& req, httplib::Response& res) {
        THttpRequest request{req.method, req.target, req.remote_addr};
        StoreSession* session = WorkerSession(log);
        THttpResponse answer = d.site.Handle(request, session);
        res.status = answer.status;
        for (auto& [name, value] : answer.headers)
            res.set_header(name, value);
        res.set_content(std::move(answer.body), answer.contentType);
    };
    // Any path, newlines included (the library matches the decoded path).
    const std::string any = R"([\s\S]*)";
    s.Get(any, handle);
    s.Post(any, handle);
    s.Put(any, handle);
    s.Patch(any, handle);
    s.Delete(any, handle);
    s.Options(any, handle);
    s.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
            res.status = 500;
            res.set_content("internal error\n", "text/plain; charset=utf-8");
        });
    s.set_logger([log](const httplib::Request& req, const httplib::Response& res) {
        std::int64_t micros = 0;
        if (tWorker && tWorker->started != Clock::time_point{}) {
            micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() -
                                                                           tWorker->started)
                         .count();
            tWorker->started = {};
        }
        log(AccessLogLine(UnixMicroseconds(), req.remote_addr, req.method, req.target, res.status,
                          micros));
    });
}

HttpServer::~HttpServer() {
    Stop();
}

int HttpServer::Bind(const std::string& host, int port) {
    if (port == 0)
        return d_->server.bind_to_any_port(host);
    return d_->server.bind_to_port(host, port) ? port : -1;
}

bool HttpServer::Run() {
    if (d_->stopping)
        return true;
    d_->running = true;
    const bool served = d_->server.listen_after_bind();
    d_->running = false;
    return served || d_->stopping;
}

void HttpServer::Stop() {
    d_->stopping = true;
    d_->server.stop();
}

bool HttpServer::Running() const {
    return d_->running;
}
