// SPDX-License-Identifier: MIT
#pragma once
// The admin's command line, read against the table of commands and the admin's options, and
// its usage made of the two.

#include "server/admin/AdminCommands.h"
#include "server/store/DatabaseLocation.h"

#include <QStringList>
#include <optional>
#include <string>

struct AdminCommandLine {
    const AdminCommandRow* command = nullptr; // none: exit with `exitCode` after the texts
    AdminRequest request;
    std::optional<DatabaseLocation> location; // what --db names, with its password
    int exitCode = 0;
    std::string output;       // for standard output (the usage asked for)
    std::string errorMessage; // for standard error
};

// `arguments` as the program got them: its name, "admin", then the command's.
AdminCommandLine readAdminCommandLine(const QStringList& arguments);

std::string adminUsage();
