// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>

// The program's pictures as drawings. The build renders them once, at the sizes below, into
// the program's resources (drawing text at many sizes is slow while the program starts);
// other sizes are drawn when asked for.
QList<int> KalventoIconSizes();
QList<QSize> KalventoLogoSizes();
QImage PaintKalventoIcon(int size);
QImage PaintKalventoLogo(const QSize& size);

// Names of the rendered pictures in the resources (below ":/artwork/") and the build's output.
QString KalventoIconFileName(int size);
QString KalventoLogoFileName(const QSize& size);

// The rendered pictures are stored as bare pixels (premultiplied ARGB, 4 bytes each in this
// machine's order, row after row): reading them needs no image decoder, whose first use
// would search the image plugins. An image from bytes of the wrong
// length is null.
QByteArray ArtworkBytes(const QImage& image);
QImage ArtworkImage(const QByteArray& bytes, const QSize& size);

// The icon for the desktop's icon theme: sizes of the PNG files beside the scalable one, and the
// scalable one as SVG text whose letters are outlines (it needs no font where it is shown).
QList<int> DesktopIconSizes();
QByteArray KalventoIconSvg();
