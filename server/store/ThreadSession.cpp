// SPDX-License-Identifier: MIT
#include "server/store/ThreadSession.h"

#include "server/store/Store.h"

#include <memory>

namespace {

struct ThreadStoreSession {
    Store* store = nullptr;
    std::unique_ptr<StoreSession> session;
};
thread_local ThreadStoreSession tSession;

} // namespace

StoreSession* ThreadSession(Store& store, const LogSink& log) {
    if (tSession.store != &store) {
        tSession.session.reset();
        tSession.store = &store;
    }
    // A statement failed last time: the connection may be gone (the database restarted, the
    // network broke). One that no longer answers is dropped and a new one opened.
    if (tSession.session && tSession.session->Suspect() && !tSession.session->Alive())
        tSession.session.reset();
    if (!tSession.session) {
        try {
            tSession.session = store.OpenSession();
        } catch (const StoreError& e) {
            const std::string line = FailureLine("the database cannot be opened", e.what());
            if (log)
                log(line);
            else
                WriteToStandardError(line);
        }
    }
    return tSession.session.get();
}

void CloseThreadSession() {
    tSession.session.reset();
    tSession.store = nullptr;
}
