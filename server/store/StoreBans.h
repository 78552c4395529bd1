// SPDX-License-Identifier: MIT
#pragma once
// A session's bans: names and networks whose registrations are refused from now on, and bans
// lifted, each logged. A registration checks them in its own transaction (StoreRegistrations).

#include "server/store/StoreJob.h"
#include "server/store/StoreModeration.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QVariant;

class StoreBans : public StoreJob {
public:
    using StoreJob::StoreJob;

    // Refuses the registrations of a name, or of a network's addresses (the range of their
    // keys), from now on; logged ("ban-name", "ban-address"). The ban's id, or nothing when the
    // same name or network is banned already.
    std::optional<std::int64_t> banName(const std::string& name, const ModerationActor& actor);
    std::optional<std::int64_t> banNetwork(const std::string& network, const std::string& low,
                                           const std::string& high, const ModerationActor& actor);
    // Lifts bans by their ids (logged "unban"); nothing changes when one is unknown.
    ModerationOutcome unban(const std::vector<std::int64_t>& ids, const ModerationActor& actor);

private:
    std::optional<std::int64_t> insertBan(const char* kind, const std::string& target,
                                          const QVariant& low, const QVariant& high,
                                          const ModerationActor& actor);
};
