// SPDX-License-Identifier: MIT
#pragma once
// Who made the game and where its makers are found. The values are set in
// about/CMakeLists.txt, which hands the same ones to the Windows version record and the
// desktop metadata.

#include "base/Version.h"

#include <QString>

QString AuthorName();    // "Zanmira Project"
int CopyrightYear();     // 2026
QString CopyrightLine(); // "Copyright (C) 2026 Zanmira Project"
QString AuthorSiteUrl(); // the author's web site: "http://<host>/"
QString SupportMail();   // "info@<host>"
// The reverse-DNS id of the desktop entry, its icon and its metadata ("net.example.zmr").
QString AppId();
