// SPDX-License-Identifier: MIT
// libFuzzer target for a game's answers as the ranking site receives them: whatever the bytes,
// no crash and no answer beyond the format's bounds; what the reader takes, the writer writes
// back byte for byte; the answers played again and compared with their record; and the site's
// whole check agrees with those steps taken one by one.

#include "base/GameReplay.h"
#include "base/GameUpload.h"
#include "base/RankingRecord.h"
#include "server/site/UploadCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}
#define CHECK(condition) check((condition), #condition)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const CheckedUpload checked = checkUpload(bytes, RecordKey::build());
    CHECK(*uploadRefusalName(checked.refusal) != '\0');

    UploadProblem problem = UploadProblem::None;
    const auto upload = decodeUpload(bytes, &problem);
    if (!upload) {
        CHECK(problem != UploadProblem::None);
        CHECK(checked.refusal != UploadRefusal::None);
        CHECK(std::strcmp(uploadRefusalName(checked.refusal), uploadProblemName(problem)) == 0);
        return 0;
    }
    CHECK(problem == UploadProblem::None);
    CHECK(upload->mode == 3 || upload->mode == 4);
    CHECK(!upload->record.empty() && upload->record.size() <= kMaxUploadRecord);
    CHECK(upload->ticket.size() <= kMaxUploadTicket);
    CHECK(upload->answers.size() <= kMaxUploadAnswers);
    std::int64_t ticks = 0;
    for (const UploadedAnswer& a : upload->answers) {
        CHECK(a.word >= 0 && a.word < 4 && a.colour >= 0 && a.colour < 4);
        CHECK(a.intervalNs >= 0 && a.intervalNs <= kMaxUploadIntervalNs);
        CHECK(a.ticks >= 0);
        ticks += a.ticks;
    }
    CHECK(ticks < 240);
    const QByteArray again = encodeUpload(*upload);
    CHECK(std::string_view(again.constData(), std::size_t(again.size())) == bytes);

    const ReplayedGame replayed = replayUpload(*upload);
    CHECK(std::size_t(replayed.game.success) + std::size_t(replayed.game.failer) ==
          upload->answers.size());
    questionsFollowSeed(*upload, size > 4 ? std::uint32_t(data[size - 1]) << 8 | data[4] : 0);
    const DecodedRecord record = decodeRecord(upload->record);
    if (!record.valid) {
        CHECK(checked.refusal == UploadRefusal::RecordUnreadable);
        return 0;
    }
    const ReplayProblem replay = compareWithRecord(*upload, replayed, record);
    if (replay == ReplayProblem::None) {
        CHECK(replayed.game.success == record.success && replayed.game.failer == record.failer);
        CHECK(replayed.shownScore == record.score && replayed.speedText == record.speed);
    }
    // Accepted by the site's check: the record keeps a registration's rules, and its answers
    // give it.
    if (checked.refusal == UploadRefusal::None)
        CHECK(replay == ReplayProblem::None);
    return 0;
}
