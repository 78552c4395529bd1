// SPDX-License-Identifier: MIT
// libFuzzer target for the reader of ZMR.dat and the path splitter: whatever the bytes, no
// crash, and what the writer makes of a loaded record loads back as the same record.

#include "base/ScoreFormat.h"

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

std::string orBlank(const std::string& text) {
    return text.empty() ? std::string(" ") : text;
}

void checkRoundTrip(std::string_view bytes) {
    const ScoreData loaded = parseScoreData(bytes, ScoreData{1, 2, "name", "url"});
    const std::string written = serializeScoreData(loaded);
    const ScoreData reloaded = parseScoreData(written, ScoreData{3, 4, "other", "other"});

    // Scores always come back; a loaded text never holds a form feed.
    CHECK(reloaded.hiScore4 == loaded.hiScore4);
    CHECK(reloaded.hiScore3 == loaded.hiScore3);
    CHECK(loaded.userName.find('\f') == std::string::npos);
    CHECK(loaded.userUrl.find('\f') == std::string::npos);
    // An empty text is written as a blank. A line feed can only end the line, so a name holding
    // one was the last token read: the URL was missing, and is missing again after the reload.
    CHECK(reloaded.userName == orBlank(loaded.userName));
    if (loaded.userName.find('\n') == std::string::npos) {
        CHECK(reloaded.userUrl == orBlank(loaded.userUrl));
    } else {
        CHECK(loaded.userUrl.empty() && reloaded.userUrl.empty());
    }
    // Texts without a line feed and not empty come back exactly.
    if (!loaded.userName.empty() && !loaded.userUrl.empty() &&
        loaded.userName.find('\n') == std::string::npos)
        CHECK(reloaded == loaded);
    // A second write changes nothing more.
    CHECK(serializeScoreData(reloaded) == written);
}

void checkSplit(std::string_view path) {
    const std::string folder = splitPathPart(path, 'D');
    const std::string file = splitPathPart(path, 'F');
    CHECK(folder + file == path);
    CHECK(folder.empty() || folder.back() == '\\' || folder.back() == '/');
    // The file part starts on a character boundary and holds no separator of its own.
    CHECK(splitPathPart(file, 'D').empty());
    CHECK(splitPathPart(path, 'X') == path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkRoundTrip(bytes);
    checkSplit(bytes);
    return 0;
}
