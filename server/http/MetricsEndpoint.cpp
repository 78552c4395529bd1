// SPDX-License-Identifier: MIT
#include "server/http/MetricsEndpoint.h"

#include <string_view>

namespace {

HttpResponse plain(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.contentType = "text/plain; charset=utf-8";
    r.body = std::move(body);
    r.setHeader("Cache-Control", "no-store");
    return r;
}

} // namespace

HttpResponse metricsAnswer(const HttpRequest& request, const std::function<std::string()>& text) {
    if (request.method != "GET" && request.method != "HEAD") {
        HttpResponse r = plain(405, "method not allowed\n");
        r.setHeader("Allow", "GET, HEAD");
        return r;
    }
    const std::string_view path =
        std::string_view(request.target).substr(0, request.target.find('?'));
    if (path != "/metrics")
        return plain(404, "not found\n");
    HttpResponse r = plain(200, text());
    r.contentType = "text/plain; version=0.0.4; charset=utf-8";
    return r;
}
