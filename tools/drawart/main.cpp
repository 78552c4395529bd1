// SPDX-License-Identifier: MIT
// Draws every picture of the game, at 1× and at 2× (name@2x.png), and writes them as PNG files
// (and the icon as a Windows .ico) into the folder given on the command line, by default the
// project's assets folder.
//
//     drawart [folder]
//
// The files are byte-for-byte the same on every run: no time stamps or text chunks are written.

#include "Artwork.h"
#include "IconFile.h"
#include "Lettering.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

bool writePng(const QString& path, const QImage& image) {
    QImageWriter writer(path, "png");
    return writer.write(image);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() > 2 || (args.size() == 2 && args[1].startsWith('-'))) {
        std::fprintf(stderr, "usage: drawart [output folder]\n");
        return 2;
    }
    const QDir out(args.size() == 2 ? args[1] : QStringLiteral(DRAWART_DEFAULT_OUTPUT));

    drawart::Typefaces faces;
    QString error;
    if (!drawart::loadTypefaces(faces, error)) {
        std::fprintf(stderr, "drawart: %s\n", qPrintable(error));
        return 1;
    }

    bool ok = true;
    auto written = [&](const QString& file, bool success) {
        std::printf("%s %s\n", success ? "wrote" : "FAILED", qPrintable(out.filePath(file)));
        ok = ok && success;
    };
    for (const drawart::Picture& picture : drawart::drawPictures(faces)) {
        const QString path = out.filePath(picture.file);
        QDir().mkpath(QFileInfo(path).absolutePath());
        written(picture.file, writePng(path, picture.image));
    }
    // The Windows file keeps its one 32 pixel image.
    const QByteArray icon =
        drawart::iconFile(drawart::drawIcon(faces, 32), drawart::standardPalette());
    written("zanmira.ico", writeFile(out.filePath("zanmira.ico"), icon));
    return ok ? 0 : 1;
}
