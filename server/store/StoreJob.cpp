// SPDX-License-Identifier: MIT
#include "server/store/StoreJob.h"

#include "server/store/StoreConnection.h"

void StoreJob::writeRetrying(const std::function<void(WriteTransaction&)>& work) {
    const int attempts = store.dialect().serializeWrites ? 1 : 5;
    for (int attempt = 1;; ++attempt) {
        try {
            WriteTransaction transaction(c, writeMutex());
            work(transaction);
            return;
        } catch (const StoreError& e) {
            // Turned back where it met a registration's writer: from the start again.
            if (!e.retryable() || attempt >= attempts)
                throw;
            c.trust();
        }
    }
}
