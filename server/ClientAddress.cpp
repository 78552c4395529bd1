// SPDX-License-Identifier: MIT
#include "server/ClientAddress.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>

namespace {

// Returns a view into the caller's text, with no copy; it is valid only as long as that text.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Compares the text exactly, so the list has to hold addresses in the form CanonicalAddress()
// returns; another spelling of the same IPv6 address does not match.
bool Trusted(const std::vector<std::string>& trusted, const std::string& address) {
    return std::find(trusted.begin(), trusted.end(), address) != trusted.end();
}

} // namespace

// Gives one spelling per address, and an empty string for what is no plain address, such as one
// with a port appended.
std::string CanonicalAddress(std::string_view text) {
    namespace ip = boost::asio::ip;
    text = Trim(text);
    // "[2001:db8::1]" as some proxies write IPv6.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    boost::system::error_code ec;
    ip::address address = ip::make_address(std::string(text), ec);
    if (ec)
        return {};
    // ::ffff:a.b.c.d becomes a.b.c.d, so a client has the same name over either protocol.
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = ip::make_address_v4(ip::v4_mapped, address.to_v6());
    return address.to_string();
}

std::string AddressLimitKey(std::string_view text) {
    namespace ip = boost::asio::ip;
    const std::string canonical = CanonicalAddress(text);
    if (canonical.empty())
        return {};
    boost::system::error_code ec;
    const ip::address address = ip::make_address(canonical, ec);
    if (ec || address.is_v4())
        return canonical;
    ip::address_v6::bytes_type bytes = address.to_v6().to_bytes();
    // Keeps the first 8 of the 16 bytes: addresses that differ only in the lower 64 bits share one
    // key, while IPv4 addresses are kept whole.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return ip::address_v6(bytes).to_string() + "/64";
}

// Believes the headers only when the peer itself is on the list; otherwise the peer is the answer.
std::string ClientAddress(const std::string& peer, std::string_view forwardedFor,
                          std::string_view realIp, const std::vector<std::string>& trusted) {
    if (trusted.empty() || !Trusted(trusted, peer))
        return peer;
    if (!Trim(forwardedFor).empty()) {
        std::string_view rest = forwardedFor;
        while (true) {
            // Read from the right, since proxies append: with P on the list, "A, B, P" gives B,
            // and A is never looked at.
            const std::size_t comma = rest.rfind(',');
            const std::string_view entry =
                comma == std::string_view::npos ? rest : rest.substr(comma + 1);
            const std::string address = CanonicalAddress(entry);
            if (address.empty())
                return peer; // a list we cannot read names no one
            // When even the leftmost entry is a listed proxy, that entry is returned.
            if (!Trusted(trusted, address) || comma == std::string_view::npos)
                return address;
            rest = rest.substr(0, comma);
        }
    }
    // Reached only when the forwarded list is blank.
    const std::string address = CanonicalAddress(realIp);
    return address.empty() ? peer : address;
}
