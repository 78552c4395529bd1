// SPDX-License-Identifier: MIT
#include "base/Logging.h"

// Messages of level warning and below stay silent unless a logging rule asks for them.
Q_LOGGING_CATEGORY(lcScores, "zanmira.scores", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSite, "zanmira.site", QtCriticalMsg)
