// SPDX-License-Identifier: MIT
#pragma once
// The server's open connections, counted overall and per client address (AddressLimitKey), with
// what each is doing, so that a new connection beyond a cap can take the place of one that does
// least for its client: an idle one (the oldest first), else one that has been sending its
// request or receiving its answer for a while (a slow client, or one that pretends to be). A
// connection whose request is being worked on is never given up. When none can go, the new
// connection is refused.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class ConnectionTable {
public:
    using Clock = std::chrono::steady_clock;
    enum class State : std::uint8_t {
        Idle,     // kept alive, waiting for its next request to begin
        Transfer, // waiting for its first request, reading a request or writing an answer
        Working,  // its request is being answered
    };

    struct Limits {
        std::size_t total = 1000;
        std::size_t perAddress = 64;
        // A connection in Transfer may be given up once it has been so for this long.
        std::chrono::milliseconds slowAfter{1000};
    };
    explicit ConnectionTable(Limits limits) : limits_(limits) {}

    // Takes a new connection, idle, under `key`; `close` gives it up (called on no lock of
    // ours). A connection from an address without a cap (`capped` false, a trusted proxy) only
    // counts towards the total. Empty when it is refused.
    std::optional<std::uint64_t> admit(const std::string& key, bool capped,
                                       std::function<void()> close);
    void setState(std::uint64_t id, State state);
    // The connection closed (again: nothing).
    void release(std::uint64_t id);
    std::size_t size() const;
    // The most connections open at once since the last call (or the start).
    std::size_t takePeak();

private:
    using Queue = std::list<std::uint64_t>;
    struct StateQueues {
        Queue idle, transfer;
    };
    struct Entry {
        std::string key;
        bool capped = true;
        State state = State::Idle;
        Clock::time_point since;
        std::function<void()> close;
        Queue::iterator all, own; // in the table's and the key's queue of its state
    };
    struct KeyConnections {
        std::size_t count = 0;
        StateQueues queues;
    };

    static Queue* queueOf(StateQueues& queues, State state);
    std::optional<std::uint64_t> victim(const StateQueues& queues, Clock::time_point now) const;
    void enqueue(std::uint64_t id, Entry& entry);
    void dequeue(Entry& entry);
    std::function<void()> remove(std::uint64_t id);

    Limits limits_;
    mutable std::mutex mutex_;
    std::uint64_t next_ = 1;
    std::size_t peak_ = 0;
    std::unordered_map<std::uint64_t, Entry> entries_;
    std::unordered_map<std::string, KeyConnections> keys_;
    StateQueues all_;
};
