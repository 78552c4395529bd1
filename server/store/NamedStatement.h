// SPDX-License-Identifier: MIT
#pragma once
// The store's statements, each a name and one SQL text that every engine takes, with named
// placeholders (":mode", ":score"; a name may stand in several places and is bound once).
// "{{...}}" is filled in by the engine's dialect (SqlDialect::fill). A connection prepares each
// statement the first time it runs it (StoreConnection::run).
//
// Each job of a session has its statements in a header of its own (RegistrationStatements.h,
// ModerationStatements.h, ...); those of the boards' rows and counts, which several jobs write
// or read, are in BoardStatements.h.

struct NamedStatement {
    const char* name; // for error messages
    const char* sql;
};
