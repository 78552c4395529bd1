// SPDX-License-Identifier: MIT
#include "server/Http.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decodes one name or value: "a+b%4A" becomes "a bJ", as 4 * 16 + 10 is 74. A "%" without two hex
// digits after it, as in "5%" or "%zz", stays as it is.
std::string FormDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

// Splits before decoding, so an encoded "&" or "=" stays inside its value. "a" and "a=" both store
// an empty value, and a second "=" belongs to the value. A trailing "&" adds no pair.
QueryParameters::QueryParameters(std::string_view query) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        pairs_.emplace_back(FormDecode(pair.substr(0, eq)), eq == std::string_view::npos
                                                                ? std::string()
                                                                : FormDecode(pair.substr(eq + 1)));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
}

bool QueryParameters::Has(std::string_view name) const {
    for (const auto& [n, v] : pairs_)
        if (n == name)
            return true;
    return false;
}

// The first of repeated names wins. The fallback serves only a missing name; a present but empty
// value is returned empty.
std::string QueryParameters::Get(std::string_view name, std::string_view fallback) const {
    for (const auto& [n, v] : pairs_)
        if (n == name)
            return v;
    return std::string(fallback);
}
