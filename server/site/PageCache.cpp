// SPDX-License-Identifier: MIT
#include "server/site/PageCache.h"

std::shared_ptr<const PageCache::Page> PageCache::find(const std::string& key,
                                                       std::uint64_t generation,
                                                       const QString& version,
                                                       Clock::time_point now) const {
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it == entries_.end() || it->second.generation != generation ||
        it->second.version != version || now - it->second.made >= age_)
        return nullptr;
    return it->second.page;
}

void PageCache::keep(const std::string& key, std::uint64_t generation, const QString& version,
                     Clock::time_point made, std::shared_ptr<const Page> page) {
    if (capacity_ == 0)
        return;
    const std::lock_guard lock(mutex_);
    if (entries_.size() >= capacity_ && !entries_.contains(key)) {
        std::erase_if(entries_,
                      [&](const auto& entry) { return made - entry.second.made >= age_; });
        if (entries_.size() >= capacity_)
            entries_.clear();
    }
    entries_[key] = {generation, version, made, std::move(page)};
}

std::size_t PageCache::size() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}
