// SPDX-License-Identifier: MIT
#include "server/admin/AnswerFlags.h"

#include "base/GameReplay.h"
#include "base/GameUpload.h"
#include "base/Interference.h"

#include <cmath>
#include <string_view>

std::vector<AnswerFlag> answerFlags(const std::vector<AnswerRecord>& answers) {
    std::vector<AnswerFlag> flags;
    int anticipations = 0, withinStep = 0;
    for (const AnswerRecord& a : answers) {
        anticipations += a.intervalMs < kAnticipationMs ? 1 : 0;
        withinStep += a.withinStep ? 1 : 0;
    }
    const int total = int(answers.size());
    if (total >= kFewestAnswersForShare && anticipations > kMostAnticipationShare * total)
        flags.push_back({AnswerFlagKind::Anticipations,
                         "anticipations " + std::to_string(anticipations * 100 / total) + "% (" +
                             std::to_string(anticipations) + " of " + std::to_string(total) +
                             " answers under 100 ms)"});
    if (withinStep > kMostWithinStep)
        flags.push_back({AnswerFlagKind::WithinStep,
                         "within a clock step: " + std::to_string(withinStep) + " answers"});
    const auto interference = interferenceMs(answers);
    if (interference && *interference <= 0)
        flags.push_back({AnswerFlagKind::NoInterference,
                         "no interference: " + std::to_string(std::lround(*interference)) + " ms"});
    return flags;
}

std::vector<AnswerFlag> storedAnswerFlags(const QByteArray& compressed) {
    if (compressed.isEmpty())
        return {};
    // qCompress's head: the length uncompressed, big-endian. Nothing longer than an upload is
    // unpacked.
    const auto head = [&compressed](int i) { return std::uint32_t(std::uint8_t(compressed[i])); };
    if (compressed.size() < 4 ||
        (head(0) << 24 | head(1) << 16 | head(2) << 8 | head(3)) > kMaxUploadBytes)
        return {{AnswerFlagKind::Unreadable, "answers unreadable"}};
    const QByteArray bytes = qUncompress(compressed);
    const auto upload =
        bytes.size() <= qsizetype(kMaxUploadBytes)
            ? decodeUpload(std::string_view(bytes.constData(), std::size_t(bytes.size())))
            : std::nullopt;
    if (!upload)
        return {{AnswerFlagKind::Unreadable, "answers unreadable"}};
    return answerFlags(replayUpload(*upload).game.answers);
}
