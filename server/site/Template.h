// SPDX-License-Identifier: MIT
#pragma once
// The site's page templates: HTML files compiled into the program in which "{{key}}" is
// replaced by a value escaped for HTML and "{{&key}}" by a value that is HTML already (built
// from escaped parts). A key without a value becomes nothing.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The text with & < > " ' written as character references: safe in element content and in
// quoted attribute values.
std::string htmlEscape(std::string_view text);

using TemplateValues = std::initializer_list<std::pair<std::string_view, std::string_view>>;

class Template {
public:
    explicit Template(std::string_view text);
    std::string render(TemplateValues values) const;

    // A template compiled in from server/templates/<name>.html, read once.
    static const Template& named(std::string_view name);

private:
    struct Part {
        std::string text; // literal text, or the key
        enum Kind { Literal, Escaped, Raw } kind = Literal;
    };
    std::vector<Part> parts_;
    std::size_t literalSize_ = 0;
};
