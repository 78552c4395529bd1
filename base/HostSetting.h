// SPDX-License-Identifier: MIT
#pragma once
// The ranking site's host as the settings name it, so that an installed game can be pointed at
// another site without a rebuild, and whether the game sends its answers there itself. The
// settings are keys of the group "ranking" in the file <organisation>/<application>.conf,
// looked for in the player's configuration folder ($XDG_CONFIG_HOME, else ~/.config) and then in
// the system's ($XDG_CONFIG_DIRS in their order, else /etc/xdg); for each key, the first file
// that gives it a usable value decides:
//
//     [ranking]
//     host=zmr.example.org
//     verify=false
//
// The host is a name, an IPv4 address or an IPv6 address in brackets, the addresses with an
// optional ":port" (host=127.0.0.1:8080, host=[::1]:8080). The names are the application
// object's; without an organisation name no file is read.

#include <QString>
#include <QStringList>

// The setting, or the fallback (the build's host) when no file names one.
QString hostSetting(const QString& fallback);

// Whether the game asks the site for tickets and sends a game's answers before its
// registration: true unless a file says verify=false. A program without application names (the
// tools, the benchmarks and the test suites that build the game's windows) reads no settings and
// sends nothing of its own: false.
bool verifySetting();

// The files looked at, in order.
QStringList hostSettingFiles();

// A host name alone, without scheme, port, path or blanks: what an address may put after
// "http://" and a mail address after "@".
bool isPlainHostName(const QString& host);

// What the host setting takes: a plain host name, or an IPv4 address or an IPv6 address in
// brackets, either with an optional ":port" (1 to 65535).
bool isSiteHost(const QString& host);
