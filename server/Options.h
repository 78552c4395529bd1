// SPDX-License-Identifier: MIT
#pragma once
// The server's command line.

#include "base/RecordKey.h"
#include "server/DatabaseLocation.h"
#include "server/Store.h"

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

struct TServerOptions {
    std::string host = "127.0.0.1";
    int port = 8080; // 0: any free port (the one taken is logged)
    QString database = QStringLiteral("ranking.sqlite");
    // What --db names, its password put in from the password file or PGPASSWORD.
    TDatabaseLocation location = {false, QStringLiteral("ranking.sqlite"), {}, {}, {}, {}, -1, {}};
    // Addresses of reverse proxies whose X-Forwarded-For / X-Real-IP names the client.
    std::vector<std::string> trustedProxies;
    int threads = 8;
    TQuota quota;
    // API requests per client address and minute, counted in this process.
    int apiPerMinute = 60;
    RecordKey key = RecordKey::Build();
};

// "127.0.0.1:8080", "[::1]:8080", "0.0.0.0:80", "localhost:0".
bool ParseListen(const std::string& text, std::string& host, int& port);

struct TOptionsResult {
    std::optional<TServerOptions> options; // empty: exit with `exitCode` after `output`
    int exitCode = 0;
    QString output;       // for standard output (help, version)
    QString errorMessage; // for standard error
};
TOptionsResult ParseOptions(const QStringList& arguments);
