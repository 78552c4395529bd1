// SPDX-License-Identifier: MIT
#include "server/common/ServerLog.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

void writeToStandardError(std::string_view line) {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void appendEscaped(std::string& line, std::string_view text, std::size_t most, bool blankToo) {
    for (char c : text.substr(0, most)) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= (blankToo ? 0x21 : 0x20) && b < 0x7F && b != '\\') {
            line += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            line += escaped;
        }
    }
    if (text.size() > most)
        line += "...";
}

std::string failureLine(std::string_view where, std::string_view cause) {
    // A database's message may go on with details that quote the row (a player's name).
    cause = cause.substr(0, cause.find_first_of("\r\n"));
    std::string line = "zanmira-ranking: ";
    appendEscaped(line, where, 240);
    line += ": ";
    appendEscaped(line, cause.empty() ? std::string_view("no cause given") : cause, kMostCause);
    return line;
}

std::string requestPlace(std::string_view method, std::string_view target) {
    std::string place(method.substr(0, 16));
    place += ' ';
    place += target.substr(0, std::min<std::size_t>(target.find('?'), 200));
    return place;
}
