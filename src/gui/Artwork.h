#pragma once
#include <QIcon>
#include <QPixmap>
#include <QSize>

// The program's pictures, drawn at the size asked for so they stay sharp on every screen.
QPixmap KalventoLogo(const QSize& size);
QPixmap KalventoIconPixmap(int size);
QIcon KalventoIcon();
