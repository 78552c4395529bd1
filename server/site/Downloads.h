// SPDX-License-Identifier: MIT
#pragma once
// The files a host offers for download on the game's page (--downloads DIR): read once at the
// start, each with its size and SHA-256, and served from memory without a copy per request.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct DownloadFile {
    std::string name; // the file's name in the folder and in its address
    std::int64_t size = 0;
    std::string sha256; // lower-case hex
    std::shared_ptr<const std::string> bytes;
};

// The most files and bytes a folder may offer: the server holds them in memory.
inline constexpr std::size_t kMaxDownloadFiles = 32;
inline constexpr std::int64_t kMaxDownloadBytes = 256LL * 1024 * 1024;

struct DownloadsResult {
    std::vector<DownloadFile> files; // by name
    QString error;                   // why the folder cannot be offered; empty when it can
};
// The regular files of a folder whose names are plain (letters, digits and . _ + ~ -, not
// starting with a dot); others are left out. An error for a folder that is missing or
// unreadable, or that offers too much.
DownloadsResult loadDownloads(const QString& folder);

// Where a file is served.
std::string downloadAddress(std::string_view name);
