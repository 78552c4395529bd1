// SPDX-License-Identifier: MIT
#include "base/GameUpload.h"

#include "base/GameModel.h"

#include <algorithm>

namespace {

constexpr char kMark[] = "ZMRA";

void putVarint(QByteArray& out, std::uint64_t value) {
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value)
            byte |= 0x80;
        out.append(char(byte));
    } while (value);
}

bool printableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

// Reads the upload's bytes from the front, remembering the first problem.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool atEnd() const { return at_ == bytes_.size(); }
    std::optional<std::uint8_t> byte() {
        if (at_ >= bytes_.size())
            return std::nullopt;
        return std::uint8_t(bytes_[at_++]);
    }
    std::optional<std::string_view> take(std::size_t n) {
        if (bytes_.size() - at_ < n)
            return std::nullopt;
        const std::string_view part = bytes_.substr(at_, n);
        at_ += n;
        return part;
    }
    // A varint of at most `maximum`; `tooLarge` is set when it is larger or not minimal.
    std::optional<std::uint64_t> varint(std::uint64_t maximum, bool& tooLarge) {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 70; shift += 7) {
            const auto b = byte();
            if (!b)
                return std::nullopt;
            if (shift == 63 && *b > 1) {
                tooLarge = true;
                return 0;
            }
            value |= std::uint64_t(*b & 0x7F) << shift;
            if (!(*b & 0x80)) {
                // A last byte of zero after others would write the number in more bytes than
                // it needs: the writer never does.
                if (shift > 0 && *b == 0)
                    tooLarge = true;
                if (value > maximum)
                    tooLarge = true;
                return value;
            }
        }
        tooLarge = true;
        return 0;
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

} // namespace

QByteArray encodeUpload(const GameUpload& upload) {
    QByteArray out;
    out.reserve(int(16 + upload.record.size() + upload.ticket.size() + upload.answers.size() * 8));
    out.append(kMark, 4);
    out.append(char(kUploadVersion));
    out.append(char(upload.mode));
    out.append(char(upload.record.size()));
    out.append(upload.record.data(), qsizetype(upload.record.size()));
    out.append(char(upload.ticket.size()));
    out.append(upload.ticket.data(), qsizetype(upload.ticket.size()));
    putVarint(out, upload.answers.size());
    for (const UploadedAnswer& a : upload.answers) {
        out.append(char((a.word & 3) | (a.colour & 3) << 2 | (a.key == AnswerKey::Space ? 16 : 0)));
        putVarint(out, std::uint64_t(std::max<std::int64_t>(a.intervalNs, 0)));
        putVarint(out, std::uint64_t(std::max(a.ticks, 0)));
    }
    return out;
}

std::optional<GameUpload> decodeUpload(std::string_view bytes, UploadProblem* problem) {
    UploadProblem ignored = UploadProblem::None;
    UploadProblem& why = problem ? *problem : ignored;
    const auto refuse = [&why](UploadProblem p) -> std::optional<GameUpload> {
        why = p;
        return std::nullopt;
    };
    why = UploadProblem::None;
    if (bytes.size() > kMaxUploadBytes)
        return refuse(UploadProblem::Size);

    Reader in(bytes);
    const auto mark = in.take(4);
    if (!mark)
        return refuse(UploadProblem::Truncated);
    if (*mark != std::string_view(kMark, 4))
        return refuse(UploadProblem::Mark);
    const auto version = in.byte();
    if (!version)
        return refuse(UploadProblem::Truncated);
    if (*version != kUploadVersion)
        return refuse(UploadProblem::Version);

    GameUpload upload;
    const auto mode = in.byte();
    if (!mode)
        return refuse(UploadProblem::Truncated);
    if (*mode != 3 && *mode != 4)
        return refuse(UploadProblem::Mode);
    upload.mode = *mode;

    const auto recordLength = in.byte();
    if (!recordLength)
        return refuse(UploadProblem::Truncated);
    if (*recordLength == 0 || *recordLength > kMaxUploadRecord)
        return refuse(UploadProblem::Record);
    const auto record = in.take(*recordLength);
    if (!record)
        return refuse(UploadProblem::Truncated);
    if (!printableAscii(*record))
        return refuse(UploadProblem::Record);
    upload.record.assign(*record);

    const auto ticketLength = in.byte();
    if (!ticketLength)
        return refuse(UploadProblem::Truncated);
    if (*ticketLength > kMaxUploadTicket)
        return refuse(UploadProblem::Ticket);
    const auto ticket = in.take(*ticketLength);
    if (!ticket)
        return refuse(UploadProblem::Truncated);
    if (!printableAscii(*ticket))
        return refuse(UploadProblem::Ticket);
    upload.ticket.assign(*ticket);

    bool tooLarge = false;
    const auto count = in.varint(kMaxUploadAnswers, tooLarge);
    if (!count)
        return refuse(UploadProblem::Truncated);
    if (tooLarge)
        return refuse(UploadProblem::Count);
    upload.answers.reserve(*count);
    const int limitTicks = GameModel::limitTicksOfLength(1);
    int ticks = 0;
    for (std::uint64_t i = 0; i < *count; ++i) {
        UploadedAnswer a;
        const auto head = in.byte();
        if (!head)
            return refuse(UploadProblem::Truncated);
        if (*head & 0xE0)
            return refuse(UploadProblem::Answer);
        a.word = *head & 3;
        a.colour = (*head >> 2) & 3;
        a.key = (*head & 16) ? AnswerKey::Space : AnswerKey::Enter;
        const auto interval = in.varint(std::uint64_t(kMaxUploadIntervalNs), tooLarge);
        if (!interval)
            return refuse(UploadProblem::Truncated);
        if (tooLarge)
            return refuse(UploadProblem::Interval);
        a.intervalNs = std::int64_t(*interval);
        // The game takes no answer once its clock has reached the end.
        const auto gone = in.varint(std::uint64_t(limitTicks - 1), tooLarge);
        if (!gone)
            return refuse(UploadProblem::Truncated);
        if (tooLarge)
            return refuse(UploadProblem::Ticks);
        ticks += int(*gone);
        if (ticks >= limitTicks)
            return refuse(UploadProblem::Ticks);
        a.ticks = int(*gone);
        upload.answers.push_back(a);
    }
    if (!in.atEnd())
        return refuse(UploadProblem::Trailing);
    return upload;
}

GameUpload uploadOf(const GameResult& game, std::string record, std::string ticket) {
    GameUpload upload;
    upload.mode = game.gameKind;
    upload.record = std::move(record);
    upload.ticket = std::move(ticket);
    upload.answers.reserve(game.answers.size());
    int ticks = 0;
    for (const AnswerRecord& r : game.answers) {
        upload.answers.push_back({r.word, r.colour, r.key, r.intervalNs, r.tick - ticks});
        ticks = r.tick;
    }
    return upload;
}

const char* uploadProblemName(UploadProblem problem) {
    switch (problem) {
    case UploadProblem::None:
        return "none";
    case UploadProblem::Size:
        return "size";
    case UploadProblem::Mark:
        return "mark";
    case UploadProblem::Version:
        return "version";
    case UploadProblem::Mode:
        return "mode";
    case UploadProblem::Record:
        return "record";
    case UploadProblem::Ticket:
        return "ticket";
    case UploadProblem::Count:
        return "count";
    case UploadProblem::Answer:
        return "answer";
    case UploadProblem::Interval:
        return "interval";
    case UploadProblem::Ticks:
        return "ticks";
    case UploadProblem::Truncated:
        return "truncated";
    case UploadProblem::Trailing:
        return "trailing";
    }
    return "none";
}
