// SPDX-License-Identifier: MIT
#include "server/HttpServer.h"

#include "server/ClientAddress.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Wall-clock time for the log's time stamp; durations are measured with the steady Clock, which
// does not jump when the system time is set.
std::int64_t UnixMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

// Server threads log at the same time; the lock keeps a line and its line break together.
void WriteToStandardError(std::string_view line) {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Headers every answer carries: no page of the site needs a script, a frame or a foreign
// style sheet.
const std::pair<const char*, const char*> kCommonHeaders[] = {
    {"X-Content-Type-Options", "nosniff"},
    {"Content-Security-Policy", "default-src 'none'; style-src 'self'; base-uri 'none'; "
                                "form-action 'none'; frame-ancestors 'none'"},
    {"Referrer-Policy", "strict-origin-when-cross-origin"},
};

// The client may have gone already, and then there is no remote endpoint: the error code form
// yields "-" instead of an exception.
std::string PeerAddress(const tcp::socket& socket) {
    beast::error_code ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec)
        return "-";
    net::ip::address address = peer.address();
    // A listener on "::" sees IPv4 clients as ::ffff:a.b.c.d: one client, one name.
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    return address.to_string();
}

} // namespace

// Builds one line of six fields separated by spaces: time, client, method, path, status and
// duration. Method and path come from the client, so they are escaped and cut to length.
std::string AccessLogLine(std::int64_t unixMicroseconds, std::string_view client,
                          std::string_view method, std::string_view target, int status,
                          std::int64_t microseconds) {
    const std::time_t seconds = std::time_t(unixMicroseconds / 1'000'000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char time[64];
    // The milliseconds come from the same number as the seconds: 1'234'567 gives second 1 and 1234
    // % 1000 = 234, written "01.234Z". tm_year counts from 1900 and tm_mon from 0.
    std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  int(unixMicroseconds / 1000 % 1000));
    // The query holds the player's name and URL: it never reaches the log.
    const std::string_view path = target.substr(0, target.find('?'));
    std::string line = time;
    line += ' ';
    line += client.empty() ? std::string_view("-") : client;
    line += ' ';
    // The limit counts bytes of the input, not of the output: an escaped byte takes four
    // characters, so a path of 200 bytes can fill 800.
    auto append = [&line](std::string_view text, std::size_t most) {
        if (text.empty())
            text = "-";
        for (char c : text.substr(0, most)) {
            // Unsigned, because a byte from 0x80 up could be negative as a char and would then
            // print as more than two hex digits.
            const auto b = static_cast<unsigned char>(c);
            // A space is escaped as \x20, which keeps the fields countable, and a line break
            // cannot start a forged-looking second line. The backslash is escaped too, so an
            // escape in the log always stands for a byte.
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
    append(method, 16);
    line += ' ';
    append(path, 200);
    line += ' ' + std::to_string(status) + ' ' + std::to_string(microseconds) + "us";
    return line;
}

// Declared ahead because Impl's map holds pointers to connections, while Connection's own code
// needs the complete Impl.
class Connection;

// What the server's threads and connections share. The handler and the configuration are set in
// the constructor and only read afterwards.
struct HttpServer::Impl {
    HttpHandler handler;
    THttpServerConfig config;
    // Set once by Stop() and never cleared, so a stopped server object cannot serve again.
    std::atomic<bool> stopping{false};
    std::atomic<bool> running{false};
    // Guards the map below, which connections on different threads enter and leave.
    std::mutex connectionsMutex;
    // Weak pointers, so that the map keeps no connection alive. The raw pointer is the key because
    // a connection in its destructor can no longer be found through a shared one.
    std::unordered_map<Connection*, std::weak_ptr<Connection>> connections;
    // Declared after what the connections use: destroying the context destroys the
    // connections that still wait in it.
    std::unique_ptr<net::io_context> io = std::make_unique<net::io_context>();
    // Exists from the start but is closed until Bind() opens it; optional, so that ~Impl() can
    // destroy it ahead of the context.
    std::optional<tcp::acceptor> acceptor{std::in_place, *io};
    std::optional<net::steady_timer> retry;

    // The timer and the acceptor refer to the context and go first. The context goes while the
    // mutex and the map still exist, as ~Connection() uses both.
    ~Impl() {
        retry.reset();
        acceptor.reset();
        io.reset();
    }
    void Accept();
    void CloseIdleConnections();
    void Log(std::string_view line) { config.log(line); }
};

// One client connection: requests read one after the other, each answered before the next is
// read. Everything of a connection runs on its strand.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    // client_ is read from stream_, not from the moved-from socket; this works because stream_ is
    // declared before client_ and so is initialized first.
    Connection(HttpServer::Impl& server, tcp::socket socket)
        : server_(server), stream_(std::move(socket)), client_(PeerAddress(stream_.socket())) {}

    // Runs when the last handler that holds the connection is gone. It takes connectionsMutex, so
    // a last reference must not be dropped while that lock is held.
    ~Connection() {
        const std::lock_guard lock(server_.connectionsMutex);
        server_.connections.erase(this);
    }

    // Separate from the constructor because weak_from_this() and shared_from_this() work only once
    // a shared_ptr owns the object.
    void Start() {
        {
            const std::lock_guard lock(server_.connectionsMutex);
            server_.connections.emplace(this, weak_from_this());
        }
        net::dispatch(stream_.get_executor(),
                      [self = shared_from_this()] { self->AwaitRequest(); });
    }

    // A connection that waits for a request it has not begun is closed; one that is reading or
    // answering a request finishes it, and closes then.
    void CloseIfIdle() {
        // idle_ is looked at on the strand, so the test cannot overlap with a read that is just
        // completing. Closing makes the pending read end with an error, and its handler releases
        // the connection.
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            if (self->idle_)
                self->Close();
        });
    }

