// SPDX-License-Identifier: MIT
#pragma once
// The policy the boards were built under (which registrations they count), kept in the
// database, and the boards built again when the store opens under another one.

#include "server/store/StoreJob.h"

class StoreBoardPolicy : public StoreJob {
public:
    using StoreJob::StoreJob;

    // The policy the boards were last built under (all, for a database that never said).
    BoardPolicy built();
    // Makes the boards what the store's policy makes them, with moderation's own rebuild of a
    // name's row: every board of every shown unverified registration (the only ones the two
    // policies differ on), a thousand registrations to a transaction, and keeps the policy as
    // the boards' in the last. A rebuild cut short is done again at the next start.
    void rebuild();
};
