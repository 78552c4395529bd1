// SPDX-License-Identifier: MIT
#include "about/Credits.h"

#include "base/RankingRecord.h"

#if !defined(ZANMIRA_AUTHOR) || !defined(ZANMIRA_COPYRIGHT_YEAR) || !defined(ZANMIRA_COPYRIGHT) || \
    !defined(ZANMIRA_APP_ID)
#error "about/CMakeLists.txt defines the credits for this file"
#endif

QString AuthorName() {
    return QStringLiteral(ZANMIRA_AUTHOR);
}

int CopyrightYear() {
    return ZANMIRA_COPYRIGHT_YEAR;
}

QString CopyrightLine() {
    return QStringLiteral(ZANMIRA_COPYRIGHT);
}

QString AuthorSiteUrl() {
    return QStringLiteral("http://") + RankingHost() + u'/';
}

QString SupportMail() {
    return QStringLiteral("info@") + RankingHost();
}

QString AppId() {
    return QStringLiteral(ZANMIRA_APP_ID);
}
