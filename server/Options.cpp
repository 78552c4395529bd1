// SPDX-License-Identifier: MIT
#include "server/Options.h"

#include "base/Version.h"

#include <QCommandLineParser>
#include <QFile>
#include <algorithm>
#include <boost/asio/ip/address.hpp>

namespace {

bool ParsePositive(const QString& text, int most, int& out) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > most)
        return false;
    out = value;
    return true;
}

} // namespace

int ConnectionCap(long long files, int databaseThreads) {
    const long long reserve = std::max(64LL, files / 8) + 2LL * databaseThreads;
    return int(std::clamp(files - reserve, 16LL, 1'000'000LL));
}

bool ParseListen(const std::string& text, std::string& host, int& port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size())
        return false;
    std::string h = text.substr(0, colon);
    const std::string p = text.substr(colon + 1);
    if (h.front() == '[') {
        if (h.size() < 3 || h.back() != ']')
            return false;
        h = h.substr(1, h.size() - 2);
    } else if (h.find(':') != std::string::npos) {
        return false; // an IPv6 address needs its brackets
    }
    if (p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int value = std::stoi(p);
    if (value > 65535)
        return false;
    host = h;
    port = value;
    return true;
}

OptionsResult ParseOptions(const QStringList& arguments) {
    OptionsResult result;
    ServerOptions options;

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The ranking site of Zanmira: takes the game's score registrations and shows the lists.\n"
        "Serves until SIGTERM or SIGINT; one log line per request on standard error.\n"
        "Moderation: zanmira-ranking admin --help."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("Address and port to serve on (default 127.0.0.1:8080; [::1]:8080 for "
                       "IPv6; port 0 takes a free one)."),
        QStringLiteral("ADDR:PORT"));
    const QCommandLineOption metricsListen(
        QStringLiteral("metrics-listen"),
        QStringLiteral("Address and port to serve the metrics on, at /metrics in the Prometheus "
                       "text format (off by default; keep it on loopback, such as "
                       "127.0.0.1:9464)."),
        QStringLiteral("ADDR:PORT"));
    const QCommandLineOption db(
        QStringLiteral("db"),
        QStringLiteral("SQLite database file, created when missing (default ranking.sqlite in "
                       "the current folder), or a PostgreSQL database: "
                       "postgresql://USER@HOST:PORT/DBNAME or \"host=HOST dbname=DBNAME "
                       "user=USER\". The password from PGPASSWORD or --db-password-file."),
        QStringLiteral("PATH|URL"));
    const QCommandLineOption passwordFile(
        QStringLiteral("db-password-file"),
        QStringLiteral("File whose first line is the PostgreSQL password."),
        QStringLiteral("FILE"));
    const QCommandLineOption trustedProxy(
        QStringLiteral("trusted-proxy"),
        QStringLiteral("Address of a reverse proxy in front of the server (repeatable): from it "
                       "alone, X-Forwarded-For or X-Real-IP names the client, which the limits "
                       "per address count. Off by default."),
        QStringLiteral("ADDR"));
    const QCommandLineOption threads(
        QStringLiteral("threads"),
        QStringLiteral("Threads that work with the database (default 8); each holds a "
                       "connection to it."),
        QStringLiteral("N"));
    const QCommandLineOption ioThreads(
        QStringLiteral("io-threads"),
        QStringLiteral("Threads that serve the connections; they never wait on the database "
                       "(default 2)."),
        QStringLiteral("N"));
    const QCommandLineOption queue(
        QStringLiteral("queue"),
        QStringLiteral("Requests that may wait for a database thread (default 32); beyond them, "
                       "or after 5 seconds of waiting, 503 with Retry-After."),
        QStringLiteral("N"));
    const QCommandLineOption maxConnections(
        QStringLiteral("max-connections"),
        QStringLiteral("Open connections at most (default: the open file limit, raised to its "
                       "hard limit, less an eighth and the database's share). Beyond, an idle "
                       "connection or one slow for a second makes room, else the new one is "
                       "refused."),
        QStringLiteral("N"));
    const QCommandLineOption maxPerAddress(
        QStringLiteral("max-connections-per-address"),
        QStringLiteral("Open connections per client address, an IPv4 address or an IPv6 /64 "
                       "(default 64; trusted proxies count only towards --max-connections)."),
        QStringLiteral("N"));
    const QCommandLineOption headerTimeout(
        QStringLiteral("header-timeout"),
        QStringLiteral("Seconds a client may take to send the rest of a request once it began "
                       "(default 3)."),
        QStringLiteral("S"));
    const QCommandLineOption idleTimeout(
        QStringLiteral("idle-timeout"),
        QStringLiteral("Seconds a connection may wait before a request begins (default 5)."),
        QStringLiteral("S"));
    const QCommandLineOption connectionLife(
        QStringLiteral("connection-life"),
        QStringLiteral("Seconds a connection may stay open (default 120)."), QStringLiteral("S"));
    const QCommandLineOption requestsPerConnection(
        QStringLiteral("requests-per-connection"),
        QStringLiteral("Requests one connection may send (default 100)."), QStringLiteral("N"));
    const QCommandLineOption perMinute(
        QStringLiteral("limit-per-minute"),
        QStringLiteral("Registrations stored per client address (IPv6: per /64) and minute: "
                       "this many at once, then one each 60/N seconds (default 10)."),
        QStringLiteral("N"));
    const QCommandLineOption perDay(
        QStringLiteral("limit-per-day"),
        QStringLiteral("The same per client address and day (default 1000)."), QStringLiteral("N"));
    const QCommandLineOption perName(
        QStringLiteral("limit-per-name"),
        QStringLiteral("The same per name and day, both modes together (default 100)."),
        QStringLiteral("N"));
    // The API's limit per client address.
    const QCommandLineOption apiPerMinute(
        QStringLiteral("api-limit-per-minute"),
        QStringLiteral("API requests answered per client address (an IPv6 /64 as one) and "
                       "minute, at most that many at once (default 60); counted by each server "
                       "process on its own."),
        QStringLiteral("N"));
    const QCommandLineOption keepAddresses(
        QStringLiteral("keep-addresses"),
        QStringLiteral("Days a registration's client address is kept for the host's moderation "
                       "(admin list, ban-address, purge --address) before the server erases it "
                       "(default 30)."),
        QStringLiteral("DAYS"));
    const QCommandLineOption statementTimeout(
        QStringLiteral("statement-timeout"),
        QStringLiteral("Milliseconds any database statement may run before it is cut off and "
                       "the request answered 503 (default 2000)."),
        QStringLiteral("MS"));
    const QCommandLineOption downloads(
        QStringLiteral("downloads"),
        QStringLiteral("Folder of files the game's page offers for download, such as the Debian "
                       "package, listed with their size and SHA-256 (read once at the start; at "
                       "most 32 files and 256 MiB). Without it the page says how to build."),
        QStringLiteral("DIR"));
    const QCommandLineOption offset(
        QStringLiteral("record-offset"),
        QStringLiteral("The score record's offset, when the game was built with another one."),
        QStringLiteral("N"));
    const QCommandLineOption table(
        QStringLiteral("scramble-table"),
        QStringLiteral("The score record's twelve letters, when the game was built with others."),
        QStringLiteral("LETTERS"));
    parser.addOptions({help,
                       version,
                       listen,
                       metricsListen,
                       db,
                       passwordFile,
                       trustedProxy,
                       threads,
                       ioThreads,
                       queue,
                       maxConnections,
                       maxPerAddress,
                       headerTimeout,
                       idleTimeout,
                       connectionLife,
                       requestsPerConnection,
                       perMinute,
                       perDay,
                       perName,
                       statementTimeout,
                       apiPerMinute,
                       keepAddresses,
                       downloads,
                       offset,
                       table});

    if (!parser.parse(arguments)) {
        result.exitCode = 2;
        result.errorMessage = parser.errorText() + QStringLiteral("\n");
        return result;
    }
    if (parser.isSet(help)) {
        result.output = parser.helpText();
        return result;
    }
    if (parser.isSet(version)) {
        result.output = QStringLiteral("zanmira-ranking %1\n").arg(ProgramVersion());
        return result;
    }
    if (!parser.positionalArguments().isEmpty()) {
        result.exitCode = 2;
        result.errorMessage =
            QStringLiteral("unexpected argument: %1\n").arg(parser.positionalArguments().first());
        return result;
    }

    auto refuse = [&result](const QString& message) {
        result.exitCode = 2;
        result.errorMessage = message + QStringLiteral("\n");
        return result;
    };
    if (parser.isSet(listen) &&
        !ParseListen(parser.value(listen).toStdString(), options.host, options.port))
        return refuse(QStringLiteral("--listen wants ADDR:PORT, such as 127.0.0.1:8080 or "
                                     "[::1]:8080, not \"%1\"")
                          .arg(parser.value(listen)));
    if (parser.isSet(metricsListen) && !ParseListen(parser.value(metricsListen).toStdString(),
                                                    options.metricsHost, options.metricsPort))
        return refuse(QStringLiteral("--metrics-listen wants ADDR:PORT, such as 127.0.0.1:9464 "
                                     "or [::1]:9464, not \"%1\"")
                          .arg(parser.value(metricsListen)));
    if (parser.isSet(db))
        options.database = parser.value(db);
    QString password;
    if (parser.isSet(passwordFile)) {
        QFile file(parser.value(passwordFile));
        if (!file.open(QIODevice::ReadOnly))
            return refuse(QStringLiteral("--db-password-file: cannot read %1: %2")
                              .arg(parser.value(passwordFile), file.errorString()));
        password = QString::fromUtf8(file.readLine(4096)).remove(QLatin1Char('\n'));
        password.remove(QLatin1Char('\r'));
    }
    QString dbError;
    const auto location = ParseDatabaseLocation(options.database, password, &dbError);
    if (!location)
        return refuse(dbError);
    options.location = *location;
    for (const QString& proxy : parser.values(trustedProxy)) {
        boost::system::error_code ec;
        auto address = boost::asio::ip::make_address(proxy.toStdString(), ec);
        if (ec)
            return refuse(
                QStringLiteral("--trusted-proxy wants an IP address, not \"%1\"").arg(proxy));
        if (address.is_v6() && address.to_v6().is_v4_mapped())
            address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
        options.trustedProxies.push_back(address.to_string());
    }
    if (parser.isSet(threads) && !ParsePositive(parser.value(threads), 1024, options.threads))
        return refuse(QStringLiteral("--threads wants a number from 1 to 1024"));
    const struct {
        const QCommandLineOption& option;
        int most;
        int& value;
    } numbers[] = {{ioThreads, 256, options.ioThreads},
                   {queue, 1'000'000, options.queue},
                   {maxConnections, 1'000'000, options.maxConnections},
                   {maxPerAddress, 1'000'000, options.maxConnectionsPerAddress},
                   {headerTimeout, 3600, options.headerTimeout},
                   {idleTimeout, 3600, options.idleTimeout},
                   {connectionLife, 86400, options.connectionLife},
                   {requestsPerConnection, 1'000'000, options.requestsPerConnection},
                   {keepAddresses, 36500, options.keepAddressDays}};
    for (const auto& n : numbers)
        if (parser.isSet(n.option) && !ParsePositive(parser.value(n.option), n.most, n.value))
            return refuse(QStringLiteral("--%1 wants a number from 1 to %2")
                              .arg(n.option.names().constFirst())
                              .arg(n.most));
    if (parser.isSet(perMinute) &&
        !ParsePositive(parser.value(perMinute), 1'000'000'000, options.quota.perMinute))
        return refuse(QStringLiteral("--limit-per-minute wants a number of 1 or more"));
    if (parser.isSet(perDay) &&
        !ParsePositive(parser.value(perDay), 1'000'000'000, options.quota.perDay))
        return refuse(QStringLiteral("--limit-per-day wants a number of 1 or more"));
    if (parser.isSet(apiPerMinute) &&
        !ParsePositive(parser.value(apiPerMinute), 1'000'000'000, options.apiPerMinute))
        return refuse(QStringLiteral("--api-limit-per-minute wants a number of 1 or more"));
    if (parser.isSet(perName) &&
        !ParsePositive(parser.value(perName), 1'000'000'000, options.quota.perName))
        return refuse(QStringLiteral("--limit-per-name wants a number of 1 or more"));
    if (parser.isSet(statementTimeout) &&
        !ParsePositive(parser.value(statementTimeout), 3'600'000, options.quota.statementMs))
        return refuse(QStringLiteral("--statement-timeout wants milliseconds from 1 to 3600000"));
    if (parser.isSet(downloads)) {
        DownloadsResult loaded = LoadDownloads(parser.value(downloads));
        if (!loaded.error.isEmpty())
            return refuse(QStringLiteral("--downloads: ") + loaded.error);
        options.downloads = std::move(loaded.files);
    }
    if (parser.isSet(offset) || parser.isSet(table)) {
        bool ok = true;
        const qint64 offsetValue =
            parser.isSet(offset) ? parser.value(offset).toLongLong(&ok) : options.key.offset;
        const std::string tableValue =
            parser.isSet(table) ? parser.value(table).toStdString() : options.key.table;
        const auto key = ok ? RecordKey::Make(offsetValue, tableValue) : std::nullopt;
        if (!key)
            return refuse(QStringLiteral("--record-offset wants a number from 1 to 2147483647 and "
                                         "--scramble-table twelve distinct letters A-Z"));
        options.key = *key;
    }
    result.options = options;
    return result;
}
