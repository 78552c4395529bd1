// SPDX-License-Identifier: MIT
// libFuzzer target for the ranking site's reading of a registration request (the query of the
// address a browser sends): whatever the bytes, no crash; what it accepts keeps the site's
// rules; and an accepted registration, encoded again as a browser encodes it, reads back the
// same.

#include "server/site/RegistrationRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}
#define CHECK(condition) check((condition), #condition)

bool nameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '%' ||
           c == '-';
}

// Every byte of the URL percent-encoded, as no browser would but any may.
std::string encodeAll(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        out += '%';
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view query(reinterpret_cast<const char*>(data), size);
    CHECK(percentDecode(query).size() <= query.size());

    const RegistrationResult result = decodeRegistration(query);
    if (result.problem != RegistrationProblem::None) {
        CHECK(*problemText(result.problem) != '\0');
        return 0;
    }
    const Registration& r = result.registration;
    CHECK(r.mode == 3 || r.mode == 4);
    CHECK(r.decoded.valid);
    CHECK(r.decoded.success >= 0 && r.decoded.failer >= 0);
    CHECK(std::int64_t(r.decoded.score) <= std::int64_t(kMaxPointsPerAnswer) * r.decoded.success);
    CHECK(honestSpeed(r.decoded.speed, std::int64_t(r.decoded.success) + r.decoded.failer));
    CHECK(!r.name.empty() && r.name.size() <= kMaxNameLength);
    for (char c : r.name)
        CHECK(nameCharacter(c));
    CHECK(isUtf8(r.url));
    CHECK(gameByteLength(r.url) <= kMaxUrlBytes);
    for (char c : r.url)
        CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);

    const std::string again =
        r.record + "&" + std::to_string(r.mode) + "&" + r.name + "&" + encodeAll(r.url);
    const RegistrationResult reread = decodeRegistration(again);
    CHECK(reread.problem == RegistrationProblem::None);
    CHECK(reread.registration.url == r.url);
    CHECK(reread.registration.name == r.name);
    CHECK(reread.registration.record == r.record);
    return 0;
}
