// SPDX-License-Identifier: MIT
#pragma once
// The analysis window lives in a library of its own (Qt Charts, and OpenGL with it), which the
// game loads when the player first opens the window: the game's start does not pay for it. The
// library lies beside the program; a program that links it in (the tests) finds it linked.

#include "base/AnswerRecord.h"

#include <QString>

class AnalysisHistory;
class QWidget;

// ShowAnalysisWindow (AnalysisWindow.h), as the library exports it.
using ShowAnalysisWindowEntry = void (*)(QWidget* owner, const GameResult* lastGame,
                                         AnalysisHistory& history);
inline constexpr char kShowAnalysisWindowSymbol[] = "zanmiraShowAnalysisWindow";

// The library's file name without prefix and suffix (QLibrary adds them).
inline constexpr char kAnalysisLibraryName[] = "zanmira_analysis_window";

// The window's entry, loaded at the first call and kept loaded; null when the library cannot be
// loaded, with the reason in `problem`.
ShowAnalysisWindowEntry loadAnalysisWindow(QString* problem = nullptr);
