// SPDX-License-Identifier: MIT
#pragma once
// Rendered pages kept for a short while, for as long as nothing was registered since: not
// through this process (the store's generation) and not through any other on the database (the
// dialect's data version, asked before the page's rows were read). Bounded in entries, as its
// keys come from what clients ask for.

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class PageCache {
public:
    using Clock = std::chrono::steady_clock;
    struct Page {
        int status = 200;
        std::string body;
    };

    PageCache(std::size_t capacity, std::chrono::milliseconds age)
        : capacity_(capacity), age_(age) {}

    // The page kept under `key`, if it was made at this generation and version, and not too
    // long ago.
    std::shared_ptr<const Page> find(const std::string& key, std::uint64_t generation,
                                     const QString& version, Clock::time_point now) const;
    // Keeps a page; when full, the pages too old to be served go first, and all of them when
    // none is.
    void keep(const std::string& key, std::uint64_t generation, const QString& version,
              Clock::time_point made, std::shared_ptr<const Page> page);
    std::size_t size() const;

private:
    struct Entry {
        std::uint64_t generation = 0;
        QString version;
        Clock::time_point made;
        std::shared_ptr<const Page> page;
    };
    const std::size_t capacity_;
    const std::chrono::milliseconds age_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};
