// SPDX-License-Identifier: MIT
#include "server/http/ConnectionTable.h"

#include <algorithm>
#include <utility>
#include <vector>

ConnectionTable::Queue* ConnectionTable::queueOf(StateQueues& queues, State state) {
    switch (state) {
    case State::Idle:
        return &queues.idle;
    case State::Transfer:
        return &queues.transfer;
    case State::Working:
        break;
    }
    return nullptr;
}

std::optional<std::uint64_t> ConnectionTable::victim(const StateQueues& queues,
                                                     Clock::time_point now) const {
    if (!queues.idle.empty())
        return queues.idle.front();
    if (!queues.transfer.empty()) {
        const std::uint64_t id = queues.transfer.front();
        if (now - entries_.at(id).since >= limits_.slowAfter)
            return id;
    }
    return std::nullopt;
}

void ConnectionTable::enqueue(std::uint64_t id, Entry& entry) {
    if (Queue* q = queueOf(all_, entry.state))
        entry.all = q->insert(q->end(), id);
    if (entry.capped)
        if (Queue* q = queueOf(keys_[entry.key].queues, entry.state))
            entry.own = q->insert(q->end(), id);
}

void ConnectionTable::dequeue(Entry& entry) {
    if (Queue* q = queueOf(all_, entry.state))
        q->erase(entry.all);
    if (entry.capped)
        if (Queue* q = queueOf(keys_[entry.key].queues, entry.state))
            q->erase(entry.own);
}

std::function<void()> ConnectionTable::remove(std::uint64_t id) {
    const auto it = entries_.find(id);
    if (it == entries_.end())
        return {};
    Entry& entry = it->second;
    dequeue(entry);
    if (entry.capped) {
        const auto key = keys_.find(entry.key);
        if (--key->second.count == 0)
            keys_.erase(key);
    }
    std::function<void()> close = std::move(entry.close);
    entries_.erase(it);
    return close;
}

std::optional<std::uint64_t> ConnectionTable::admit(const std::string& key, bool capped,
                                                    std::function<void()> close) {
    std::vector<std::function<void()>> closing;
    std::optional<std::uint64_t> admitted;
    {
        const std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        bool room = true;
        if (capped) {
            const auto k = keys_.find(key);
            if (k != keys_.end() && k->second.count >= limits_.perAddress) {
                const auto victim = this->victim(k->second.queues, now);
                if (victim)
                    closing.push_back(remove(*victim));
                else
                    room = false;
            }
        }
        if (room && entries_.size() >= limits_.total) {
            const auto victim = this->victim(all_, now);
            if (victim)
                closing.push_back(remove(*victim));
            else
                room = false;
        }
        if (room) {
            const std::uint64_t id = next_++;
            Entry& entry = entries_[id];
            entry.key = key;
            entry.capped = capped;
            entry.since = now;
            entry.close = std::move(close);
            if (capped)
                ++keys_[key].count;
            enqueue(id, entry);
            admitted = id;
            peak_ = std::max(peak_, entries_.size());
        }
    }
    for (auto& c : closing)
        if (c)
            c();
    return admitted;
}

void ConnectionTable::setState(std::uint64_t id, State state) {
    const std::lock_guard lock(mutex_);
    const auto it = entries_.find(id);
    if (it == entries_.end())
        return;
    dequeue(it->second);
    it->second.state = state;
    it->second.since = Clock::now();
    enqueue(id, it->second);
}

void ConnectionTable::release(std::uint64_t id) {
    std::function<void()> close;
    {
        const std::lock_guard lock(mutex_);
        close = remove(id); // destroyed after the lock is gone
    }
}

std::size_t ConnectionTable::size() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

std::size_t ConnectionTable::takePeak() {
    const std::lock_guard lock(mutex_);
    return std::exchange(peak_, entries_.size());
}
