// SPDX-License-Identifier: MIT
#pragma once
// Who made the game and where its makers are found. The values are set in
// about/CMakeLists.txt, which hands the same ones to the Windows version record and the
// desktop metadata.

#include "base/Version.h"

#include <QString>

QString authorName();    // "Zanmira Project"
int copyrightYear();     // 2026
QString copyrightLine(); // "Copyright (C) 2026 Zanmira Project"
QString authorSiteUrl(); // the author's web site: "http://<host>/"
QString supportMail();   // "info@<host>"
// The reverse-DNS id of the desktop entry, its icon and its metadata ("net.example.zmr").
QString appId();
