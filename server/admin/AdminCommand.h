// SPDX-License-Identifier: MIT
#pragma once
// `zanmira-ranking admin ...`: the host's moderation on the machine, on the same --db as the
// servers (and safe while they run): list the registrations, hide and unhide them, clear their
// links, ban names and networks, purge what one abuser sent, read the log of what was done. No
// network surface: it talks to the database alone.

#include <QStringList>
#include <cstdio>

// Whether the command line asks for an admin command (its first argument is "admin").
bool isAdminCommand(const QStringList& arguments);

// Runs it: 0 when done, 1 when the database refused or an id is unknown (then nothing
// changed), 2 for a command line it does not take.
int runAdminCommand(const QStringList& arguments, FILE* out, FILE* err);
