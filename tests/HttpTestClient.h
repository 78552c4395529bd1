// SPDX-License-Identifier: MIT
#pragma once
// A small HTTP client for the server's tests, on the same library as the server: one kept-alive
// connection to 127.0.0.1, targets sent byte for byte as given. Every request has a deadline:
// a server that does not answer makes the request fail with a warning that says so, rather than
// hang the test until CTest's time-out.

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <QtGlobal>
#include <chrono>
#include <optional>
#include <string>

struct ClientResponse {
    int status = -1; // -1: no answer
    std::string body;
    boost::beast::http::fields headers;
    std::string header(const char* name) const { return std::string(headers[name]); }
};

class HttpTestClient {
public:
    explicit HttpTestClient(int port, std::chrono::seconds deadline = std::chrono::seconds(10))
        : port_(port), deadline_(deadline) {}

    ClientResponse request(const std::string& method, const std::string& target,
                           const std::string& body = {}, const std::string& contentType = {}) {
        namespace http = boost::beast::http;
        for (int attempt = 0; attempt < 2; ++attempt) {
            boost::beast::error_code ec;
            if (!stream_) {
                stream_.emplace(io_);
                stream_->expires_after(deadline_);
                stream_->async_connect(
                    boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                                   static_cast<unsigned short>(port_)),
                    [&ec](boost::beast::error_code e) { ec = e; });
                run();
                if (ec) {
                    if (ec == boost::beast::error::timeout)
                        warn("connecting", target, ec);
                    stream_.reset();
                    return {};
                }
            }
            http::request<http::string_body> request;
            request.method_string(method);
            request.target(target);
            request.version(11);
            request.set(http::field::host, "127.0.0.1");
            if (!contentType.empty())
                request.set(http::field::content_type, contentType);
            request.body() = body;
            if (!body.empty())
                request.prepare_payload();
            http::response_parser<http::string_body> parser;
            parser.body_limit(16 * 1024 * 1024);
            if (method == "HEAD")
                parser.skip(true);
            // One deadline for sending the request and reading the whole answer.
            stream_->expires_after(deadline_);
            http::async_write(*stream_, request, [&](boost::beast::error_code e, std::size_t) {
                ec = e;
                if (!ec)
                    http::async_read(*stream_, buffer_, parser,
                                     [&ec](boost::beast::error_code e, std::size_t) { ec = e; });
            });
            run();
            if (ec == boost::beast::error::timeout) {
                warn("waiting for the answer", target, ec);
                stream_.reset();
                buffer_.clear();
                return {};
            }
            if (ec) {
                // The server closed a kept-alive connection: once more on a new one.
                stream_.reset();
                buffer_.clear();
                continue;
            }
            ClientResponse out;
            out.status = int(parser.get().result_int());
            out.body = parser.get().body();
            out.headers = parser.get().base();
            if (!parser.get().keep_alive()) {
                stream_.reset();
                buffer_.clear();
            }
            return out;
        }
        return {};
    }
    ClientResponse get(const std::string& target) { return request("GET", target); }

private:
    // Runs the operations started until they are done; the stream's deadline ends them.
    void run() {
        io_.restart();
        io_.run();
    }
    void warn(const char* doing, const std::string& target, boost::beast::error_code ec) const {
        qWarning("HttpTestClient: no answer from port %d for %.80s (%s: %s)", port_, target.c_str(),
                 doing, ec.message().c_str());
    }

    int port_;
    std::chrono::seconds deadline_;
    boost::asio::io_context io_;
    std::optional<boost::beast::tcp_stream> stream_;
    boost::beast::flat_buffer buffer_;
};
