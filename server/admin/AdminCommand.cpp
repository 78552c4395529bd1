// SPDX-License-Identifier: MIT
#include "server/admin/AdminCommand.h"

#include "server/common/ClientAddress.h"
#include "server/store/DatabaseLocation.h"
#include "server/store/Periods.h"
#include "server/store/Store.h"
#include "server/store/StoreBans.h"
#include "server/store/StoreListings.h"
#include "server/store/StoreModeration.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char kUsage[] =
    "Usage: zanmira-ranking admin COMMAND [options]\n"
    "Moderation of the ranking on the database --db names (safe while servers run on it).\n"
    "Times are the site's (Japan time): 2026-12-01, \"2026-12-01 19:30\" or 2026-12-01T19:30:15;\n"
    "--from and --to both take in the moment they name (--to 2026-12-03: all of that day).\n"
    "\n"
    "Commands:\n"
    "  list [--name NAME | --address ADDR[/PREFIX]] [--mode 3|4] [--from TIME] [--to TIME]\n"
    "       [--hidden | --shown] [--limit N]\n"
    "                       The latest registrations (100 unless --limit): id, time, mode,\n"
    "                       name, score, right/wrong answers, URL, client address (while it\n"
    "                       is kept), state.\n"
    "  hide ID... --reason TEXT\n"
    "                       Takes registrations off every board; each name's best other\n"
    "                       registration takes their place.\n"
    "  unhide ID... [--reason TEXT]\n"
    "                       Puts them back.\n"
    "  clear-url ID... --reason TEXT\n"
    "                       Takes the players' links off registrations; the scores stay.\n"
    "  ban-name NAME --reason TEXT [--hide-existing]\n"
    "  ban-address ADDR[/PREFIX] --reason TEXT [--hide-existing]\n"
    "                       Refuses the name's registrations, or those sent from the address\n"
    "                       or network (IPv4 or IPv6), from now on (403); --hide-existing hides\n"
    "                       the stored ones too (of a network: those whose address is kept).\n"
    "  unban BAN-ID... [--reason TEXT]\n"
    "                       Lifts bans (their ids are in `bans`).\n"
    "  bans                 The bans: id, kind, name or network, time, user, reason.\n"
    "  purge (--name NAME | --address ADDR[/PREFIX]) [--mode 3|4] [--from TIME] [--to TIME]\n"
    "        --reason TEXT [--dry-run [--limit N]]\n"
    "                       Hides every shown registration that matches, saying how many\n"
    "                       first; --dry-run lists them (100 unless --limit) and hides none.\n"
    "  log [--limit N]      The latest moderation actions: time, user, action, targets,\n"
    "                       reason, rows changed.\n"
    "\n"
    "Options:\n"
    "  --db PATH|URL        The database, as for the server (default ranking.sqlite).\n"
    "  --db-password-file FILE\n"
    "                       File whose first line is the PostgreSQL password.\n";

void Print(FILE* to, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), to);
}

// The operating system's user who runs the command, for the log.
std::string OsUser() {
    const uid_t uid = geteuid();
    if (const passwd* entry = getpwuid(uid); entry && entry->pw_name)
        return entry->pw_name;
    return "uid " + std::to_string(uid);
}

std::string Ids(const std::vector<std::int64_t>& ids) {
    std::string text;
    for (const std::int64_t id : ids)
        text += (text.empty() ? "" : ", ") + std::to_string(id);
    return text;
}

