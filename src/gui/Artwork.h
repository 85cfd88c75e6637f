// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QIcon>
#include <QPixmap>
#include <QSize>

// The program's pictures, drawn at the size asked for so they stay sharp on every screen.
// The logo for a place of the given size in device-independent pixels, drawn with
// devicePixelRatio device pixels to each of them, so it stays crisp at any scale factor.
QPixmap KalventoLogo(const QSize& size, qreal devicePixelRatio = 1.0);
QPixmap KalventoIconPixmap(int size);
QIcon KalventoIcon();
