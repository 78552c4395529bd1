// SPDX-License-Identifier: MIT
#include "server/AdminCommand.h"

#include "server/DatabaseLocation.h"
#include "server/Periods.h"
#include "server/Store.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The whole help text. The options registered with the parser below have no descriptions, so a new
// option or command has to be described here by hand.
const char kUsage[] =
    "Usage: zanmira-ranking admin COMMAND [options]\n"
    "Moderation of the ranking on the database --db names (safe while servers run on it).\n"
    "\n"
    "Commands:\n"
    "  list [--name NAME] [--hidden | --shown] [--limit N]\n"
    "                       The latest registrations (100 unless --limit): id, time, mode,\n"
    "                       name, score, URL, state.\n"
    "  hide ID... --reason TEXT\n"
    "                       Takes registrations off every board; each name's best other\n"
    "                       registration takes their place.\n"
    "  unhide ID... [--reason TEXT]\n"
    "                       Puts them back.\n"
    "  clear-url ID... --reason TEXT\n"
    "                       Takes the players' links off registrations; the scores stay.\n"
    "  log [--limit N]      The latest moderation actions: time, user, action, ids, reason,\n"
    "                       rows changed.\n"
    "\n"
    "Options:\n"
    "  --db PATH|URL        The database, as for the server (default ranking.sqlite).\n"
    "  --db-password-file FILE\n"
    "                       File whose first line is the PostgreSQL password.\n";

// Writes by length, so the text needs no terminator; nothing is appended, and callers bring their
// own line ends.
void Print(FILE* to, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), to);
}

// The operating system's user who runs the command, for the log.
std::string OsUser() {
    // The effective user, which is the one whose rights the command runs with; under sudo that is
    // the target user.
    const uid_t uid = geteuid();
    // getpwuid() returns a pointer into static storage, so the name is copied into the returned
    // string at once. A user without an entry, as can happen in a container, is logged by number:
    // "uid 1000".
    if (const passwd* entry = getpwuid(uid); entry && entry->pw_name)
        return entry->pw_name;
    return "uid " + std::to_string(uid);
}

// Joins with ", " between the ids: 3 and 7 give "3, 7", and an empty list gives an empty text.
std::string Ids(const std::vector<std::int64_t>& ids) {
    std::string text;
    for (const std::int64_t id : ids)
        text += (text.empty() ? "" : ", ") + std::to_string(id);
    return text;
}

// Tabs and line breaks of a field would break the columns.
std::string Field(std::string text) {
    // One character is replaced by one space, so "a\r\nb" becomes "a", two spaces and "b". The
    // text was taken by value; the caller's copy keeps its breaks.
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

} // namespace

// Only the word right after the program name counts: "admin" behind another option does not select
// this mode. The size is checked first because at(1) needs two elements.
bool IsAdminCommand(const QStringList& arguments) {
    return arguments.size() > 1 && arguments.at(1) == QStringLiteral("admin");
}

