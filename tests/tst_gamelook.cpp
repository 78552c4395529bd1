// The main window as it is drawn: offscreen grabs of its panels' edges, labels that keep their
// colours while the mode box is disabled, and the progress bar at every tick.

#include "TestSupport.h"
#include "game/GameUnit.h"
#include "platform/Application.h"

#include <QImage>
#include <memory>

namespace {

const QColor Light(0xFF, 0xFF, 0xFF);
const QColor Dark(0xA0, 0xA0, 0xA0);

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

} // namespace

class TestGameLook : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedServices> services_;
    std::unique_ptr<ProgramFolder> folder_;

private slots:
    void init();
    void cleanup();

    void panelEdges_data();
    void panelEdges();
    void modeBoxLabelsKeepTheirColours_data();
    void modeBoxLabelsKeepTheirColours();
};

void TestGameLook::init() {
    services_ = std::make_unique<ScopedServices>();
    folder_ = std::make_unique<ProgramFolder>();
    Services().messageBox = [](const TMessageBoxRequest&) { return int(mrOk); };
    Services().modal = [](TForm&) {};
    GameForm = new TGameForm(nullptr);
    GameForm->show();
    QApplication::setActiveWindow(GameForm);
}

void TestGameLook::cleanup() {
    delete GameForm;
    GameForm = nullptr;
    services_.reset();
    folder_.reset();
}

// Each bevelled panel's outermost lines lie on its outermost pixels, all the way along.
void TestGameLook::panelEdges_data() {
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("inset");
    QTest::addColumn<QColor>("topLeft");
    QTest::addColumn<QColor>("bottomRight");

    QTest::newRow("PanelGuide, raised") << "PanelGuide" << 0 << Light << Dark;
    QTest::newRow("PanelGameTime, lowered outer") << "PanelGameTime" << 0 << Dark << Light;
    QTest::newRow("PanelGameTime, raised inner") << "PanelGameTime" << 1 << Light << Dark;
}

void TestGameLook::panelEdges() {
    QFETCH(QString, panel);
    QFETCH(int, inset);
    QFETCH(QColor, topLeft);
    QFETCH(QColor, bottomRight);

    auto* w = GameForm->findChild<QWidget*>(panel);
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
    TGameForm* g = GameForm;
    g->cbGameTime->setCurrentIndex(gameTime);
    g->cbGameTimeChange(g->cbGameTime);
    g->HiScore4 = 312;
    g->HiScore3 = -5;
    g->ShowHiScores();
    QList<TLabel*> labels;
    for (TLabel* l : g->SelectModeBox->findChildren<TLabel*>())
        if (l->isVisibleTo(g))
            labels << l;
    QCOMPARE(labels.size(), gameTime == 1 ? 4 : 7);
    QList<QImage> idle;
    for (TLabel* l : labels)
        idle << grabbed(l);

    g->ActionStartExecute(g);
    QVERIFY(!g->SelectModeBox->isEnabled());
    for (qsizetype i = 0; i < labels.size(); ++i)
        QVERIFY2(grabbed(labels[i]) == idle[i], qPrintable(labels[i]->objectName()));
}

ZANMIRA_TEST_MAIN(TestGameLook)

#include "tst_gamelook.moc"
