// SPDX-License-Identifier: MIT
#include "server/admin/AdminCommands.h"

#include "server/common/ClientAddress.h"
#include "server/store/Periods.h"
#include "server/store/StoreBans.h"
#include "server/store/StoreListings.h"
#include "server/store/StoreModeration.h"

#include <optional>

namespace {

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

int List(const AdminRequest& request, AdminRun& run) {
    PrintRegistrations(run.out, run.session.Listings().Registrations(request.matched.filter));
    return 0;
}

int Log(const AdminRequest& request, AdminRun& run) {
    Print(run.out, "time\tuser\taction\ttargets\treason\trows\n");
    for (const ModerationEntry& e : run.session.Moderation().ModerationLog(request.limit))
        Print(run.out, SiteDateTime(e.at) + "\t" + Field(e.user) + "\t" + e.action + "\t" +
                           Field(e.targets) + "\t" + Field(e.reason) + "\t" +
                           std::to_string(e.affected) + "\n");
    return 0;
}

int Bans(const AdminRequest&, AdminRun& run) {
    Print(run.out, "id\tkind\ttarget\ttime\tuser\treason\n");
    for (const BanEntry& b : run.session.Listings().Bans())
        Print(run.out, std::to_string(b.id) + "\t" + b.kind + "\t" + Field(b.target) + "\t" +
                           SiteDateTime(b.at) + "\t" + Field(b.user) + "\t" + Field(b.reason) +
                           "\n");
    return 0;
}

int Purge(const AdminRequest& request, AdminRun& run) {
    RegistrationFilter filter = request.matched.filter;
    filter.state = RegistrationFilter::Shown;
    const std::int64_t count = run.session.Listings().CountRegistrations(filter);
    Print(run.out, "purge: " + std::to_string(count) + " shown registrations of " +
                       request.matched.targets +
                       (request.dryRun ? " would be hidden\n" : " to hide\n"));
    if (request.dryRun) {
        PrintRegistrations(run.out, run.session.Listings().Registrations(filter));
        return 0;
    }
    const std::int64_t hidden = run.session.Moderation().HideMatching(
        filter, count, "purge", request.matched.targets, run.actor);
    Print(run.out, "purge: hid " + std::to_string(hidden) + "\n");
    return 0;
}

// What a ban did: its id, or that there was one.
int Banned(const AdminRequest& request, AdminRun& run, const std::string& target,
           std::optional<std::int64_t> ban) {
    const std::string command = run.command.name;
    Print(run.out, ban ? command + ": " + target + " is ban " + std::to_string(*ban) + "\n"
                       : command + ": " + target + " was banned already\n");
    if (request.hideExisting)
        HideExisting(run.out, run.session, request.matched, run.actor);
    return 0;
}

int BanName(const AdminRequest& request, AdminRun& run) {
    return Banned(request, run, request.word, run.session.Bans().BanName(request.word, run.actor));
}

int BanAddress(const AdminRequest& request, AdminRun& run) {
    const auto range = ParseAddressRange(request.word);
    return Banned(
        request, run, range->network,
        run.session.Bans().BanNetwork(range->network, range->low, range->high, run.actor));
}

// What a change of registrations or bans by their ids did: all of them or, for an unknown id,
// none.
int Changed(const AdminRequest& request, AdminRun& run, const ModerationOutcome& outcome) {
    const std::string command = run.command.name;
    if (!outcome.unknown.empty()) {
        Print(run.err,
              "zanmira-ranking admin: no " +
                  std::string(run.command.takes == Takes::BanIds ? "ban" : "registration") +
                  " with the id " + Ids(outcome.unknown) + "; nothing was changed\n");
        return 1;
    }
    Print(run.out, command + ": " + std::to_string(outcome.affected) + " of " +
                       std::to_string(request.ids.size()) + "\n");
    return 0;
}

int Hide(const AdminRequest& request, AdminRun& run) {
    return Changed(request, run, run.session.Moderation().Hide(request.ids, run.actor));
}

int Unhide(const AdminRequest& request, AdminRun& run) {
    return Changed(request, run, run.session.Moderation().Unhide(request.ids, run.actor));
}

int ClearUrl(const AdminRequest& request, AdminRun& run) {
    return Changed(request, run, run.session.Moderation().ClearUrl(request.ids, run.actor));
}

int Unban(const AdminRequest& request, AdminRun& run) {
    return Changed(request, run, run.session.Bans().Unban(request.ids, run.actor));
}

constexpr AdminCommandRow kCommands[] = {
    {"list",
     "[--name NAME | --address ADDR[/PREFIX]] [--mode 3|4] [--from TIME] [--to TIME]\n"
     "[--hidden | --shown] [--limit N]",
     "The latest registrations (100 unless --limit): id, time, mode,\n"
     "name, score, right/wrong answers, URL, client address (while it\n"
     "is kept), state.",
     Takes::Nothing, false, false, List},
    {"hide", "ID... --reason TEXT",
     "Takes registrations off every board; each name's best other\n"
     "registration takes their place.",
     Takes::RegistrationIds, true, false, Hide},
    {"unhide", "ID... [--reason TEXT]", "Puts them back.", Takes::RegistrationIds, false, false,
     Unhide},
    {"clear-url", "ID... --reason TEXT",
     "Takes the players' links off registrations; the scores stay.", Takes::RegistrationIds, true,
     false, ClearUrl},
    {"ban-name", "NAME --reason TEXT [--hide-existing]", nullptr, Takes::Name, true, false,
     BanName},
    {"ban-address", "ADDR[/PREFIX] --reason TEXT [--hide-existing]",
     "Refuses the name's registrations, or those sent from the address\n"
     "or network (IPv4 or IPv6), from now on (403); --hide-existing hides\n"
     "the stored ones too (of a network: those whose address is kept).",
     Takes::Network, true, false, BanAddress},
    {"unban", "BAN-ID... [--reason TEXT]", "Lifts bans (their ids are in `bans`).", Takes::BanIds,
     false, false, Unban},
    {"bans", "", "The bans: id, kind, name or network, time, user, reason.", Takes::Nothing, false,
     false, Bans},
    {"purge",
     "(--name NAME | --address ADDR[/PREFIX]) [--mode 3|4] [--from TIME] [--to TIME]\n"
     "--reason TEXT [--dry-run [--limit N]]",
     "Hides every shown registration that matches, saying how many\n"
     "first; --dry-run lists them (100 unless --limit) and hides none.",
     Takes::Nothing, true, true, Purge},
    {"log", "[--limit N]",
     "The latest moderation actions: time, user, action, targets,\n"
     "reason, rows changed.",
     Takes::Nothing, false, false, Log},
};

} // namespace

std::span<const AdminCommandRow> AdminCommandTable() {
    return kCommands;
}

void Print(FILE* to, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), to);
}
