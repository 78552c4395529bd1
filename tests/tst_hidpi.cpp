// SPDX-License-Identifier: MIT
// The windows on a screen of twice the density (QT_SCALE_FACTOR=2, set before the application
// object exists): each is exactly twice its size in device pixels, and its frames, banners,
// button faces, the send button's glyph and the icons are the pictures drawn at 2×, shown pixel
// for pixel, never the 1× ones enlarged.

#include "DialogViews.h"
#include "TestSupport.h"
#include "about/VerUnit.h"
#include "assets/Pictures.h"
#include "forms/Application.h"
#include "game/GameUnit.h"
#include "probe/GameFormProbe.h"
#include "register/RecordUnit.h"
#include "results/ScoreUnit.h"

#include <QImage>
#include <QRegion>
#include <algorithm>
#include <functional>
#include <memory>

namespace {

QImage argb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage resource(const QString& name) {
    // Plain pixels: the reader gives an @2x file a device pixel ratio of 2.
    QImage image(QStringLiteral(":/pictures/") + name);
    image.setDevicePixelRatio(1);
    return argb(image);
}

QString at2x(QString name) {
    return name.insert(name.lastIndexOf(QLatin1Char('.')), QStringLiteral("@2x"));
}

// The window's grab at the screen's density, in device pixels.
QImage shot(QWidget* window) {
    return argb(window->grab().toImage());
}

// The part of a control that nothing else covers, in the window's pixels: the control less every
// other visible control (a label over a frame, a button over its face) that is not one of its
// own parents.
QRegion uncovered(QWidget* window, QWidget* control) {
    const QRect place(control->mapTo(window, QPoint(0, 0)), control->size());
    QRegion region(place);
    for (QWidget* other : window->findChildren<QWidget*>()) {
        if (other == control || other->isAncestorOf(control) || !other->isVisibleTo(window))
            continue;
        region -= QRect(other->mapTo(window, QPoint(0, 0)), other->size()) & place;
    }
    return region.translated(-place.topLeft());
}

// Compares the window's device pixels under control with picture (2× pixels, drawn from the
// control's top-left corner), where region (control pixels) shows it; with opaqueOnly, only
// the picture's fully opaque pixels count (an icon over its background).
void comparePicture(const QImage& shot, QWidget* window, QWidget* control, const QImage& picture,
                    bool opaqueOnly = false) {
    const QPoint origin = control->mapTo(window, QPoint(0, 0)) * 2;
    const QRegion region = uncovered(window, control);
    int compared = 0;
    for (const QRect& r : region) {
        for (int y = 2 * r.top(); y < 2 * (r.bottom() + 1) && y < picture.height(); ++y)
            for (int x = 2 * r.left(); x < 2 * (r.right() + 1) && x < picture.width(); ++x) {
                const QRgb want = picture.pixel(x, y);
                if (opaqueOnly && qAlpha(want) < 255)
                    continue;
                const QRgb got = shot.pixel(origin + QPoint(x, y));
                if (got != want)
                    QFAIL(qPrintable(QStringLiteral("%1 at device pixel %2,%3: %4 for %5")
                                         .arg(control->objectName())
                                         .arg(x)
                                         .arg(y)
                                         .arg(got, 8, 16)
                                         .arg(want, 8, 16)));
                ++compared;
            }
    }
    // Most of every picture shows; a control that is all covered would compare nothing.
    QVERIFY2(compared * 3 >= picture.width() * picture.height() / (opaqueOnly ? 4 : 1),
             qPrintable(control->objectName()));
}

// The picture shrunk by averaging each 2 × 2 square: what a 2× picture looks like at 1×.
QImage halved(const QImage& image) {
    QImage out(image.width() / 2, image.height() / 2, QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            int sum[4] = {};
            for (const QPoint d : {QPoint(0, 0), QPoint(1, 0), QPoint(0, 1), QPoint(1, 1)}) {
                const QRgb p = image.pixel(2 * x + d.x(), 2 * y + d.y());
                sum[0] += qRed(p);
                sum[1] += qGreen(p);
                sum[2] += qBlue(p);
                sum[3] += qAlpha(p);
            }
            out.setPixel(x, y, qRgba(sum[0] / 4, sum[1] / 4, sum[2] / 4, sum[3] / 4));
        }
    return out;
}

// How far apart two pictures of the same size are: the mean difference of the channels, with
// b shifted by `shift`, over the pixels that both cover.
double difference(const QImage& a, const QImage& b, QPoint shift) {
    qint64 sum = 0;
    qint64 pixels = 0;
    for (int y = 1; y + 1 < a.height(); ++y)
        for (int x = 1; x + 1 < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x + shift.x(), y + shift.y());
            sum +=
                qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
            ++pixels;
        }
    return double(sum) / pixels;
}

} // namespace

