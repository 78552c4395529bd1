// SPDX-License-Identifier: MIT
#pragma once
// Shift_JIS (code page 932) at the boundary between the game's text fields, which hold the
// bytes, and the widgets, which hold QString.

#include <QString>
#include <string>
#include <string_view>

// Characters that code page 932 cannot hold become '?'.
std::string toSjis(const QString& text);
// Bytes that are not valid code page 932 become U+FFFD.
QString fromSjis(std::string_view bytes);
// True when every character of the text has a code page 932 form.
bool sjisCanEncode(const QString& text);
// True when byte i of the text begins a double-byte character.
bool isSjisLeadByte(unsigned char byte);

// A text whose bytes come back exactly: each byte that is not code page 932 (a stray lead byte,
// an unassigned pair) becomes a character of its own from a private range, which ToSjisExact
// turns back into that byte. Characters are otherwise converted as by FromSjis and ToSjis;
// where code page 932 has two codes for one character, the text comes back with the usual one.
QString fromSjisExact(std::string_view bytes);
std::string toSjisExact(const QString& text);
// Whether the character stands for a byte that is not code page 932.
bool isSjisByteEscape(QChar c);
