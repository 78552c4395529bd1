// SPDX-License-Identifier: MIT
// The main window's menu commands around the game: the score file, the ranking list, the help
// file, the author's page and the version dialog.

#include "game/GameUnit.h"

#include "about/VerUnit.h"
#include "analysis/AnalysisLoader.h"
#include "base/ScoreFile.h"
#include "base/Sjis.h"
#include "base/SystemFile.h"
#include "forms/Application.h"

#include <memory>

void TGameForm::loadScores() {
    scoreLocation_ = ScoreFileLocation();
    LoadScoreFile(scoreLocation_.readFrom, scores_);
    scoresLoaded_ = scores_;
}

void TGameForm::saveScores() {
    SaveScoreFileAt(scoreLocation_, scoresLoaded_, scores_);
}

void TGameForm::clearHighScores() {
    const int answer = Application->MessageBox(QStringLiteral("ハイスコアを削除しますか？"),
                                               QStringLiteral("確認"), TMsgIcon::Question,
                                               TMsgButtons::YesNo, mrYes);
    if (answer != mrYes)
        return;
    scores_.HiScore4 = 0;
    scores_.HiScore3 = 0;
    showHiScores();
}

void TGameForm::openAnalysis() {
    QString problem;
    const ShowAnalysisWindowEntry show = LoadAnalysisWindow(&problem);
    if (!show) {
        // An incomplete install: the game plays on without the window.
        Application->MessageBox(QStringLiteral("成績の分析を開けません。\n\n%1").arg(problem),
                                QStringLiteral("分析ウィンドウ実行失敗"), TMsgIcon::Error,
                                TMsgButtons::Ok);
        return;
    }
    show(this, lastGame_ ? &*lastGame_ : nullptr, history_);
}

void TGameForm::openRanking() {
    OpenAddress(this, FromSjis(site_.ranking));
}

void TGameForm::openHelp() {
    // Beside the program and nowhere else: with the program's folder unknown there is none.
    const QByteArray folder = GetAppFolder();
    const QByteArray path = folder + "ZMR.chm";
    if (folder.isEmpty() || StateOf(path) != FileState::Regular) {
        Application->MessageBox(
            QStringLiteral("ヘルプファイルが見つかりません。\n\nプログラムと同じフォルダに格納さ"
                           "れているかどうか、確認して下さい。"),
            QStringLiteral("ヘルプ実行失敗"), TMsgIcon::Warning, TMsgButtons::Ok);
        return;
    }
    OpenAddress(this, AddressOfFile(path));
}

void TGameForm::openAuthorSite() {
    OpenAddress(this, FromSjis(site_.site));
}

void TGameForm::showVersion() {
    RunModal<TVersionForm>(this);
}
