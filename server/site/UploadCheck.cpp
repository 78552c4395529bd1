// SPDX-License-Identifier: MIT
#include "server/site/UploadCheck.h"

#include "base/RankingRecord.h"
#include "server/site/RegistrationRequest.h"

namespace {

struct RefusalWords {
    const char* name;
    const char* text;
};

constexpr const char* kUnreadable = "回答のデータを読み取れませんでした。";

// By UploadRefusal, in its order.
constexpr RefusalWords kRefusals[] = {
    {"none", ""},
    {"size", "回答のデータが大きすぎます。"},
    {"mark", kUnreadable},
    {"version", "この版の回答のデータは読み取れません。ゲームを新しくしてください。"},
    {"mode", "ゲームモードが正しくありません（4文字4色モードか3文字3色モードだけ送れます）。"},
    {"record", "スコアの記録を読み取れませんでした。"},
    {"ticket", "チケットを読み取れませんでした。"},
    {"count", "回答の数が多すぎます（1分間で600回までです）。"},
    {"answer", kUnreadable},
    {"interval", "回答の間隔が正しくありません。"},
    {"ticks", "1分間のゲームの終わりより後の回答があります。"},
    {"truncated", kUnreadable},
    {"trailing", kUnreadable},
    {"record_unreadable", "スコアの記録を読み取れませんでした。"},
    {"record_counts", "正解数・不正解数が正しくありません。"},
    {"record_pace", "回答の数が多すぎます（0.1秒に1回の速さまで、1分間で600回までです）。"},
    {"record_speed", "平均速度が正解数・不正解数と合いません。"},
    {"record_score", "スコアが正解数に比べて高すぎます。"},
    {"record_low_score", "マイナスのスコアは登録できません。"},
    {"question", "このゲームモードにない問題への回答があります。"},
    {"length", "回答にかかった時間が1分間のゲームより長くなっています。"},
    {"counts", "回答の正解数・不正解数がスコアの記録と合いません。"},
    {"score", "回答から計算したスコアがスコアの記録と合いません。"},
    {"speed", "回答から計算した平均速度がスコアの記録と合いません。"},
    {"seed", "回答した問題が、サイトの配った問題と合いません。"},
    {"ticket_signature", "このサイトの配ったチケットではありません。"},
    {"ticket_used", "このチケットはもう使われています。"},
    {"ticket_early", "チケットを受け取ってから1分たたないうちに送られました。"},
    {"ticket_expired", "チケットの有効期限（1時間）が切れています。"},
    {"content_type", "回答のデータは application/octet-stream として送ってください。"},
    {"occupied", "同じスコアの記録に、別の回答がすでに届いています。"},
};
static_assert(std::size(kRefusals) == kUploadRefusals);

UploadRefusal fromUpload(UploadProblem problem) {
    // UploadProblem's reasons, None to Trailing, are the first of UploadRefusal's.
    static_assert(int(UploadRefusal::Size) == int(UploadProblem::Size) &&
                  int(UploadRefusal::Trailing) == int(UploadProblem::Trailing));
    return UploadRefusal(int(problem));
}

UploadRefusal fromRecord(RegistrationProblem problem) {
    switch (problem) {
    case RegistrationProblem::None:
        return UploadRefusal::None;
    case RegistrationProblem::Counts:
        return UploadRefusal::RecordCounts;
    case RegistrationProblem::Pace:
        return UploadRefusal::RecordPace;
    case RegistrationProblem::Speed:
        return UploadRefusal::RecordSpeed;
    case RegistrationProblem::Score:
        return UploadRefusal::RecordScore;
    case RegistrationProblem::LowScore:
        return UploadRefusal::RecordLowScore;
    default:
        return UploadRefusal::RecordUnreadable;
    }
}

UploadRefusal fromReplay(ReplayProblem problem) {
    switch (problem) {
    case ReplayProblem::None:
        return UploadRefusal::None;
    case ReplayProblem::Question:
        return UploadRefusal::Question;
    case ReplayProblem::Length:
        return UploadRefusal::Length;
    case ReplayProblem::Counts:
        return UploadRefusal::Counts;
    case ReplayProblem::Score:
        return UploadRefusal::Score;
    case ReplayProblem::Speed:
        return UploadRefusal::Speed;
    case ReplayProblem::Seed:
        return UploadRefusal::Seed;
    }
    return UploadRefusal::Seed;
}

} // namespace

const char* uploadRefusalName(UploadRefusal refusal) {
    return kRefusals[std::size_t(refusal) % kUploadRefusals].name;
}

const char* uploadRefusalText(UploadRefusal refusal) {
    return kRefusals[std::size_t(refusal) % kUploadRefusals].text;
}

CheckedUpload checkUpload(std::string_view bytes, const RecordKey& key) {
    CheckedUpload out;
    UploadProblem problem = UploadProblem::None;
    auto upload = decodeUpload(bytes, &problem);
    if (!upload) {
        out.refusal = fromUpload(problem);
        return out;
    }
    out.upload = std::move(*upload);
    const DecodedRecord record = decodeRecord(out.upload.record, key);
    if (!record.valid) {
        out.refusal = UploadRefusal::RecordUnreadable;
        return out;
    }
    if (const RegistrationProblem p = recordProblem(record); p != RegistrationProblem::None) {
        out.refusal = fromRecord(p);
        return out;
    }
    out.replayed = replayUpload(out.upload);
    out.refusal = fromReplay(compareWithRecord(out.upload, out.replayed, record));
    return out;
}