class TestHiDpi : public QObject {
    Q_OBJECT

    std::unique_ptr<ScopedFormServices> services_;
    std::unique_ptr<ProgramFolder> folder_;
    FakeClock clock_;
    std::unique_ptr<TGameForm> mainForm_;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void drawnAtTwice_data();
    void drawnAtTwice();
    void windowsAreTwiceTheSize_data();
    void windowsAreTwiceTheSize();
    void picturesShowPixelForPixel_data();
    void picturesShowPixelForPixel();
    void sendGlyph();
    void applicationIcon_data();
    void applicationIcon();
    void smallestIcon();
};

void TestHiDpi::initTestCase() {
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
}

void TestHiDpi::init() {
    services_ = std::make_unique<ScopedFormServices>();
    folder_ = std::make_unique<ProgramFolder>();
    formServices().messageBox = [](const MessageBoxRequest&) { return int(MrOk); };
    formServices().modal = [](TForm&) {};
    clock_ = FakeClock{};
    clock_.install();
    mainForm_ = std::make_unique<TGameForm>(nullptr);
    mainForm_->show();
    QApplication::setActiveWindow(mainForm_.get());
}

void TestHiDpi::cleanup() {
    mainForm_.reset();
    services_.reset();
    folder_.reset();
}

// Every window picture has its 2× drawing: twice as many pixels each way, the same picture when
// shrunk back (so nothing of it moved or changed size), and drawn anew rather than enlarged.
// The pixel drawings (the button face, the glyph) are the 1× pixels, each made a 2 × 2 square.
void TestHiDpi::drawnAtTwice_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("pixelDrawing");
    for (const char* file : {"score-frame.png", "success-frame.png", "failer-frame.png",
                             "percent-frame.png", "speed-frame.png", "start-banner.png",
                             "rules-guide.png", "high-score-banner.png", "thanks-banner.png"})
        QTest::newRow(file) << QString::fromLatin1(file) << false;
    for (const char* file : {"button-face.png", "send-glyph.png", "send-glyph-keyed.png"})
        QTest::newRow(file) << QString::fromLatin1(file) << true;
}

