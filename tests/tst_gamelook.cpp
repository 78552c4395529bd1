// SPDX-License-Identifier: MIT
// The windows as they are drawn: captions shown whole at their places, and offscreen grabs of the
// main window's panel edges, of labels that keep their colours while the mode box is disabled,
// and of the progress bar at every tick.

#include "DialogViews.h"
#include "GameWindowView.h"
#include "TestSupport.h"
#include "about/VerUnit.h"
#include "forms/Application.h"
#include "game/GameUnit.h"
#include "register/RecordUnit.h"
#include "results/ScoreUnit.h"

#include <QClipboard>
#include <QImage>
#include <memory>

namespace {

const QColor kLight(0xFF, 0xFF, 0xFF);
const QColor kDark(0xA0, 0xA0, 0xA0);

QImage grabbed(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The colours found along one side of the rectangle `inset` pixels inside the picture, corners
// left out.
QSet<QRgb> side(const QImage& img, int inset, char which) {
    QSet<QRgb> colours;
    const int w = img.width(), h = img.height();
    if (which == 't' || which == 'b') {
        const int y = which == 't' ? inset : h - 1 - inset;
        for (int x = inset + 1; x < w - 1 - inset; ++x)
            colours << img.pixel(x, y);
    } else {
        const int x = which == 'l' ? inset : w - 1 - inset;
        for (int y = inset + 1; y < h - 1 - inset; ++y)
            colours << img.pixel(x, y);
    }
    return colours;
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class TestGameLook : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedFormServices> services_;
    std::unique_ptr<ProgramFolder> folder_;
    FakeClock clock_;
    std::unique_ptr<TGameForm> mainForm_;
    std::unique_ptr<GameWindowView> main_;

private slots:
    void init();
    void cleanup();

    void captionsShowWhole();
    void versionDialogAddresses();
    void panelEdges_data();
    void panelEdges();
    void modeBoxLabelsKeepTheirColours_data();
    void modeBoxLabelsKeepTheirColours();
    void progressBarMovesAtEveryTick_data();
    void progressBarMovesAtEveryTick();
};

void TestGameLook::init() {
    services_ = std::make_unique<ScopedFormServices>();
    folder_ = std::make_unique<ProgramFolder>();
    formServices().messageBox = [](const MessageBoxRequest&) { return int(MrOk); };
    formServices().modal = [](TForm&) {};
    clock_ = FakeClock{};
    clock_.install(); // the game clock ticks only when a test calls it
    mainForm_ = std::make_unique<TGameForm>(nullptr);
    main_ = std::make_unique<GameWindowView>(mainForm_.get());
    mainForm_->show();
    QApplication::setActiveWindow(mainForm_.get());
}

void TestGameLook::cleanup() {
    main_.reset();
    mainForm_.reset();
    services_.reset();
    folder_.reset();
}

// Every caption of every window shows whole: a self-sizing label's design caption fits the width
// the design gives it (the substitute face is narrowed where it is wider), and no label reaches
// past the edge of what it lies on.
void TestGameLook::captionsShowWhole() {
    GameWindowView* g = main_.get();
    g->probe.chooseGameTime(2); // shows the notes that scores are not recorded
    const GameFormProbe& probe = g->probe;
    const auto resultsDialog = makeResults(g->form, probe.figures(), probe.scores(), probe.site());
    TScoreForm& results = *resultsDialog;
    TRecordForm record(g->form, probe.figures(), fieldsOf(probe.scores()), probe.site().record);
    TVersionForm version(g->form);
    for (TForm* form : QList<TForm*>{g->form, &results, &record, &version}) {
        form->show();
        for (TLabel* l : form->findChildren<TLabel*>()) {
            const QString what = form->objectName() + QLatin1Char('.') + l->objectName();
            const QFontMetrics fm(l->font());
            if (l->autoSize() && l->designWidth() > 0) {
                QVERIFY2(fm.horizontalAdvance(stripAccel(l->designCaption())) <= l->designWidth(),
                         qPrintable(what));
            }
            QVERIFY2(fm.horizontalAdvance(stripAccel(l->caption())) <= l->width(),
                     qPrintable(what));
            QVERIFY2(l->parentWidget()->rect().contains(l->geometry()), qPrintable(what));
        }
    }
}

// The version dialog's two addresses show whole in their fields: the picture is the same whether
// the field shows the start or the end of its text. A longer address is cut there, but its hint
// shows it whole and it is selected and copied whole.
void TestGameLook::versionDialogAddresses() {
    TVersionForm d(mainForm_.get());
    d.show();
    const auto wholeInField = [](QLineEdit* e) {
        e->setCursorPosition(0);
        const QImage start = grabbed(e);
        e->end(false);
        const QImage end = grabbed(e);
        e->setCursorPosition(0);
        return start == end;
    };
    QLineEdit* site = named<QLineEdit>(&d, "Edit1");
    for (QLineEdit* e : {site, named<QLineEdit>(&d, "Edit2")}) {
        QVERIFY2(wholeInField(e), qPrintable(e->text()));
        QCOMPARE(e->toolTip(), QString());
    }

    const QString longer = QStringLiteral("http://ranking.zanmira.example.net/~author/");
    site->setText(longer);
    QVERIFY(!wholeInField(site));
    QCOMPARE(site->toolTip(), longer);
    QApplication::setActiveWindow(&d);
    site->setFocus();
    QTest::keyClick(site, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(site, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), longer);
}

// Each bevelled panel's outermost lines lie on its outermost pixels, all the way along.
void TestGameLook::panelEdges_data() {
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("inset");
    QTest::addColumn<QColor>("topLeft");
    QTest::addColumn<QColor>("bottomRight");

    QTest::newRow("PanelGuide, raised") << "PanelGuide" << 0 << kLight << kDark;
    QTest::newRow("PanelGameTime, lowered outer") << "PanelGameTime" << 0 << kDark << kLight;
    QTest::newRow("PanelGameTime, raised inner") << "PanelGameTime" << 1 << kLight << kDark;
}

void TestGameLook::panelEdges() {
    QFETCH(QString, panel);
    QFETCH(int, inset);
    QFETCH(QColor, topLeft);
    QFETCH(QColor, bottomRight);

    auto* w = mainForm_->findChild<QWidget*>(panel);
    QVERIFY(w);
    const QImage img = grabbed(w);
    QCOMPARE(side(img, inset, 't'), QSet<QRgb>{topLeft.rgb()});
    QCOMPARE(side(img, inset, 'l'), QSet<QRgb>{topLeft.rgb()});
    QCOMPARE(side(img, inset, 'b'), QSet<QRgb>{bottomRight.rgb()});
    QCOMPARE(side(img, inset, 'r'), QSet<QRgb>{bottomRight.rgb()});
}

// The high scores, their captions and the note that covers them look the same during a game,
// when the mode box is disabled, as between games.
void TestGameLook::modeBoxLabelsKeepTheirColours_data() {
    QTest::addColumn<int>("gameTime");
    QTest::newRow("one minute: the high scores") << 1;
    QTest::newRow("two minutes: the note over them") << 2;
}

void TestGameLook::modeBoxLabelsKeepTheirColours() {
    QFETCH(int, gameTime);
    GameWindowView* g = main_.get();
    g->probe.chooseGameTime(gameTime);
    ScoreData scores = g->probe.scores();
    scores.hiScore4 = 312;
    scores.hiScore3 = -5;
    g->probe.setScores(scores);
    g->probe.showHiScores();
    QList<TLabel*> labels;
    for (TLabel* l : g->selectModeBox->findChildren<TLabel*>())
        if (l->isVisibleTo(g->form))
            labels << l;
    QCOMPARE(labels.size(), gameTime == 1 ? 4 : 7);
    QList<QImage> idle;
    for (TLabel* l : labels)
        idle << grabbed(l);

    g->probe.startGame();
    QVERIFY(!g->selectModeBox->isEnabled());
    for (qsizetype i = 0; i < labels.size(); ++i)
        QVERIFY2(grabbed(labels[i]) == idle[i], qPrintable(labels[i]->objectName()));
}

// The bar is repainted at every tick and its picture changes at every tick, also in a
// five-minute game where a tick is less than a pixel.
void TestGameLook::progressBarMovesAtEveryTick_data() {
    QTest::addColumn<int>("gameTime");
    QTest::newRow("one minute") << 1;
    QTest::newRow("five minutes") << 5;
}

void TestGameLook::progressBarMovesAtEveryTick() {
    QFETCH(int, gameTime);
    GameWindowView* g = main_.get();
    g->probe.chooseGameTime(gameTime);
    g->probe.startGame();
    QCoreApplication::processEvents();
    PaintCounter counter;
    g->progressBar->installEventFilter(&counter);
    QImage before = grabbed(g->progressBar);
    for (int tick = 1; tick < g->game().limitTicks(); ++tick) {
        counter.paints = 0;
        g->probe.tickGameClock();
        QCoreApplication::processEvents();
        QVERIFY2(counter.paints > 0, qPrintable(QStringLiteral("no repaint at tick %1").arg(tick)));
        const QImage now = grabbed(g->progressBar);
        QVERIFY2(now != before, qPrintable(QStringLiteral("same picture at tick %1").arg(tick)));
        before = now;
    }
}

ZANMIRA_TEST_MAIN(TestGameLook)

#include "tst_gamelook.moc"
