// SPDX-License-Identifier: MIT
#include "server/site/Template.h"

#include <QFile>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

Template::Template(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find("{{", at);
        const std::size_t close = open == std::string_view::npos ? open : text.find("}}", open);
        if (close == std::string_view::npos) {
            parts_.push_back({std::string(text.substr(at)), Part::Literal});
            break;
        }
        if (open > at)
            parts_.push_back({std::string(text.substr(at, open - at)), Part::Literal});
        std::string_view key = text.substr(open + 2, close - open - 2);
        Part::Kind kind = Part::Escaped;
        if (!key.empty() && key.front() == '&') {
            kind = Part::Raw;
            key.remove_prefix(1);
        }
        parts_.push_back({std::string(key), kind});
        at = close + 2;
    }
    for (const Part& p : parts_)
        if (p.kind == Part::Literal)
            literalSize_ += p.text.size();
}

std::string Template::render(TemplateValues values) const {
    std::size_t size = literalSize_;
    for (const auto& [key, value] : values)
        size += value.size() + value.size() / 8;
    std::string out;
    out.reserve(size);
    for (const Part& p : parts_) {
        if (p.kind == Part::Literal) {
            out += p.text;
            continue;
        }
        for (const auto& [key, value] : values) {
            if (key == p.text) {
                out += p.kind == Part::Raw ? std::string(value) : htmlEscape(value);
                break;
            }
        }
    }
    return out;
}

const Template& Template::named(std::string_view name) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<Template>, std::less<>> templates;
    const std::lock_guard lock(mutex);
    if (auto it = templates.find(name); it != templates.end())
        return *it->second;
    QFile file(QStringLiteral(":/zanmira-ranking/templates/%1.html")
                   .arg(QString::fromUtf8(name.data(), qsizetype(name.size()))));
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("no page template " + std::string(name));
    const QByteArray text = file.readAll();
    auto& slot = templates[std::string(name)];
    slot = std::make_unique<Template>(std::string_view(text.constData(), std::size_t(text.size())));
    return *slot;
}