// Tabs and line breaks of a field would break the columns.
std::string Field(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// What a command does with the ids, names or networks it is given.
enum class Takes : std::uint8_t { Nothing, Ids, OneWord };

struct Command {
    const char* name;
    Takes takes;
    bool reasonNeeded;
};

constexpr Command kCommands[] = {
    {"list", Takes::Nothing, false},    {"hide", Takes::Ids, true},
    {"unhide", Takes::Ids, false},      {"clear-url", Takes::Ids, true},
    {"ban-name", Takes::OneWord, true}, {"ban-address", Takes::OneWord, true},
    {"unban", Takes::Ids, false},       {"bans", Takes::Nothing, false},
    {"purge", Takes::Nothing, true},    {"log", Takes::Nothing, false},
};

// A bad command line: what is wrong with it.
struct Refused {
    std::string message;
};

// The options of a listing or a purge, as a filter; `targets` says in words what it matches,
// for the log.
struct ParsedFilter {
    RegistrationFilter filter;
    std::string targets;
};

ParsedFilter FilterFrom(const QCommandLineParser& parser, const std::string& name,
                        const std::string& address) {
    ParsedFilter out;
    const auto has = [&parser](const char* option) {
        return parser.isSet(QString::fromLatin1(option));
    };
    const auto value = [&parser](const char* option) {
        return parser.value(QString::fromLatin1(option)).toStdString();
    };
    if (has("name") && has("address"))
        throw Refused{"--name or --address, not both"};
    if (has("name")) {
        out.filter.name = value("name");
        if (out.filter.name.empty())
            throw Refused{"--name wants a name"};
        out.targets = "name " + out.filter.name;
    }
    if (has("address")) {
        const auto range = ParseAddressRange(value("address"));
        if (!range)
            throw Refused{"not an address or network: \"" + value("address") +
                          "\" (e.g. 192.0.2.7, 192.0.2.0/24, 2001:db8::/32)"};
        out.filter.network = {range->low, range->high};
        out.targets = "address " + range->network;
    }
    // ban-name and ban-address name theirs without an option.
    if (!name.empty()) {
        out.filter.name = name;
        out.targets = "name " + name;
    }
    if (!address.empty()) {
        const auto range = ParseAddressRange(address);
        out.filter.network = {range->low, range->high};
        out.targets = "address " + range->network;
    }
    if (has("mode")) {
        if (value("mode") != "3" && value("mode") != "4")
            throw Refused{"--mode wants 3 or 4"};
        out.filter.mode = std::stoi(value("mode"));
        out.targets += ", mode " + value("mode");
    }
    for (const char* bound : {"from", "to"}) {
        if (!has(bound))
            continue;
        const auto span = ParseSiteTime(value(bound));
        if (!span)
            throw Refused{std::string("--") + bound + " wants a time such as 2026-12-01 or \"" +
                          "2026-12-01 19:30\", not \"" + value(bound) + "\""};
        if (std::string(bound) == "from")
            out.filter.from = span->first;
        else
            out.filter.to = span->end;
        out.targets += std::string(", ") + bound + " " + value(bound);
    }
    if (out.filter.from >= out.filter.to)
        throw Refused{"--from is after --to"};
    if (has("hidden") && has("shown"))
        throw Refused{"--hidden or --shown, not both"};
    out.filter.state = has("hidden")  ? RegistrationFilter::Hidden
                       : has("shown") ? RegistrationFilter::Shown
                                      : RegistrationFilter::Any;
    return out;
}

void PrintRegistrations(FILE* out, const std::vector<ListedRegistration>& rows) {
    Print(out, "id\ttime\tmode\tname\tscore\tright/wrong\turl\taddress\tstate\n");
    for (const ListedRegistration& r : rows)
        Print(out,
              std::to_string(r.id) + "\t" + SiteDateTime(r.registeredAt) + "\t" +
                  std::to_string(r.mode) + "\t" + Field(r.name) + "\t" + std::to_string(r.score) +
                  "\t" + std::to_string(r.success) + "/" + std::to_string(r.failer) + "\t" +
                  Field(r.url) + "\t" + (r.address.empty() ? std::string("-") : r.address) + "\t" +
                  (r.hiddenAt ? "hidden " + SiteDateTime(*r.hiddenAt) + ": " + Field(r.hiddenReason)
                              : std::string("shown")) +
                  "\n");
}

// The stored registrations a new ban matches, hidden.
void HideExisting(FILE* out, StoreSession& session, const ParsedFilter& matched,
                  const ModerationActor& actor) {
    RegistrationFilter filter = matched.filter;
    filter.state = RegistrationFilter::Shown;
    const std::int64_t count = session.Listings().CountRegistrations(filter);
    Print(out,
          "hiding " + std::to_string(count) + " stored registrations of " + matched.targets + "\n");
    const std::int64_t hidden =
        session.Moderation().HideMatching(filter, count, "hide", matched.targets, actor);
    Print(out, "hid " + std::to_string(hidden) + "\n");
}

} // namespace

bool IsAdminCommand(const QStringList& arguments) {
    return arguments.size() > 1 && arguments.at(1) == QStringLiteral("admin");
}

