// SPDX-License-Identifier: MIT
#pragma once
// What the game does not show the player but whoever looks into a problem may want to know (a
// score file that could not be written, say). Off by default; QT_LOGGING_RULES turns it on:
//
//     QT_LOGGING_RULES="zanmira.*=true" zanmira
//
// Nothing the player typed (a name, a URL) is ever written here.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcScores)
// The game's own requests to the ranking site: tickets and a game's answers, and why one failed.
Q_DECLARE_LOGGING_CATEGORY(lcSite)