void TestHiDpi::drawnAtTwice() {
    QFETCH(QString, file);
    QFETCH(bool, pixelDrawing);
    const QImage one = resource(file);
    const QImage two = resource(at2x(file));
    QCOMPARE(two.size(), one.size() * 2);

    if (pixelDrawing) {
        QCOMPARE(two, one.scaled(two.size()));
        return;
    }
    const QImage halved = ::halved(two);
    const double aligned = difference(one, halved, QPoint(0, 0));
    double nearest = 1e9;
    for (const QPoint shift : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
        nearest = std::min(nearest, difference(one, halved, shift));
    QVERIFY2(aligned < nearest / 2,
             qPrintable(QStringLiteral("%1 against %2 one pixel off").arg(aligned).arg(nearest)));
    QVERIFY2(two != one.scaled(two.size()), "an enlargement of the 1× picture");
}

// Makes a form owned by the main window; the main window itself is made by init().
using FormMaker = std::function<std::unique_ptr<TForm>(TGameForm& main)>;
Q_DECLARE_METATYPE(FormMaker)

namespace {

std::unique_ptr<TForm> mainWindow(TGameForm&) {
    return nullptr; // the main window itself
}
std::unique_ptr<TForm> results(TGameForm& main) {
    const GameFormProbe g(main);
    return makeResults(&main, g.figures(), g.scores(), g.site());
}
std::unique_ptr<TForm> registration(TGameForm& main) {
    const GameFormProbe g(main);
    return std::make_unique<TRecordForm>(&main, g.figures(), fieldsOf(g.scores()), g.site().record);
}
std::unique_ptr<TForm> about(TGameForm& main) {
    return std::make_unique<TVersionForm>(&main);
}

// The form a row asks for, shown.
TForm* shown(const FormMaker& make, TGameForm& main, std::unique_ptr<TForm>& owner) {
    owner = make(main);
    TForm* form = owner ? owner.get() : &main;
    form->show();
    return form;
}

} // namespace

// At twice the density each window keeps its size in pixels of the window and so covers twice
// as many device pixels each way.
void TestHiDpi::windowsAreTwiceTheSize_data() {
    QTest::addColumn<FormMaker>("make");
    QTest::addColumn<QSize>("client");
    QTest::newRow("main window") << FormMaker(mainWindow) << QSize(622, 404);
    QTest::newRow("results") << FormMaker(results) << QSize(513, 256);
    QTest::newRow("registration") << FormMaker(registration) << QSize(310, 161);
    QTest::newRow("about") << FormMaker(about) << QSize(340, 168);
}

void TestHiDpi::windowsAreTwiceTheSize() {
    QFETCH(FormMaker, make);
    QFETCH(QSize, client);
    std::unique_ptr<TForm> owner;
    TForm* form = shown(make, *mainForm_, owner);
    QCOMPARE(form->client()->size(), client);
    QCOMPARE(form->client()->grab().size(), client * 2);
    const QPixmap shot = form->grab();
    QCOMPARE(shot.devicePixelRatio(), 2.0);
    QCOMPARE(shot.size(), form->size() * 2);
}

// Each picture in its window, pixel for pixel the 2× drawing wherever nothing lies over it.
void TestHiDpi::picturesShowPixelForPixel_data() {
    QTest::addColumn<FormMaker>("make");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("opaqueOnly");
    QTest::addColumn<QString>("flatButton");
    struct Row {
        const char* name;
        FormMaker make;
        const char* control;
        const char* file;
        const char* flatButton = ""; // lies over the picture, its caption hidden for the grab
    };
    const Row rows[] = {
        {"main score", mainWindow, "ImageScore", "score-frame@2x.png"},
        {"main success", mainWindow, "ImageSuccess", "success-frame@2x.png"},
        {"main failer", mainWindow, "ImageFailer", "failer-frame@2x.png"},
        {"main percent", mainWindow, "ImagePercent", "percent-frame@2x.png"},
        {"main speed", mainWindow, "ImageSpeed", "speed-frame@2x.png"},
        {"main start banner", mainWindow, "ImageMsg", "start-banner@2x.png"},
        {"main rules guide", mainWindow, "ImageRulesGuide", "rules-guide@2x.png"},
        {"results score", results, "ImageScore", "score-frame@2x.png"},
        {"results high score", results, "ImageSysMsg1", "high-score-banner@2x.png"},
        {"results thanks", results, "ImageSysMsg2", "thanks-banner@2x.png"},
        {"results ranking face", results, "Image1", "button-face@2x.png", "BtnShowRanking"},
        {"results record face", results, "Image2", "button-face@2x.png", "BtnRecordToRanking"},
    };
    for (const Row& row : rows)
        QTest::newRow(row.name) << row.make << QString::fromLatin1(row.control)
                                << QString::fromLatin1(row.file) << false
                                << QString::fromLatin1(row.flatButton);
    QTest::newRow("about icon") << FormMaker(about) << QStringLiteral("Image1")
                                << QStringLiteral("icons/zanmira-64.png") << true << QString();
}

void TestHiDpi::picturesShowPixelForPixel() {
    QFETCH(FormMaker, make);
    QFETCH(QString, control);
    QFETCH(QString, file);
    QFETCH(bool, opaqueOnly);
    QFETCH(QString, flatButton);
    std::unique_ptr<TForm> owner;
    TForm* form = shown(make, *mainForm_, owner);
    auto* image = form->findChild<TImage*>(control);
    QVERIFY(image);
    // Pictures that take turns (the idle cycle's banner, the results' two banners) are brought
    // up alone.
    if (auto* panel = form->findChild<QWidget*>(QStringLiteral("PanelMsg")); panel && !owner)
        panel->setVisible(control == QLatin1String("ImageMsg"));
    if (control.startsWith(QLatin1String("ImageSysMsg")))
        for (TImage* banner : image->parentWidget()->findChildren<TImage*>())
            banner->setVisible(banner == image);
    // A flat button shows the face under it, but its caption covers the middle.
    if (!flatButton.isEmpty()) {
        auto* button = form->findChild<QWidget*>(flatButton);
        QVERIFY(button && button->geometry() == image->geometry());
        button->hide();
    }
    QVERIFY(image->isVisibleTo(form));
    // The control is no larger than the picture in pixels of the window (a self-sizing one
    // takes its size from the picture's, not from its count of device pixels).
    const QImage picture = resource(file);
    QVERIFY(QRect(QPoint(0, 0), picture.size() / 2).contains(image->rect()));
    comparePicture(shot(form), form, image, picture, opaqueOnly);
}

// The send button shows the 2× glyph (disabled until a name is typed) at its full density: every
// opaque pixel of it is found, in place, somewhere on the button.
void TestHiDpi::sendGlyph() {
    std::unique_ptr<TForm> owner;
    TForm* form = shown(registration, *mainForm_, owner);
    auto* button = form->findChild<QWidget*>(QStringLiteral("BitBtn1"));
    QVERIFY(button);
    QVERIFY(!button->isEnabled());
    const QImage shot = argb(button->grab().toImage());
    const QImage glyph = resource(QStringLiteral("send-glyph@2x.png")).copy(36, 0, 36, 36);
    auto matchesAt = [&](int ox, int oy) {
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 36; ++x)
                if (qAlpha(glyph.pixel(x, y)) == 255 &&
                    shot.pixel(ox + x, oy + y) != glyph.pixel(x, y))
                    return false;
        return true;
    };
    bool found = false;
    for (int oy = 0; oy + 36 <= shot.height() && !found; ++oy)
        for (int ox = 0; ox + 36 <= shot.width() && !found; ++ox)
            found = matchesAt(ox, oy);
    QVERIFY(found);
}

