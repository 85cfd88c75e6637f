// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the program's pictures into pixel files for its resources; run by the build with the
// output directory as the only argument. Needs no screen (the build runs it offscreen).
#include "gui/ArtworkPainting.h"
#include "gui/UiStyle.h"

#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The same faces as the program's own windows use.
    InstallFontSubstitutes();
    if (argc != 2) {
        std::fprintf(stderr, "usage: kalvento-artwork OUTPUT_DIRECTORY\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "kalvento-artwork: cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    const auto write = [&](const QString& name, const QImage& image) {
        QSaveFile file(out.filePath(name));
        ok = file.open(QIODevice::WriteOnly) && file.write(ArtworkBytes(image)) >= 0 && file.commit() && ok;
    };
    for (int size : KalventoIconSizes())
        write(KalventoIconFileName(size), PaintKalventoIcon(size));
    for (const QSize& size : KalventoLogoSizes())
        write(KalventoLogoFileName(size), PaintKalventoLogo(size));
    // The icon theme's files, installed with the desktop entry.
    const QDir icons(out.filePath(QStringLiteral("icons")));
    ok = icons.mkpath(QStringLiteral(".")) && ok;
    for (int size : DesktopIconSizes())
        ok = PaintKalventoIcon(size).save(icons.filePath(QStringLiteral("kalvento-%1.png").arg(size)),
                                          "PNG") &&
             ok;
    QSaveFile svg(icons.filePath(QStringLiteral("kalvento.svg")));
    ok = svg.open(QIODevice::WriteOnly) && svg.write(KalventoIconSvg()) >= 0 && svg.commit() && ok;
    if (!ok)
        std::fprintf(stderr, "kalvento-artwork: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