private:
    // Waits for the first bytes of the next request.
    void AwaitRequest() {
        // Catches the connections that were busy when CloseIfIdle() passed them: they come here
        // after their answer and close.
        if (server_.stopping) {
            Close();
            return;
        }
        if (buffer_.size() > 0) { // the client has sent the next request already
            ReadRequest();
            return;
        }
        // True only during this wait, when no byte of a request has arrived. Reading plain bytes
        // here, before any parser starts, is what tells a waiting connection from a busy one.
        idle_ = true;
        stream_.expires_after(server_.config.idleTimeout);
        // prepare() only reserves room; commit() below makes the n received bytes part of the
        // buffer, where the parser finds them. The buffer is empty here, so 4096 fits within its
        // 16 KiB limit.
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->idle_ = false;
                                    if (ec || n == 0) {
                                        self->Close();
                                        return;
                                    }
                                    self->buffer_.commit(n);
                                    self->ReadRequest();
                                });
    }

    void ReadRequest() {
        // Taken after the first bytes have come, so the idle wait does not count in the logged
        // duration.
        started_ = Clock::now();
        // Back to the peer: if this request cannot be read, the log must not name the client of
        // the previous one.
        requestClient_ = client_;
        // A parser serves one message only, so each request gets a new one, with its limits set
        // before reading begins.
        parser_.emplace();
        parser_->header_limit(std::uint32_t(server_.config.headerLimit));
        parser_->body_limit(server_.config.bodyLimit);
        // Replaces the idle deadline with one for the whole request, however slowly its bytes
        // arrive.
        stream_.expires_after(server_.config.readTimeout);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        // The client has left, or took too long: there is no one to answer, so the connection
        // closes without a log line.
        if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
            ec == net::error::operation_aborted || ec == net::error::connection_reset ||
            ec == net::error::eof) {
            Close();
            return;
        }
        if (ec) {
            // What the client sent is no request we can read: say so and close.
            THttpResponse answer;
            answer.status = ec == http::error::header_limit ? 431
                            : ec == http::error::body_limit ? 413
                                                            : 400;
            answer.contentType = "text/plain; charset=utf-8";
            answer.body = answer.status == 431   ? "request header fields too large\n"
                          : answer.status == 413 ? "request body too large\n"
                                                 : "bad request\n";
            // Method and target may have been parsed before the error; what there is goes to the
            // log, and an empty one appears as "-". The connection closes afterwards, since the
            // start of a next request can no longer be found.
            const auto& partial = parser_->get();
            Answer(std::string(partial.method_string()), std::string(partial.target()), false,
                   std::move(answer), false);
            return;
        }
        const auto& request = parser_->get();
        // Behind a trusted proxy, the client its headers name (and several X-Forwarded-For
        // lines read as one list).
        std::string forwardedFor;
        // Beast keeps fields of the same name next to each other, so walking on from the first
        // finds them all: lines "A, B" and "C" become "A, B,C", in the order ClientAddress() reads
        // from the right.
        for (auto it = request.find("X-Forwarded-For");
             it != request.end() && beast::iequals(it->name_string(), "X-Forwarded-For"); ++it) {
            if (!forwardedFor.empty())
                forwardedFor += ',';
            forwardedFor += std::string(it->value());
        }
        // A missing header gives an empty view, so neither this nor the two Sec-Fetch fields needs
        // a test.
        const auto realIp = request["X-Real-IP"];
        requestClient_ =
            ClientAddress(client_, forwardedFor, std::string_view(realIp.data(), realIp.size()),
                          server_.config.trustedProxies);
        const auto fetchSite = request["Sec-Fetch-Site"];
        const auto fetchDest = request["Sec-Fetch-Dest"];
        const THttpRequest in{std::string(request.method_string()), std::string(request.target()),
                              requestClient_, std::string(fetchSite.data(), fetchSite.size()),
                              std::string(fetchDest.data(), fetchDest.size())};
        THttpResponse answer;
        try {
            // Called directly on a server thread, which it occupies until it returns. Connections
            // on other threads may call it at the same moment, so the handler has to stand
            // concurrent calls.
            answer = server_.handler(in);
        } catch (const std::exception&) {
            answer = THttpResponse{};
            answer.status = 500;
            answer.contentType = "text/plain; charset=utf-8";
            // The client gets this fixed text; the exception's own message is not sent.
            answer.body = "internal error\n";
        }
        // Once the server is stopping, the answer itself announces that the connection will close.
        const bool keepAlive = request.keep_alive() && !server_.stopping;
        Answer(in.method, in.target, request.method() == http::verb::head, std::move(answer),
               keepAlive);
    }

    void Answer(std::string method, std::string target, bool head, THttpResponse answer,
                bool keepAlive) {
        // async_write() only refers to the message, so it must outlive this function; the
        // handler's copy of the pointer keeps it until the write is over.
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(11);
        response->result(static_cast<unsigned>(answer.status));
        // Set before the handler's own headers: set() replaces a field of the same name, so a page
        // can override one of these.
        for (const auto& [name, value] : kCommonHeaders)
            response->set(name, value);
        if (!answer.contentType.empty())
            response->set(http::field::content_type, answer.contentType);
        for (const auto& [name, value] : answer.headers)
            response->set(name, value);
        response->keep_alive(keepAlive);
        response->body() = std::move(answer.body);
        // Computes Content-Length from the body, so it has to come after the body is set and
        // before a HEAD answer empties it.
        response->prepare_payload();
        if (head)
            response->body().clear(); // the length stays what GET would send
        stream_.expires_after(server_.config.writeTimeout);
        http::async_write(
            stream_, *response,
            [self = shared_from_this(), response, method = std::move(method),
             target = std::move(target), keepAlive](beast::error_code ec, std::size_t) {
                const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                        Clock::now() - self->started_)
                                        .count();
                // Logged even when the write failed, with the status that was meant to be sent.
                // The duration runs from the request's first bytes to the end of the write.
                self->server_.Log(AccessLogLine(UnixMicroseconds(), self->requestClient_, method,
                                                target, int(response->result_int()), micros));
                if (ec || !keepAlive) {
                    self->Close();
                    return;
                }
                // The next request is read only now, so answers leave in the order of their
                // requests.
                self->AwaitRequest();
            });
    }

    // May run twice, once from CloseIfIdle() and again from the read it cancels, or after the
    // client has gone; the errors of that are ignored.
    void Close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

    // A plain reference: Impl must outlive its connections, which the order in ~Impl() provides.
    HttpServer::Impl& server_;
    beast::tcp_stream stream_;
    std::string client_;        // the peer
    std::string requestClient_; // the current request's client, behind a proxy or not
    beast::flat_buffer buffer_{16 * 1024};
    std::optional<http::request_parser<http::string_body>> parser_;
    Clock::time_point started_{};
    bool idle_ = false;
};

