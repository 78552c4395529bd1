// SPDX-License-Identifier: MIT
// The main window as an object: construction, the command table, showing and closing.

#include "game/GameUnit.h"

#include "base/RankingRecord.h"
#include "base/Version.h"
#include "forms/Application.h"

#include <QApplication>
#include <QStyle>

namespace {

// The style's own information picture, the one it draws when the desktop's icon theme has none.
// Asked plainly, the style first looks the icon up in the theme, reading the theme's index and
// folders: the longest single step of the first paint. The hint shows the style's picture on
// every desktop.
QPixmap InformationPicture(const QStyle& style) {
    const bool aware = QGuiApplication::desktopSettingsAware();
    QGuiApplication::setDesktopSettingsAware(false);
    const QIcon icon = style.standardIcon(QStyle::SP_MessageBoxInformation);
    QGuiApplication::setDesktopSettingsAware(aware);
    return icon.pixmap(32, 32);
}

} // namespace

TGameForm::TGameForm(QWidget* owner) : TForm(owner, Border::Single) {
    setObjectName(QStringLiteral("GameForm"));
    SetCaption(QStringLiteral("脳を鍛える！ザンミラ Zanmira !!!   Ver ") + ProgramVersion());
    SetClientSize(622, 404);
    createControls();
    createCommands();

    // The status display follows the model.
    connect(&game_, &GameModel::scoreChanged, this, &TGameForm::showScore);
    connect(&game_, &GameModel::countsChanged, this, &TGameForm::showCounts);
    connect(&game_, &GameModel::ticksChanged, ProgressBar, &QProgressBar::setValue);
    onGameTimeChosen();
    // A finished game goes into the history; a history that cannot take it says so in the
    // analysis window and the game plays on.
    connect(&game_, &GameModel::finished, this, [this](const GameResult& result) {
        lastGame_ = result;
        history_.append(result);
    });

    connect(this, &TForm::Shown, this, &TGameForm::onShown);
    connect(this, &TForm::Closing, this, &TGameForm::onClosing);
}

TGameForm::~TGameForm() = default;

