// SPDX-License-Identifier: MIT
#include "server/site/Http.h"

#include "server/site/RegistrationRequest.h"

#include <algorithm>

namespace {

// A query's form encoding: "+" stands for a blank, then the percent escapes.
std::string formDecode(std::string_view text) {
    std::string blanks(text);
    std::replace(blanks.begin(), blanks.end(), '+', ' ');
    return percentDecode(blanks);
}

} // namespace

QueryParameters::QueryParameters(std::string_view query) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        pairs_.emplace_back(formDecode(pair.substr(0, eq)), eq == std::string_view::npos
                                                                ? std::string()
                                                                : formDecode(pair.substr(eq + 1)));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
}

bool QueryParameters::has(std::string_view name) const {
    for (const auto& [n, v] : pairs_)
        if (n == name)
            return true;
    return false;
}

std::string QueryParameters::get(std::string_view name, std::string_view fallback) const {
    for (const auto& [n, v] : pairs_)
        if (n == name)
            return v;
    return std::string(fallback);
}
