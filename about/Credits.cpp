// SPDX-License-Identifier: MIT
#include "about/Credits.h"

#include "base/RankingRecord.h"

#if !defined(ZANMIRA_AUTHOR) || !defined(ZANMIRA_COPYRIGHT_YEAR) || !defined(ZANMIRA_COPYRIGHT) || \
    !defined(ZANMIRA_APP_ID)
#error "about/CMakeLists.txt defines the credits for this file"
#endif

QString authorName() {
    return QStringLiteral(ZANMIRA_AUTHOR);
}

int copyrightYear() {
    return ZANMIRA_COPYRIGHT_YEAR;
}

QString copyrightLine() {
    return QStringLiteral(ZANMIRA_COPYRIGHT);
}

QString authorSiteUrl() {
    return QStringLiteral("http://") + rankingHost() + u'/';
}

QString supportMail() {
    return QStringLiteral("info@") + rankingHost();
}

QString appId() {
    return QStringLiteral(ZANMIRA_APP_ID);
}