void TGameForm::createCommands() {
    actionList = new TActionList(this);
    actionList->setObjectName(QStringLiteral("ActionList1"));
    const TShortCut enter = ShortCut(Qt::Key_Return);
    ActionStart = new TAction(actionList, "ActionStart", QStringLiteral("ゲーム開始(&S)"), enter);
    ActionEnter = new TAction(actionList, "ActionEnter", QStringLiteral("一致"), enter);
    ActionSpace =
        new TAction(actionList, "ActionSpace", QStringLiteral("不一致"), ShortCut(Qt::Key_Space));
    ActionEnd = new TAction(actionList, "ActionEnd", QStringLiteral("ゲーム終了"));
    ActionAbort = new TAction(actionList, "ActionAbort", QStringLiteral("ゲーム中断(&C)"),
                              ShortCut(Qt::Key_Escape));
    ActionReset = new TAction(actionList, "ActionReset", QStringLiteral("ゲームリセット(&R)"),
                              ShortCut(Qt::Key_Delete));
    ActionForDebug = new TAction(actionList, "ActionForDebug", QStringLiteral("残り時間へ"),
                                 ShortCut(Qt::Key_Tab));
    ActionHelp = new TAction(actionList, "ActionHelp", QStringLiteral("ゲームの説明(&H)"),
                             ShortCut(Qt::Key_F1));
    ActionEnter->SetEnabled(false);
    ActionSpace->SetEnabled(false);
    ActionAbort->SetEnabled(false);
    connect(ActionStart, &TAction::Executed, this, &TGameForm::startGame);
    connect(ActionEnter, &TAction::Executed, this, [this] { answer(AnswerKey::Enter); });
    connect(ActionSpace, &TAction::Executed, this, [this] { answer(AnswerKey::Space); });
    connect(ActionEnd, &TAction::Executed, this, &TGameForm::endGame);
    connect(ActionAbort, &TAction::Executed, this, &TGameForm::abortGame);
    connect(ActionReset, &TAction::Executed, this, &TGameForm::resetGame);
    connect(ActionForDebug, &TAction::Executed, this, &TGameForm::skipNearEnd);
    connect(ActionHelp, &TAction::Executed, this, &TGameForm::openHelp);
    SetActionList(actionList);

    mainMenu = new TMainMenu(this);
    mainMenu->setObjectName(QStringLiteral("MainMenu1"));
    MenuGame = mainMenu->AddMenu(QStringLiteral("MenuGame"), QStringLiteral("ゲーム(&G)"));
    GameStart = MenuGame->Add(QStringLiteral("GameStart"), QStringLiteral("ゲーム開始(&S)"));
    GameStart->SetAction(ActionStart);
    GameStop = MenuGame->Add(QStringLiteral("GameStop"), QStringLiteral("ゲーム中断(&C)"));
    GameStop->SetAction(ActionAbort);
    GameReset = MenuGame->Add(QStringLiteral("GameReset"), QStringLiteral("ゲームリセット(&R)"));
    GameReset->SetAction(ActionReset);
    separatorBeforeExit = MenuGame->AddSeparator(QStringLiteral("N1"));
    GameExit = MenuGame->Add(QStringLiteral("GameExit"), QStringLiteral("終了する(&X)"),
                             ShortCut(Qt::Key_Q, Qt::ControlModifier));
    connect(GameExit, &TMenuItem::Clicked, this, &TForm::Close);

    MenuScore = mainMenu->AddMenu(QStringLiteral("MenuScore"), QStringLiteral("スコア(&S)"));
    ScoreNet = MenuScore->Add(QStringLiteral("ScoreNet"),
                              QStringLiteral("インターネット上のスコアランキングを見る(&N)"),
                              ShortCut(Qt::Key_N, Qt::ControlModifier));
    connect(ScoreNet, &TMenuItem::Clicked, this, &TGameForm::openRanking);
    separatorBeforeClear = MenuScore->AddSeparator(QStringLiteral("N2"));
    ScoreClear =
        MenuScore->Add(QStringLiteral("ScoreClear"), QStringLiteral("ハイスコアを削除する(&C)..."),
                       ShortCut(Qt::Key_H, Qt::ControlModifier));
    connect(ScoreClear, &TMenuItem::Clicked, this, &TGameForm::clearHighScores);
    separatorBeforeAnalysis = MenuScore->AddSeparator(QStringLiteral("N4"));
    ScoreAnalysis =
        MenuScore->Add(QStringLiteral("ScoreAnalysis"), QStringLiteral("成績の分析(&A)..."),
                       ShortCut(Qt::Key_A, Qt::ControlModifier));
    connect(ScoreAnalysis, &TMenuItem::Clicked, this, &TGameForm::openAnalysis);

    MenuHelp = mainMenu->AddMenu(QStringLiteral("MenuHelp"), QStringLiteral("ヘルプ(&H)"));
    HelpVersion = MenuHelp->Add(QStringLiteral("HelpVersion"), QStringLiteral("バージョン情報(&V)"),
                                ShortCut(Qt::Key_V, Qt::ControlModifier));
    connect(HelpVersion, &TMenuItem::Clicked, this, &TGameForm::showVersion);
    HelpHelp = MenuHelp->Add(QStringLiteral("HelpHelp"), QString());
    HelpHelp->SetAction(ActionHelp);
    separatorBeforeSite = MenuHelp->AddSeparator(QStringLiteral("N3"));
    HelpSite =
        MenuHelp->Add(QStringLiteral("HelpSite"), QStringLiteral("作者サイトへアクセス(&A)"));
    connect(HelpSite, &TMenuItem::Clicked, this, &TGameForm::openAuthorSite);
    SetMenu(mainMenu);

    gameClock = new TTimer(this);
    gameClock->setObjectName(QStringLiteral("Timer1"));
    gameClock->SetInterval(250);
    connect(gameClock, &TTimer::Ticked, this, &TGameForm::onGameClockTick);
    attractTimer = new TTimer(this);
    attractTimer->setObjectName(QStringLiteral("Timer2"));
    attractTimer->SetInterval(250);
    connect(attractTimer, &TTimer::Ticked, this, &TGameForm::onAttractTick);

    connect(cbGameTime, &QComboBox::activated, this,
            [this] { SafeCall([this] { onGameTimeChosen(); }); });
    connect(LabelDetail, &TLabel::Clicked, this, [this] { SafeCall([this] { openHelp(); }); });
    connect(BtnCopyright, &QAbstractButton::clicked, this,
            [this] { SafeCall([this] { showVersion(); }); });
}

void TGameForm::onShown() {
    ImageHint->SetPicture(InformationPicture(*style()));
    loadScores();
    showHiScores();
    resetGame();
}

void TGameForm::onClosing() {
    saveScores();
}
