// SPDX-License-Identifier: MIT
#include "base/Sjis.h"

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <stdexcept>

namespace {

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<void, IconvCloser>;

Converter open(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    return Converter(cd);
}

// Converts as much as it can; calls onBad at each sequence it cannot convert, which skips
// `skip` input bytes and appends its replacement.
template <class OnBad> std::string convert(const Converter& cd, std::string_view in, OnBad onBad) {
    auto* handle = static_cast<iconv_t>(cd.get());
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        if (iconv(handle, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            const size_t used = static_cast<size_t>(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL: one bad or cut-short sequence.
        const size_t skip = onBad(std::string_view(src, srcLeft));
        src += skip;
        srcLeft -= skip;
        const std::string_view replacement = onBad.replacement;
        const size_t used = static_cast<size_t>(dst - out.data());
        if (dstLeft < replacement.size() + 1) {
            out.resize(out.size() * 2 + replacement.size());
            dst = out.data() + used;
            dstLeft = out.size() - used;
        }
        for (char c : replacement) {
            *dst++ = c;
            --dstLeft;
        }
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(static_cast<size_t>(dst - out.data()));
    return out;
}

size_t utf8Length(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return std::min(n, s.size());
}

struct SkipUtf8Char {
    std::string_view replacement = "?";
    bool* sawBad = nullptr;
    size_t operator()(std::string_view rest) const {
        if (sawBad)
            *sawBad = true;
        return utf8Length(rest);
    }
};

// A byte that is not code page 932 stands for itself: U+F780 + (byte - 0x80). Code page 932
// never gives a character of that range, nor takes one.
constexpr char16_t kEscapeBase = 0xF780 - 0x80;

struct EscapeSjisByte {
    mutable std::string replacement;
    size_t operator()(std::string_view rest) const {
        replacement = QString(QChar(char16_t(kEscapeBase + static_cast<unsigned char>(rest[0]))))
                          .toStdString();
        return 1;
    }
};

struct SkipSjisChar {
    std::string_view replacement = "\xEF\xBF\xBD"; // U+FFFD
    size_t operator()(std::string_view rest) const {
        return (isSjisLeadByte(static_cast<unsigned char>(rest[0])) && rest.size() >= 2) ? 2 : 1;
    }
};

const Converter& toSjis() {
    thread_local Converter cd = open("CP932", "UTF-8");
    return cd;
}

const Converter& fromSjis() {
    thread_local Converter cd = open("UTF-8", "CP932");
    return cd;
}

} // namespace

bool isSjisLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::string toSjis(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return convert(toSjis(), std::string_view(utf8.constData(), size_t(utf8.size())),
                   SkipUtf8Char{});
}

QString fromSjis(std::string_view bytes) {
    const std::string utf8 = convert(fromSjis(), bytes, SkipSjisChar{});
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QString fromSjisExact(std::string_view bytes) {
    const std::string utf8 = convert(fromSjis(), bytes, EscapeSjisByte{});
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

bool isSjisByteEscape(QChar c) {
    return c.unicode() >= kEscapeBase + 0x80 && c.unicode() <= kEscapeBase + 0xFF;
}

std::string toSjisExact(const QString& text) {
    std::string out;
    qsizetype run = 0; // start of the run of ordinary characters
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isSjisByteEscape(text[i]))
            continue;
        out += toSjis(text.mid(run, i - run));
        if (i < text.size())
            out += static_cast<char>(text[i].unicode() - kEscapeBase);
        run = i + 1;
    }
    return out;
}

bool sjisCanEncode(const QString& text) {
    bool bad = false;
    const QByteArray utf8 = text.toUtf8();
    convert(toSjis(), std::string_view(utf8.constData(), size_t(utf8.size())),
            SkipUtf8Char{"?", &bad});
    return !bad;
}
