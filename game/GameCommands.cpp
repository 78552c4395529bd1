// The main window's menu commands around the game: the score file, the ranking list, the help
// file, the author's page and the version dialog.

#include "game/GameUnit.h"

#include "about/VerUnit.h"
#include "platform/Application.h"
#include "base/Sjis.h"
#include "scores/ScoreFile.h"
#include "scores/SystemFile.h"

#include <memory>

void TGameForm::ScoreFile(char selector) {
    TScoreData data{HiScore4, HiScore3, UserName, UserUrl};
    switch (selector) {
    case 'L':
        LoadScoreFile(ScoreFilePath(), data);
        HiScore4 = data.HiScore4;
        HiScore3 = data.HiScore3;
        UserName = data.UserName;
        UserUrl = data.UserUrl;
        scoresLoaded_ = data;
        break;
    case 'W':
        SaveScoreFile(ScoreFilePath(), scoresLoaded_, data);
        break;
    default:
        break;
    }
}

void TGameForm::ScoreClearClick(QObject*) {
    const int answer = Application->MessageBox(QStringLiteral("ハイスコアを削除しますか？"),
                                               QStringLiteral("確認"), TMsgIcon::Question,
                                               TMsgButtons::YesNo, mrYes);
    if (answer != mrYes)
        return;
    HiScore4 = 0;
    HiScore3 = 0;
    ShowHiScores();
}

void TGameForm::ScoreNetClick(QObject*) {
    OpenAddress(this, FromSjis(RankingUrl));
}

void TGameForm::ActionHelpExecute(QObject*) {
    // Beside the program and nowhere else: with the program's folder unknown there is none.
    const QByteArray folder = GetAppFolder();
    const QByteArray path = folder + "ZMR.chm";
    if (folder.isEmpty() || StateOf(path) != TFileState::Regular) {
        Application->MessageBox(
            QStringLiteral("ヘルプファイルが見つかりません。\n\nプログラムと同じフォルダに格納さ"
                           "れているかどうか、確認して下さい。"),
            QStringLiteral("ヘルプ実行失敗"), TMsgIcon::Warning, TMsgButtons::Ok);
        return;
    }
    OpenAddress(this, AddressOfFile(path));
}

void TGameForm::LabelDetailClick(QObject* sender) {
    ActionHelpExecute(sender);
}

void TGameForm::HelpSiteClick(QObject*) {
    OpenAddress(this, FromSjis(SiteUrl));
}

void TGameForm::HelpVersionClick(QObject*) {
    auto* form = new TVersionForm(this);
    struct Release {
        TVersionForm* form;
        ~Release() { form->Release(); }
    } release{form};
    form->ShowModal();
}

void TGameForm::BtnCopyrightClick(QObject* sender) {
    HelpVersionClick(sender);
}
