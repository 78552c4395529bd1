// SPDX-License-Identifier: MIT
#include "base/RankingRequest.h"

std::string composeRequest(std::string_view recordUrl, std::string_view scrambledRecord,
                           int gameKind, std::string_view name, std::string_view url) {
    std::string request;
    request.reserve(recordUrl.size() + scrambledRecord.size() + name.size() + url.size() + 16);
    request.append(recordUrl).append("?").append(scrambledRecord);
    request.append("&").append(std::to_string(gameKind));
    request.append("&").append(name).append("&").append(url);
    return request;
}

RequestFields parseRequestQuery(std::string_view query) {
    RequestFields out;
    std::string* const fields[] = {&out.record, &out.mode, &out.name};
    std::string_view rest = query;
    for (std::string* field : fields) {
        const std::size_t amp = rest.find('&');
        *field = std::string(rest.substr(0, amp));
        ++out.fields;
        if (amp == std::string_view::npos)
            return out;
        rest.remove_prefix(amp + 1);
    }
    out.url = std::string(rest);
    ++out.fields;
    return out;
}

bool splitRequestAddress(std::string_view address, std::string_view& base,
                         std::string_view& query) {
    const std::size_t mark = address.find('?');
    if (mark == std::string_view::npos)
        return false;
    base = address.substr(0, mark);
    query = address.substr(mark + 1);
    return true;
}

std::string trimControl(std::string_view text) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}
