// SPDX-License-Identifier: MIT
#pragma once
// The score record that a ranking registration carries, its light scrambling and the ranking
// site's addresses. Texts are Shift_JIS bytes, as the game's fields hold them; nothing here
// touches a widget or the network. The request address is in RankingRequest.h.

#include "base/RecordKey.h"

#include <QString>
#include <QTime>
#include <cstdint>
#include <string>
#include <string_view>

// Replaces every ".", "/" and digit through the key's table; every other byte stays. The result
// has the length of the argument.
std::string scramble(std::string_view text, const RecordKey& key = RecordKey::build());
// Replaces every letter of the key's table by the character it stands for; every other byte
// stays. Undoes Scramble for texts that held none of the table's letters, as records do.
std::string unscramble(std::string_view text, const RecordKey& key = RecordKey::build());

// The scrambled score record "score/speed/success/failer/hhnnss" from the texts of the main
// window's four labels and the time of day. Score and counts are read as signed decimal whole
// numbers (leading blanks skipped, reading stops at the first other character, saturating at
// the 32-bit limits) and written as the key's offset minus the number, wrapping in 32 bits. The
// speed text is taken unchanged. An invalid time is written as 000000.
std::string buildRecordText(const QString& scoreLabel, const QString& speedLabel,
                            const QString& successLabel, const QString& failerLabel,
                            const QTime& time, const RecordKey& key = RecordKey::build());

// A record read back as the ranking server reads it: the numbers the labels showed.
struct DecodedRecord {
    std::int32_t score = 0, success = 0, failer = 0;
    std::string speed;
    QTime time;
    bool valid = false; // false, and everything else empty, when the text is no record
};

// Accepts exactly what BuildRecordText can produce: table letters and "-" only, five fields,
// counts in plain decimal within 32 bits, a valid "hhnnss".
DecodedRecord decodeRecord(std::string_view scrambled, const RecordKey& key = RecordKey::build());

// The three addresses on the ranking site, as texts of Shift_JIS bytes.
struct SiteAddresses {
    std::string ranking; // the ranking list page
    std::string record;  // the registration script
    std::string site;    // the game's page on the author's site
};
// The addresses on rankingHost().
SiteAddresses siteAddressesDefault();

// The three addresses one by one, on rankingHost().
std::string rankingUrlDefault(); // the ranking list page
std::string recordUrlDefault();  // the registration script
std::string siteUrlDefault();    // the game's page on the author's site

// The ranking site's host (also the author's): the host setting where one is made
// (base/HostSetting.h), else the build's (CMake: ZANMIRA_HOST). Read anew at every call.
QString rankingHost();
QString buildRankingHost();