// The application icon at every size it is drawn at, 16 pixels included; at twice the density a
// size is shown with the image of twice as many pixels, unscaled.
void TestHiDpi::applicationIcon_data() {
    QTest::addColumn<int>("size");
    for (const int size : {16, 32, 64, 128})
        QTest::addRow("%d", size) << size;
}

void TestHiDpi::applicationIcon() {
    QFETCH(int, size);
    const QIcon icon = ::applicationIcon();
    for (const int drawn : {16, 32, 48, 64, 128, 256})
        QVERIFY(icon.availableSizes().contains(QSize(drawn, drawn)));
    const QPixmap shown = icon.pixmap(QSize(size, size), 2.0);
    QCOMPARE(shown.devicePixelRatio(), 2.0);
    // Compared premultiplied, as a pixmap holds it: soft edges lose nothing more on the way.
    const auto format = QImage::Format_ARGB32_Premultiplied;
    QImage image = shown.toImage().convertToFormat(format);
    image.setDevicePixelRatio(1);
    QCOMPARE(
        image,
        resource(QStringLiteral("icons/zanmira-%1.png").arg(2 * size)).convertToFormat(format));
}

// The 16 pixel icon keeps, like the 32 pixel one, to a plain mask and the four game colours.
void TestHiDpi::smallestIcon() {
    const QImage icon = resource(QStringLiteral("icons/zanmira-16.png"));
    QCOMPARE(icon.size(), QSize(16, 16));
    QSet<QRgb> colours;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = icon.pixel(x, y);
            QVERIFY(qAlpha(p) == 0 || qAlpha(p) == 255);
            if (qAlpha(p) == 255)
                colours.insert(p);
        }
    QCOMPARE(colours, (QSet<QRgb>{0xFF0000FF, 0xFF008000, 0xFFFFFF00, 0xFFFF0000}));
}

int main(int argc, char** argv) {
    // Read once, when the application object is made.
    qputenv("QT_SCALE_FACTOR", "2");
    TApplication app(argc, argv);
    theApplication->initialize();
    theApplication->setTitle(QStringLiteral("Zanmira!"));
    TestHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
