// SPDX-License-Identifier: MIT
#pragma once
// The ranking site's host as the settings name it, so that an installed game can be pointed at
// another site without a rebuild. The setting is the key "host" in the group "ranking" of the
// file <organisation>/<application>.conf, looked for in the player's configuration folder
// ($XDG_CONFIG_HOME, else ~/.config) and then in the system's ($XDG_CONFIG_DIRS in their order,
// else /etc/xdg); the first file that names a usable host decides:
//
//     [ranking]
//     host=zmr.example.org
//
// The names are the application object's; without an organisation name no file is read.

#include <QString>
#include <QStringList>

// The setting, or the fallback (the build's host) when no file names one.
QString hostSetting(const QString& fallback);

// The files looked at, in order.
QStringList hostSettingFiles();

// A host name alone, without scheme, port, path or blanks: what an address may put after
// "http://" and a mail address after "@".
bool isPlainHostName(const QString& host);
