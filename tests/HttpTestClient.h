// SPDX-License-Identifier: MIT
#pragma once
// A small HTTP client for the server's tests, on the same library as the server: one kept-alive
// connection to 127.0.0.1, targets sent byte for byte as given.

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <optional>
#include <string>

struct ClientResponse {
    int status = -1; // -1: no answer
    std::string body;
    boost::beast::http::fields headers;
    std::string Header(const char* name) const { return std::string(headers[name]); }
};

class HttpTestClient {
public:
    explicit HttpTestClient(int port) : port_(port) {}

    ClientResponse Request(const std::string& method, const std::string& target,
                           const std::string& body = {}) {
        namespace http = boost::beast::http;
        for (int attempt = 0; attempt < 2; ++attempt) {
            boost::beast::error_code ec;
            if (!stream_) {
                stream_.emplace(io_);
                stream_->expires_after(std::chrono::seconds(10));
                stream_->connect(
                    boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                                   static_cast<unsigned short>(port_)),
                    ec);
                if (ec) {
                    stream_.reset();
                    return {};
                }
            }
            http::request<http::string_body> request;
            request.method_string(method);
            request.target(target);
            request.version(11);
            request.set(http::field::host, "127.0.0.1");
            request.body() = body;
            if (!body.empty())
                request.prepare_payload();
            stream_->expires_after(std::chrono::seconds(10));
            http::write(*stream_, request, ec);
            http::response_parser<http::string_body> parser;
            parser.body_limit(16 * 1024 * 1024);
            if (method == "HEAD")
                parser.skip(true);
            if (!ec)
                http::read(*stream_, buffer_, parser, ec);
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
    ClientResponse Get(const std::string& target) { return Request("GET", target); }

private:
    int port_;
    boost::asio::io_context io_;
    std::optional<boost::beast::tcp_stream> stream_;
    boost::beast::flat_buffer buffer_;
};
