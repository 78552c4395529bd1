// SPDX-License-Identifier: MIT
#pragma once
// Each serving thread's own store session: a Qt SQL connection may only be used by the thread
// that opened it.

#include "server/common/ServerLog.h"

class Store;
class StoreSession;

// The calling thread's session on the store, opened on first use, again after it was closed and
// again when its connection was lost; null when the database cannot be opened now (the reason
// goes to the log, standard error when none is given).
StoreSession* threadSession(Store& store, const LogSink& log = {});
// Closes the calling thread's session, in that thread.
void closeThreadSession();