void HttpServer::Impl::Accept() {
    // Gives the new socket a strand of its own: handlers of one connection never overlap, while
    // different connections run in parallel. One accept is pending at a time, renewed at the end
    // of the handler.
    acceptor->async_accept(net::make_strand(*io), [this](beast::error_code ec, tcp::socket socket) {
        if (stopping || !acceptor->is_open())
            return;
        if (ec) {
            // Out of descriptors or the like: try again a little later, not in a busy loop.
            retry.emplace(*io, std::chrono::milliseconds(100));
            // The error is not looked at: a cancelled wait ends up here as well, and stopping is
            // already set then, so no new accept begins.
            retry->async_wait([this](beast::error_code) {
                if (!stopping)
                    Accept();
            });
            return;
        }
        // No variable keeps the connection; from here on its pending handlers own it through their
        // shared pointers.
        std::make_shared<Connection>(*this, std::move(socket))->Start();
        Accept();
    });
}

// Takes away the work that keeps the context running: the accept, the retry timer and the idle
// connections. Once the busy ones have finished too, io->run() returns on the threads.
void HttpServer::Impl::CloseIdleConnections() {
    beast::error_code ignored;
    acceptor->close(ignored);
    if (retry)
        retry->cancel();
    // Collected under the lock and used after it: releasing a last reference inside would run
    // ~Connection(), which locks the same mutex and would hang.
    std::vector<std::shared_ptr<Connection>> open;
    {
        const std::lock_guard lock(connectionsMutex);
        for (const auto& [raw, weak] : connections)
            if (auto connection = weak.lock())
                open.push_back(std::move(connection));
    }
    for (const auto& connection : open)
        connection->CloseIfIdle();
}

