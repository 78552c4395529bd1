// SPDX-License-Identifier: MIT
#pragma once
// The metrics listener's one address: /metrics, in the Prometheus text format. Everything else
// there is 404, and it takes GET and HEAD alone; it is a listener apart from the site's, which
// never answers /metrics.

#include "server/site/Http.h"

#include <functional>
#include <string>

// The answer to a request on the metrics listener; `text` makes the exposition when /metrics is
// asked for.
HttpResponse metricsAnswer(const HttpRequest& request, const std::function<std::string()>& text);
