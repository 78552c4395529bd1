#pragma once
// The thin layer between the site and the HTTP library (cpp-httplib): a pool of worker threads,
// each with its own store session, the library's limits on what a request may hold, one log
// line per request, and a stop that lets the requests in flight finish.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class Site;
class Store;

struct THttpServerConfig {
    // Worker threads. The library gives each open connection a thread of its own for as long
    // as the connection is kept alive, so this bounds the connections served at once.
    int threads = 64;
    // Receives each log line (without its line end); standard error when empty.
    std::function<void(std::string_view)> log;
};

class HttpServer {
public:
    HttpServer(Site& site, Store& store, THttpServerConfig config = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds to an address ("127.0.0.1", "::1", "0.0.0.0") and port; port 0 takes a free one.
    // The bound port, or -1.
    int Bind(const std::string& host, int port);
    // Serves until Stop; false when serving failed.
    bool Run();
    // From any thread: takes no new connection and ends Run once the requests in flight are
    // answered. A call before Run has started serving makes Run return at once.
    void Stop();
    bool Running() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The log line for one request: time (UTC), client, method, path without the query, status and
// microseconds. Bytes outside printable ASCII in the path are written as \xNN.
std::string AccessLogLine(std::int64_t unixMicroseconds, std::string_view client,
                          std::string_view method, std::string_view target, int status,
                          std::int64_t microseconds);