// Checks the whole command line before it opens the database, so a refused command has touched
// nothing. The result is the exit code: 0 for done or help, 1 when the database is missing, fails
// or lacks an id, 2 for a command line that is refused.
int RunAdminCommand(const QStringList& arguments, FILE* out, FILE* err) {
    QCommandLineParser parser;
    // With this mode "-db x" means the same as "--db x" instead of the two short options d and b.
    // A negative number such as "-5" is therefore taken as an option and fails in parse().
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption db(QStringLiteral("db"), {}, QStringLiteral("PATH|URL"));
    const QCommandLineOption passwordFile(QStringLiteral("db-password-file"), {},
                                          QStringLiteral("FILE"));
    const QCommandLineOption reason(QStringLiteral("reason"), {}, QStringLiteral("TEXT"));
    const QCommandLineOption name(QStringLiteral("name"), {}, QStringLiteral("NAME"));
    const QCommandLineOption hidden(QStringLiteral("hidden"), {});
    const QCommandLineOption shown(QStringLiteral("shown"), {});
    const QCommandLineOption limit(QStringLiteral("limit"), {}, QStringLiteral("N"));
    parser.addOptions({help, db, passwordFile, reason, name, hidden, shown, limit});

    // Returns the exit code 2 after printing, so that a failed check can be written as a single
    // return statement.
    const auto refuse = [err](const std::string& message) {
        Print(err, "zanmira-ranking admin: " + message + "\n");
        return 2;
    };
    QStringList rest = arguments;
    // The program name stays at index 0, because parse() skips the first element; without the
    // removal "admin" would become the first positional word.
    rest.removeAt(1); // "admin"
    // parse() reports an error through its result, where process() would end the program itself.
    // It comes before the test for --help, so an unknown option is refused even beside --help.
    if (!parser.parse(rest))
        return refuse(parser.errorText().toStdString());
    QStringList words = parser.positionalArguments();
    // Asked-for help is a success and goes to the normal output; a missing command prints the same
    // text to the error output with exit code 2.
    if (parser.isSet(help) || words.isEmpty()) {
        Print(parser.isSet(help) ? out : err, kUsage);
        return parser.isSet(help) ? 0 : 2;
    }
    const QString command = words.takeFirst();
    // The three commands that write. They need ids and, except for unhide, a reason; list and log
    // take no further words.
    const bool changes = command == QStringLiteral("hide") || command == QStringLiteral("unhide") ||
                         command == QStringLiteral("clear-url");
    if (!changes && command != QStringLiteral("list") && command != QStringLiteral("log"))
        return refuse("unknown command \"" + command.toStdString() +
                      "\": list, hide, unhide, clear-url or log");

    std::vector<std::int64_t> ids;
    if (changes) {
        if (words.isEmpty())
            return refuse(command.toStdString() + " wants the ids of registrations");
        // One bad word refuses the whole command, before any id is acted on. "12x" fails the
        // conversion and "0" the range check. Repeated ids are kept as given.
        for (const QString& word : words) {
            bool ok = false;
            const qlonglong id = word.toLongLong(&ok);
            if (!ok || id <= 0)
                return refuse("not a registration id: \"" + word.toStdString() + "\"");
            ids.push_back(id);
        }
    } else if (!words.isEmpty()) {
        return refuse("unexpected argument: \"" + words.first().toStdString() + "\"");
    }
    // Trimmed before the test, so a reason made of blanks counts as none. For unhide it may stay
    // empty and is passed on like that.
    const std::string actionReason = parser.value(reason).trimmed().toStdString();
    if (command != QStringLiteral("unhide") && changes && actionReason.empty())
        return refuse(command.toStdString() + " wants --reason TEXT: why, for the log");
    if (parser.isSet(hidden) && parser.isSet(shown))
        return refuse("--hidden or --shown, not both");
    // The default for list and log alike. A given limit is checked for 1 to 100000 inclusive; text
    // that is no number leaves ok false.
    int rows = 100;
    if (parser.isSet(limit)) {
        bool ok = false;
        rows = parser.value(limit).toInt(&ok);
        if (!ok || rows < 1 || rows > 100000)
            return refuse("--limit wants a number from 1 to 100000");
    }

    QString password;
    // The file is read whenever the option is given, before it is known which kind of database
    // --db names; an unreadable file ends the command in either case.
    if (parser.isSet(passwordFile)) {
        QFile file(parser.value(passwordFile));
        if (!file.open(QIODevice::ReadOnly))
            return refuse("--db-password-file: cannot read " +
                          parser.value(passwordFile).toStdString() + ": " +
                          file.errorString().toStdString());
        // Takes the first line only, up to 4096 bytes. trimmed() drops the line end, and with it
        // any blanks around the password.
        password = QString::fromUtf8(file.readLine(4096)).trimmed();
    }
    QString dbError;
    // An empty --db value counts as none and also gives the default file. A location that cannot
    // be parsed leaves its reason in dbError.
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

    // Opening the store, reading and changing all happen inside this block, so a StoreError from
    // any of them ends in the same message and exit code 1.
    try {
        Store store(*location);
        const std::unique_ptr<StoreSession> session = store.OpenSession();
        if (command == QStringLiteral("list")) {
            RegistrationFilter filter;
            filter.name = parser.value(name).toStdString();
            // Both flags at once were refused above, so the order of these tests does not matter;
            // with neither, hidden and shown registrations are listed together.
            filter.state = parser.isSet(hidden)  ? RegistrationFilter::Hidden
                           : parser.isSet(shown) ? RegistrationFilter::Shown
                                                 : RegistrationFilter::Any;
            filter.limit = rows;
            // The heading is printed even when no registration matches. Its seven columns must
            // stay in the order of the row below; name, URL and hiding reason pass through Field()
            // to keep them apart.
            Print(out, "id\ttime\tmode\tname\tscore\turl\tstate\n");
            for (const ListedRegistration& r : session->Registrations(filter))
                Print(out, std::to_string(r.id) + "\t" + SiteDateTime(r.registeredAt) + "\t" +
                               std::to_string(r.mode) + "\t" + Field(r.name) + "\t" +
                               std::to_string(r.score) + "\t" + Field(r.url) + "\t" +
                               (r.hiddenAt ? "hidden " + SiteDateTime(*r.hiddenAt) + ": " +
                                                 Field(r.hiddenReason)
                                           : std::string("shown")) +
                               "\n");
            return 0;
        }
        if (command == QStringLiteral("log")) {
            // Six columns in the order of the row below; the free texts, user and reason, pass
            // through Field().
            Print(out, "time\tuser\taction\tids\treason\trows\n");
            for (const ModerationEntry& e : session->ModerationLog(rows))
                Print(out, SiteDateTime(e.at) + "\t" + Field(e.user) + "\t" + e.action + "\t" +
                               e.targets + "\t" + Field(e.reason) + "\t" +
                               std::to_string(e.affected) + "\n");
            return 0;
        }
        // Who, why and when are fixed once for the whole command, so several ids given together
        // share one time.
        const ModerationActor actor{OsUser(), actionReason, QDateTime::currentSecsSinceEpoch()};
        // Only the three changing commands reach this point: list and log have returned and
        // unknown words were refused. The last branch can therefore stand for clear-url without a
        // test.
        const ModerationOutcome outcome =
            command == QStringLiteral("hide")     ? session->Hide(ids, actor)
            : command == QStringLiteral("unhide") ? session->Unhide(ids, actor)
                                                  : session->ClearUrl(ids, actor);
        // The message depends on the session treating the ids as all or nothing: a single unknown
        // id must leave the others unchanged too.
        if (!outcome.unknown.empty()) {
            Print(err, "zanmira-ranking admin: no registration with the id " +
                           Ids(outcome.unknown) + "; nothing was changed\n");
            return 1;
        }
        // Reports the rows affected against the ids typed. Repeats count in the second number, so
        // "hide 5 5 7" ends in "of 3".
        Print(out, command.toStdString() + ": " + std::to_string(outcome.affected) + " of " +
                       std::to_string(ids.size()) + "\n");
        return 0;
    } catch (const StoreError& e) {
        // As with unknown ids, the wording requires that a failed change leaves no part of itself
        // behind.
        Print(err, "zanmira-ranking admin: " + where + ": " + e.what() + "; nothing was changed\n");
        return 1;
    }
}
