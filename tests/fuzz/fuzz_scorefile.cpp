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

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}
#define CHECK(condition) Check((condition), #condition)

std::string OrBlank(const std::string& text) {
    return text.empty() ? std::string(" ") : text;
}

void CheckRoundTrip(std::string_view bytes) {
    const ScoreData loaded = ParseScoreData(bytes, ScoreData{1, 2, "name", "url"});
    const std::string written = SerializeScoreData(loaded);
    const ScoreData reloaded = ParseScoreData(written, ScoreData{3, 4, "other", "other"});

    // Scores always come back; a loaded text never holds a form feed.
    CHECK(reloaded.HiScore4 == loaded.HiScore4);
    CHECK(reloaded.HiScore3 == loaded.HiScore3);
    CHECK(loaded.UserName.find('\f') == std::string::npos);
    CHECK(loaded.UserUrl.find('\f') == std::string::npos);
    // An empty text is written as a blank. A line feed can only end the line, so a name holding
    // one was the last token read: the URL was missing, and is missing again after the reload.
    CHECK(reloaded.UserName == OrBlank(loaded.UserName));
    if (loaded.UserName.find('\n') == std::string::npos) {
        CHECK(reloaded.UserUrl == OrBlank(loaded.UserUrl));
    } else {
        CHECK(loaded.UserUrl.empty() && reloaded.UserUrl.empty());
    }
    // Texts without a line feed and not empty come back exactly.
    if (!loaded.UserName.empty() && !loaded.UserUrl.empty() &&
        loaded.UserName.find('\n') == std::string::npos)
        CHECK(reloaded == loaded);
    // A second write changes nothing more.
    CHECK(SerializeScoreData(reloaded) == written);
}

void CheckSplit(std::string_view path) {
    const std::string folder = SplitPathPart(path, 'D');
    const std::string file = SplitPathPart(path, 'F');
    CHECK(folder + file == path);
    CHECK(folder.empty() || folder.back() == '\\' || folder.back() == '/');
    // The file part starts on a character boundary and holds no separator of its own.
    CHECK(SplitPathPart(file, 'D').empty());
    CHECK(SplitPathPart(path, 'X') == path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckRoundTrip(bytes);
    CheckSplit(bytes);
    return 0;
}
