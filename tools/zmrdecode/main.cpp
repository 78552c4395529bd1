// SPDX-License-Identifier: MIT
// zmrdecode: prints what a score record says, as the ranking server reads it.
//
//   zmrdecode RECORD|ADDRESS...
//
// An argument holding "?" is taken as a whole registration address: the record is the query's
// first field, and the mode, name and URL that follow it are printed as well.

#include "base/RankingRecord.h"
#include "base/RankingRequest.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

void print(const char* key, std::string_view value) {
    std::printf("%-8s%.*s\n", key, int(value.size()), value.data());
}

bool decodeOne(std::string_view argument) {
    std::string_view base, query;
    const bool address = splitRequestAddress(argument, base, query);
    const RequestFields fields = parseRequestQuery(address ? query : argument);
    const std::string_view record = address ? std::string_view(fields.record) : argument;
    const DecodedRecord r = decodeRecord(record);
    if (!r.valid) {
        std::fprintf(stderr, "zmrdecode: not a score record: %.*s\n", int(record.size()),
                     record.data());
        return false;
    }
    print("score", std::to_string(r.score));
    print("speed", r.speed);
    print("success", std::to_string(r.success));
    print("failer", std::to_string(r.failer));
    print("time", r.time.toString(u"hh:mm:ss").toStdString());
    if (address) {
        print("mode", fields.mode);
        print("name", fields.name);
        print("url", fields.url); // the rest, which may hold "&" itself
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zmrdecode RECORD|ADDRESS...\n");
        return 2;
    }
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            std::printf("\n");
        ok = decodeOne(argv[i]) && ok;
    }
    return ok ? 0 : 1;
}