int RunAdminCommand(const QStringList& arguments, FILE* out, FILE* err) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption db(QStringLiteral("db"), {}, QStringLiteral("PATH|URL"));
    const QCommandLineOption passwordFile(QStringLiteral("db-password-file"), {},
                                          QStringLiteral("FILE"));
    const QCommandLineOption reason(QStringLiteral("reason"), {}, QStringLiteral("TEXT"));
    const QCommandLineOption limit(QStringLiteral("limit"), {}, QStringLiteral("N"));
    parser.addOptions({help, db, passwordFile, reason, limit});
    for (const char* valued : {"name", "address", "mode", "from", "to"})
        parser.addOption({QString::fromLatin1(valued), {}, QStringLiteral("VALUE")});
    for (const char* flag : {"hidden", "shown", "dry-run", "hide-existing"})
        parser.addOption({QString::fromLatin1(flag), {}});

    const auto refuse = [err](const std::string& message) {
        Print(err, "zanmira-ranking admin: " + message + "\n");
        return 2;
    };
    QStringList rest = arguments;
    rest.removeAt(1); // "admin"
    if (!parser.parse(rest))
        return refuse(parser.errorText().toStdString());
    QStringList words = parser.positionalArguments();
    if (parser.isSet(help) || words.isEmpty()) {
        Print(parser.isSet(help) ? out : err, kUsage);
        return parser.isSet(help) ? 0 : 2;
    }
    const std::string command = words.takeFirst().toStdString();
    const Command* known = nullptr;
    for (const Command& c : kCommands)
        if (command == c.name)
            known = &c;
    if (!known)
        return refuse("unknown command \"" + command +
                      "\": list, hide, unhide, clear-url, ban-name, ban-address, unban, bans, "
                      "purge or log");

    std::vector<std::int64_t> ids;
    std::string word;
    if (known->takes == Takes::Ids) {
        if (words.isEmpty())
            return refuse(command + " wants ids (see list" +
                          (command == "unban" ? std::string(" and bans") : std::string()) + ")");
        for (const QString& text : words) {
            bool ok = false;
            const qlonglong id = text.toLongLong(&ok);
            if (!ok || id <= 0)
                return refuse("not an id: \"" + text.toStdString() + "\"");
            ids.push_back(id);
        }
    } else if (known->takes == Takes::OneWord) {
        if (words.size() != 1)
            return refuse(command + " wants one " +
                          (command == "ban-name" ? "name" : "address or network"));
        word = words.first().toStdString();
        if (command == "ban-name" && words.first().trimmed().isEmpty())
            return refuse("ban-name wants a name");
        if (command == "ban-address" && !ParseAddressRange(word))
            return refuse("not an address or network: \"" + word +
                          "\" (e.g. 192.0.2.7, 192.0.2.0/24, 2001:db8::/32)");
    } else if (!words.isEmpty()) {
        return refuse("unexpected argument: \"" + words.first().toStdString() + "\"");
    }
    const bool dryRun = parser.isSet(QStringLiteral("dry-run"));
    if (dryRun && command != "purge")
        return refuse("--dry-run is purge's");
    if (parser.isSet(QStringLiteral("hide-existing")) && command != "ban-name" &&
        command != "ban-address")
        return refuse("--hide-existing is ban-name's and ban-address's");
    const std::string actionReason = parser.value(reason).trimmed().toStdString();
    if (known->reasonNeeded && !dryRun && actionReason.empty())
        return refuse(command + " wants --reason TEXT: why, for the log");
    int rows = 100;
    if (parser.isSet(limit)) {
        bool ok = false;
        rows = parser.value(limit).toInt(&ok);
        if (!ok || rows < 1 || rows > 100000)
            return refuse("--limit wants a number from 1 to 100000");
    }
    ParsedFilter matched;
    try {
        matched = FilterFrom(parser, command == "ban-name" ? word : std::string(),
                             command == "ban-address" ? word : std::string());
    } catch (const Refused& refused) {
        return refuse(refused.message);
    }
    matched.filter.limit = rows;
    const bool filtered =
        parser.isSet(QStringLiteral("name")) || parser.isSet(QStringLiteral("address")) ||
        parser.isSet(QStringLiteral("mode")) || parser.isSet(QStringLiteral("from")) ||
        parser.isSet(QStringLiteral("to"));
    if (filtered && command != "list" && command != "purge")
        return refuse("--name, --address, --mode, --from and --to are list's and purge's");
    if ((parser.isSet(QStringLiteral("hidden")) || parser.isSet(QStringLiteral("shown"))) &&
        command != "list")
        return refuse("--hidden and --shown are list's");
    if (command == "purge" && matched.filter.name.empty() && !matched.filter.network)
        return refuse("purge wants --name NAME or --address ADDR[/PREFIX]");

    QString password;
    if (parser.isSet(passwordFile)) {
        QFile file(parser.value(passwordFile));
        if (!file.open(QIODevice::ReadOnly))
            return refuse("--db-password-file: cannot read " +
                          parser.value(passwordFile).toStdString() + ": " +
                          file.errorString().toStdString());
        password = QString::fromUtf8(file.readLine(4096)).trimmed();
    }
    QString dbError;
    const auto location = ParseDatabaseLocation(
        parser.value(db).isEmpty() ? QStringLiteral("ranking.sqlite") : parser.value(db), password,
        &dbError);
    if (!location)
        return refuse(dbError.toStdString());
    const std::string where = location->Describe().toStdString();
    // A mistyped file name would otherwise become a new, empty ranking.
    if (!location->postgres && !QFileInfo::exists(location->path)) {
        Print(err, "zanmira-ranking admin: " + where + ": no such database file\n");
        return 1;
    }

    // Purges hide in one transaction per thousand: a failure keeps what was done before it.
    const bool batched = command == "purge" || parser.isSet(QStringLiteral("hide-existing"));
    try {
        Store store(*location);
        const std::unique_ptr<StoreSession> session = store.OpenSession();
        const ModerationActor actor{OsUser(), actionReason, QDateTime::currentSecsSinceEpoch()};
        if (command == "list") {
            PrintRegistrations(out, session->Listings().Registrations(matched.filter));
            return 0;
        }
        if (command == "log") {
            Print(out, "time\tuser\taction\ttargets\treason\trows\n");
            for (const ModerationEntry& e : session->Moderation().ModerationLog(rows))
                Print(out, SiteDateTime(e.at) + "\t" + Field(e.user) + "\t" + e.action + "\t" +
                               Field(e.targets) + "\t" + Field(e.reason) + "\t" +
                               std::to_string(e.affected) + "\n");
            return 0;
        }
        if (command == "bans") {
            Print(out, "id\tkind\ttarget\ttime\tuser\treason\n");
            for (const BanEntry& b : session->Listings().Bans())
                Print(out, std::to_string(b.id) + "\t" + b.kind + "\t" + Field(b.target) + "\t" +
                               SiteDateTime(b.at) + "\t" + Field(b.user) + "\t" + Field(b.reason) +
                               "\n");
            return 0;
        }
        if (command == "purge") {
            RegistrationFilter filter = matched.filter;
            filter.state = RegistrationFilter::Shown;
            const std::int64_t count = session->Listings().CountRegistrations(filter);
            Print(out, "purge: " + std::to_string(count) + " shown registrations of " +
                           matched.targets + (dryRun ? " would be hidden\n" : " to hide\n"));
            if (dryRun) {
                PrintRegistrations(out, session->Listings().Registrations(filter));
                return 0;
            }
            const std::int64_t hidden =
                session->Moderation().HideMatching(filter, count, "purge", matched.targets, actor);
            Print(out, "purge: hid " + std::to_string(hidden) + "\n");
            return 0;
        }
        if (command == "ban-name" || command == "ban-address") {
            const auto range = ParseAddressRange(word);
            const std::optional<std::int64_t> ban =
                command == "ban-name"
                    ? session->Bans().BanName(word, actor)
                    : session->Bans().BanNetwork(range->network, range->low, range->high, actor);
            const std::string target = command == "ban-name" ? word : range->network;
            Print(out, ban ? command + ": " + target + " is ban " + std::to_string(*ban) + "\n"
                           : command + ": " + target + " was banned already\n");
            if (parser.isSet(QStringLiteral("hide-existing")))
                HideExisting(out, *session, matched, actor);
            return 0;
        }
        const ModerationOutcome outcome =
            command == "hide"     ? session->Moderation().Hide(ids, actor)
            : command == "unhide" ? session->Moderation().Unhide(ids, actor)
            : command == "unban"  ? session->Bans().Unban(ids, actor)
                                  : session->Moderation().ClearUrl(ids, actor);
        if (!outcome.unknown.empty()) {
            Print(err, "zanmira-ranking admin: no " +
                           std::string(command == "unban" ? "ban" : "registration") +
                           " with the id " + Ids(outcome.unknown) + "; nothing was changed\n");
            return 1;
        }
        Print(out, command + ": " + std::to_string(outcome.affected) + " of " +
                       std::to_string(ids.size()) + "\n");
        return 0;
    } catch (const StoreError& e) {
        Print(err, "zanmira-ranking admin: " + where + ": " + e.what() +
                       (batched ? "; what was hidden before stays so (see admin log)\n"
                                : "; nothing was changed\n"));
        return 1;
    }
}