// --- HttpServer ---------------------------------------------------------------------------------

HttpServer::HttpServer(HttpHandler handler, THttpServerConfig config)
    : d_(std::make_unique<Impl>()) {
    d_->handler = std::move(handler);
    d_->config = std::move(config);
    // From here on log can be called, so Impl::Log() does not test it.
    if (!d_->config.log)
        d_->config.log = WriteToStandardError;
    // With 0 or a negative number Run() would start no thread and return without serving.
    d_->config.threads = std::max(1, d_->config.threads);
}

// Does not stop the server or wait for it, so Run() must have returned before the object is
// destroyed.
HttpServer::~HttpServer() = default;

// To be called before Run(). Returns the port actually bound, which for port 0 is the one the
// system picked, or -1 with the reason in error if that is given.
int HttpServer::Bind(const std::string& host, int port, std::string* error) {
    beast::error_code ec;
    tcp::resolver resolver(*d_->io);
    const auto endpoints = resolver.resolve(
        host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (!ec && endpoints.empty())
        ec = net::error::host_not_found;
    if (!ec) {
        // Only the first address the name resolves to is used. The steps below each run only if ec
        // is still clear, so it keeps the first failure.
        const tcp::endpoint endpoint = endpoints.begin()->endpoint();
        tcp::acceptor& a = *d_->acceptor;
        a.open(endpoint.protocol(), ec);
        // Lets a restarted server take its port again while old connections still linger in
        // TIME_WAIT.
        if (!ec)
            a.set_option(net::socket_base::reuse_address(true), ec);
        if (!ec && endpoint.address().is_v6() && endpoint.address().is_unspecified())
            a.set_option(net::ip::v6_only(false), ec); // "::" takes IPv4 clients as well
        if (!ec)
            a.bind(endpoint, ec);
        if (!ec)
            a.listen(net::socket_base::max_listen_connections, ec);
        if (!ec)
            return a.local_endpoint().port();
    }
    if (error)
        *error = ec.message();
    beast::error_code ignored;
    // Leaves the acceptor closed, so that Run() returns false after a failed Bind() and another
    // one can open it anew.
    d_->acceptor->close(ignored);
    return -1;
}

// Blocks until Stop() has been called and the last connection has finished; returns false at once
// if nothing is bound.
bool HttpServer::Run() {
    Impl& d = *d_;
    if (!d.acceptor->is_open())
        return false;
    d.running = true;
    // Must come before the threads start: io->run() returns immediately when the context has no
    // work, and the pending accept is that work.
    d.Accept();
    std::vector<std::thread> threads;
    for (int i = 0; i < d.config.threads; ++i) {
        // threadStart and threadEnd run on the worker thread itself, around its share of the
        // handlers, so they suit state kept per thread.
        threads.emplace_back([&d] {
            if (d.config.threadStart)
                d.config.threadStart();
            d.io->run();
            if (d.config.threadEnd)
                d.config.threadEnd();
        });
    }
    for (std::thread& t : threads)
        t.join();
    d.running = false;
    return true;
}

// Returns without waiting; the end shows in Run() returning. The flag is set before the posted
// work runs, so a connection that is busy then sees it later. Further calls do nothing.
void HttpServer::Stop() {
    Impl* d = d_.get();
    if (d->stopping.exchange(true))
        return;
    net::post(*d->io, [d] { d->CloseIdleConnections(); });
}

// Stays true after Stop() while open requests are being finished, until the threads have been
// joined.
bool HttpServer::Running() const {
    return d_->running;
}
