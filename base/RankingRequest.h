// SPDX-License-Identifier: MIT
#pragma once
// The registration request that the game hands to the browser, and its reading back:
//   recordUrl?record&gameKind&name&url
// Texts are inserted unchanged (nothing is percent-encoded); the URL, last, may hold "&" itself.

#include <string>
#include <string_view>

std::string composeRequest(std::string_view recordUrl, std::string_view scrambledRecord,
                           int gameKind, std::string_view name, std::string_view url);

// The four fields of a request's query. The query is split at its first three "&": whatever
// follows the third belongs to the URL. Fields that are missing are empty, and `fields` says
// how many there were (1 to 4).
struct RequestFields {
    std::string record, mode, name, url;
    int fields = 0;
};
RequestFields parseRequestQuery(std::string_view query);

// A whole address: the query is what follows its first "?". False when there is none.
bool splitRequestAddress(std::string_view address, std::string_view& base, std::string_view& query);

// Drops leading and trailing bytes up to 32 (blanks and control characters).
std::string trimControl(std::string_view text);
