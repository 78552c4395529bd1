// SPDX-License-Identifier: MIT
#pragma once
// The schema's migrations: server/sql/NNNN_what.sql, compiled in, applied in the order of NNNN
// in one transaction, each recorded in schema_version. A database newer than the program is
// refused.

#include <mutex>

class StoreConnection;

// Brings the database's schema up to date; the version it is at then. `writeMutex` is the
// store's, held where the engine lets one writer in at a time.
int migrateSchema(StoreConnection& connection, std::mutex& writeMutex);
