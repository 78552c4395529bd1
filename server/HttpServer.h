// SPDX-License-Identifier: MIT
#pragma once
// The thin layer between the site and the HTTP library (Boost.Beast on Boost.Asio): a few
// threads that serve every connection, the limits on what a request may hold, one log line per
// answer, and a stop that lets the requests in flight finish.
//
// The handler runs on the serving threads and may block (the database); each thread keeps its
// own store session (ThreadSession.h), opened through the hooks below.

#include "server/Http.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct THttpServerConfig {
    int threads = 8;
    // Receives each log line (without its line end); standard error when empty.
    std::function<void(std::string_view)> log;
    // Run by each serving thread when it starts and before it ends.
    std::function<void()> threadStart, threadEnd;
    // How long a connection may wait before a request begins, take to send the rest of it, and
    // take to receive the answer.
    std::chrono::milliseconds idleTimeout{5000}, readTimeout{5000}, writeTimeout{5000};
    // The request line and headers together; a body (no address takes one) is read and
    // refused.
    std::size_t headerLimit = 8 * 1024;
    std::size_t bodyLimit = 8 * 1024;
    // Reverse proxies whose X-Forwarded-For / X-Real-IP is believed (ClientAddress.h).
    std::vector<std::string> trustedProxies;
};

using HttpHandler = std::function<THttpResponse(const THttpRequest&)>;

class HttpServer {
public:
    explicit HttpServer(HttpHandler handler, THttpServerConfig config = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds to an address ("127.0.0.1", "::1", "0.0.0.0", "::", a host name) and port; port 0
    // takes a free one. The bound port, or -1 with `error` set.
    int Bind(const std::string& host, int port, std::string* error = nullptr);
    // Serves until Stop; false when serving failed.
    bool Run();
    // From any thread, also before Run: takes no new connection, closes the idle ones, and
    // ends Run once the requests in flight are answered.
    void Stop();
    bool Running() const;

    struct Impl; // the connections' shared state (HttpServer.cpp)

private:
    std::unique_ptr<Impl> d_;
};

// The log line for one request: time (UTC), client, method, path without the query, status and
// microseconds. Bytes outside printable ASCII in the path are written as \xNN.
std::string AccessLogLine(std::int64_t unixMicroseconds, std::string_view client,
                          std::string_view method, std::string_view target, int status,
                          std::int64_t microseconds);
