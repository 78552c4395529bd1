// SPDX-License-Identifier: MIT
#include "game/GameLayout.h"

#include "about/Credits.h"
#include "assets/Pictures.h"
#include "forms/Colors.h"

namespace {

const QString PGothic = QStringLiteral("ＭＳ Ｐゴシック");

TLabel* numberLabel(QWidget* parent, const char* name, const QString& caption, QRect place,
                    int pixels, const QColor& color, bool autoSize = false) {
    TLabel* l = CreateLabel(parent, name, caption, place, false, TAlignment::Right);
    l->setFont(MakeFont(QStringLiteral("Arial"), pixels, false, true));
    SetFontColor(l, color);
    l->SetAutoSize(autoSize);
    return l;
}

} // namespace

void GameLayout::createControls(TForm& form) {
    QWidget* w = form.Client();
    form.setFont(MakeFont(PGothic, 12));
    form.SetColor(Qt::white);

    // Labels and images of the window, in stacking order (a later one lies above).
    ImageScore = CreateImage(w, "ImageScore", {456, 232, 160, 85});
    ImageScore->SetPicture(PictureScoreFrame());
    CharLabel = CreateLabel(w, "CharLabel", QStringLiteral("赤"), {200, 80, 200, 200});
    CharLabel->setFont(MakeFont(PGothic, 200));
    SetFontColor(CharLabel, Qt::black);
    LabelScore =
        numberLabel(w, "LabelScore", QStringLiteral("72"), {472, 256, 129, 55}, 48, clBlue);
    ImageSuccess = CreateImage(w, "ImageSuccess", {8, 40, 120, 60});
    ImageSuccess->SetPicture(PictureSuccessFrame());
    ImageFailer = CreateImage(w, "ImageFailer", {8, 104, 120, 60});
    ImageFailer->SetPicture(PictureFailerFrame());
    ImagePercent = CreateImage(w, "ImagePercent", {8, 168, 120, 60});
    ImagePercent->SetPicture(PicturePercentFrame());
    ImageSpeed = CreateImage(w, "ImageSpeed", {8, 232, 120, 60});
    ImageSpeed->SetPicture(PictureSpeedFrame());
    LabelSuccess =
        numberLabel(w, "LabelSuccess", QStringLiteral("62"), {24, 55, 89, 41}, 36, clBlue);
    LabelFailer = numberLabel(w, "LabelFailer", QStringLiteral("62"), {24, 119, 89, 41}, 36, clRed);
    LabelPercent = numberLabel(w, "LabelPercent", QStringLiteral("100%"), {24, 183, 92, 41}, 36,
                               clGreen, true);
    LabelSpeed =
        numberLabel(w, "LabelSpeed", QStringLiteral("1.27"), {54, 265, 50, 19}, 20, clOlive);
    LabelNowSpeed =
        numberLabel(w, "LabelNowSpeed", QStringLiteral("0.00"), {54, 246, 50, 19}, 20, clOlive);
    LabelLimitTime = CreateLabel(w, "LabelLimitTime", QStringLiteral("残り: 0秒"),
                                 {568, 40, 45, 12}, true, TAlignment::Right);
    SetFontColor(LabelLimitTime, clGray);
    LabelRecordGuide =
        CreateLabel(w, "LabelRecordGuide", QStringLiteral("※1分間以外ではスコアは記録されません。"),
                    {437, 69, 185, 11});
    LabelRecordGuide->setFont(MakeFont(QStringLiteral("MS UI Gothic"), 11));
    SetFontColor(LabelRecordGuide, clRed);
    LabelRecordGuide->hide();

    // The progress strip along the top.
    PanelProgress = CreatePanel(w, "PanelProgress", {0, 0, 622, 32}, ButtonFaceColor());
    labelStart = CreateLabel(PanelProgress, "Label1", QStringLiteral("START"), {8, 8, 55, 18});
    labelStart->setFont(MakeFont(QStringLiteral("Arial"), 16, true, true));
    labelEnd = CreateLabel(PanelProgress, "Label2", QStringLiteral("END"), {576, 8, 35, 18});
    labelEnd->setFont(MakeFont(QStringLiteral("Arial"), 16, true, true));
    progressTopLine = new TBevel(PanelProgress);
    progressTopLine->setObjectName(QStringLiteral("Bevel1"));
    progressTopLine->setGeometry(0, 0, 622, 3);
    ProgressBar = new TProgressBar(PanelProgress);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(72, 7, 497, 20);
    ProgressBar->setRange(0, 240);
    ProgressBar->setValue(0);

    // The rules strip along the bottom.
    rulesPanel = CreatePanel(w, "PanelRoule", {0, 325, 622, 79}, ButtonFaceColor());
    ImageHint = CreateImage(rulesPanel, "ImageHint", {19, 28, 32, 32});
    labelRules = CreateLabel(rulesPanel, "Label7", QStringLiteral("RULES"), {16, 12, 38, 15});
    labelRules->setFont(MakeFont(QStringLiteral("Arial"), 12, true));
    BtnCopyright = new TSpeedButton(rulesPanel, QStringLiteral("Presented by ") + AuthorName());
    BtnCopyright->setObjectName(QStringLiteral("BtnCopyright"));
    BtnCopyright->setGeometry(416, 63, 200, 15);
    BtnCopyright->SetFlat(true);
    BtnCopyright->setFont(MakeFont(QStringLiteral("Verdana"), 11));
    SetHint(BtnCopyright, QStringLiteral("バージョン情報を表示します。"));

    PanelGuide = CreatePanel(rulesPanel, "PanelGuide", {64, 4, 280, 75}, InfoBackgroundColor(),
                             TBevelCut::Raised);
    guideLine1 = CreateLabel(PanelGuide, "Label3",
                             QStringLiteral("文字と色が一致していたら、[ Enter ]キーを押します。"),
                             {8, 8, 270, 12});
    guideLine2 = CreateLabel(PanelGuide, "Label4",
                             QStringLiteral("一致していなかったら、[ Space ]キーを押します。"),
                             {8, 24, 250, 12});
    guideLine3 = CreateLabel(PanelGuide, "Label5",
                             QStringLiteral("ポイントは回答速度に影響します。誤答は減点。"),
                             {8, 40, 242, 12});
    guideLine4 =
        CreateLabel(PanelGuide, "Label6", QStringLiteral("1分間で何ポイント稼げるか？ Zanmira！"),
                    {8, 56, 258, 12});
    LabelDetail = CreateLabel(PanelGuide, "LabelDetail", QStringLiteral("詳細"), {250, 40, 24, 12});
    LabelDetail->setFont(MakeFont(PGothic, 12, false, false, true));
    SetFontColor(LabelDetail, clBlue);
    LabelDetail->setCursor(Qt::PointingHandCursor);

    SelectModeBox = new QGroupBox(QStringLiteral("モード選択"), rulesPanel);
    SelectModeBox->setObjectName(QStringLiteral("SelectModeBox"));
    SelectModeBox->setGeometry(350, 4, 267, 55);
    labelHiScore4Caption =
        CreateLabel(SelectModeBox, "Label8", QStringLiteral("ハイスコア："), {128, 16, 60, 12});
    labelHiScore3Caption =
        CreateLabel(SelectModeBox, "Label9", QStringLiteral("ハイスコア："), {128, 34, 60, 12});
    LabelHiScore4 = CreateLabel(SelectModeBox, "LabelHiScore4", QStringLiteral("0"),
                                {192, 16, 65, 17}, false, TAlignment::Right);
    LabelHiScore3 = CreateLabel(SelectModeBox, "LabelHiScore3", QStringLiteral("0"),
                                {192, 34, 65, 17}, false, TAlignment::Right);
    // The numbers stand right-aligned; a transparent background keeps the captions' colons
    // readable where the substitute face runs wider than the original one.
    LabelHiScore4->SetTransparent(true);
    LabelHiScore3->SetTransparent(true);
    rbMode4 = new QRadioButton(QStringLiteral("&4文字4色モード"), SelectModeBox);
    rbMode4->setObjectName(QStringLiteral("rbMode4"));
    rbMode4->setGeometry(8, 14, 113, 17);
    rbMode4->setChecked(true);
    rbMode3 = new QRadioButton(QStringLiteral("&3文字3色モード"), SelectModeBox);
    rbMode3->setObjectName(QStringLiteral("rbMode3"));
    rbMode3->setGeometry(8, 32, 113, 17);
    PanelHideScore =
        CreatePanel(SelectModeBox, "PanelHideScore", {120, 14, 145, 39}, ButtonFaceColor());
    for (auto [name, text, top, width] :
         {std::tuple{"Label12", "※ゲーム時間が「1分間」以外", 1, 139},
          std::tuple{"Label13", "の場合は、スコアは記録されま", 13, 142},
          std::tuple{"Label14", "せん。", 25, 29}}) {
        TLabel* l = CreateLabel(PanelHideScore, name, QString::fromUtf8(text), {1, top, width, 11});
        l->setFont(MakeFont(PGothic, 11));
        SetFontColor(l, clMaroon);
    }
    hideScoreLine1 = PanelHideScore->findChild<TLabel*>(QStringLiteral("Label12"));
    hideScoreLine2 = PanelHideScore->findChild<TLabel*>(QStringLiteral("Label13"));
    hideScoreLine3 = PanelHideScore->findChild<TLabel*>(QStringLiteral("Label14"));
    PanelHideScore->hide();
    // A box with a style sheet of its own hands the application's font, not the window's, to
    // itself and to what lies in it: they are given the window's font by name. The style sheet
    // comes last, once they have it: labels measuring themselves in the application's face would
    // load that face's Japanese fallback, a font file that nothing on screen uses.
    SelectModeBox->setFont(form.font());
    for (QWidget* child : SelectModeBox->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setFont(form.font());
    // The caption stands on the frame's top line, as a classic group box draws it.
    SelectModeBox->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }"));

    // The start banner over the word's place, and the pointer to the rules.
    PanelMsg = CreatePanel(w, "PanelMsg", {135, 96, 370, 60}, Qt::white);
    ImageMsg = CreateImage(PanelMsg, "ImageMsg", {0, 0, 358, 60});
    ImageMsg->SetPicture(PictureStartBanner());
    PanelMsg->hide();
    PanelRules = CreatePanel(w, "PanelRules", {56, 300, 300, 24}, Qt::white);
    ImageRulesGuide = CreateImage(PanelRules, "ImageRulesGuide", {10, 5, 255, 19});
    ImageRulesGuide->SetAutoSize(true);
    ImageRulesGuide->SetPicture(PictureRulesGuide());

    // The game-time choice.
    PanelGameTime = CreatePanel(w, "PanelGameTime", {464, 40, 153, 28}, ButtonFaceColor(),
                                TBevelCut::Lowered, TBevelCut::Raised);
    labelMinutes = CreateLabel(PanelGameTime, "Label10", QStringLiteral("分間"), {120, 8, 24, 12});
    labelGameTime =
        CreateLabel(PanelGameTime, "Label11", QStringLiteral("ゲーム時間："), {6, 8, 66, 12});
    cbGameTime = new TDropDownList(PanelGameTime);
    cbGameTime->setObjectName(QStringLiteral("cbGameTime"));
    cbGameTime->setGeometry(73, 4, 45, 20);
    cbGameTime->addItems({QStringLiteral("0.5"), QStringLiteral("1"), QStringLiteral("2"),
                          QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5")});
    cbGameTime->setCurrentIndex(1);
    SetHint(cbGameTime, QStringLiteral("スコアの記録が可能なのは「1分間」の場合のみです。"));
    labelGameTime->SetFocusControl(cbGameTime);
}

void GameLayout::createCommands(TForm& form) {
    actionList = new TActionList(&form);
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
    form.SetActionList(actionList);

    mainMenu = new TMainMenu(&form);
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

    MenuScore = mainMenu->AddMenu(QStringLiteral("MenuScore"), QStringLiteral("スコア(&S)"));
    ScoreNet = MenuScore->Add(QStringLiteral("ScoreNet"),
                              QStringLiteral("インターネット上のスコアランキングを見る(&N)"),
                              ShortCut(Qt::Key_N, Qt::ControlModifier));
    separatorBeforeClear = MenuScore->AddSeparator(QStringLiteral("N2"));
    ScoreClear =
        MenuScore->Add(QStringLiteral("ScoreClear"), QStringLiteral("ハイスコアを削除する(&C)..."),
                       ShortCut(Qt::Key_H, Qt::ControlModifier));
    separatorBeforeAnalysis = MenuScore->AddSeparator(QStringLiteral("N4"));
    ScoreAnalysis =
        MenuScore->Add(QStringLiteral("ScoreAnalysis"), QStringLiteral("成績の分析(&A)..."),
                       ShortCut(Qt::Key_A, Qt::ControlModifier));

    MenuHelp = mainMenu->AddMenu(QStringLiteral("MenuHelp"), QStringLiteral("ヘルプ(&H)"));
    HelpVersion = MenuHelp->Add(QStringLiteral("HelpVersion"), QStringLiteral("バージョン情報(&V)"),
                                ShortCut(Qt::Key_V, Qt::ControlModifier));
    HelpHelp = MenuHelp->Add(QStringLiteral("HelpHelp"), QString());
    HelpHelp->SetAction(ActionHelp);
    separatorBeforeSite = MenuHelp->AddSeparator(QStringLiteral("N3"));
    HelpSite =
        MenuHelp->Add(QStringLiteral("HelpSite"), QStringLiteral("作者サイトへアクセス(&A)"));
    form.SetMenu(mainMenu);

    gameClock = new TTimer(&form);
    gameClock->setObjectName(QStringLiteral("Timer1"));
    gameClock->SetInterval(250);
    attractTimer = new TTimer(&form);
    attractTimer->setObjectName(QStringLiteral("Timer2"));
    attractTimer->SetInterval(250);
}
