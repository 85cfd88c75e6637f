// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>

class QLabel;
class QPainter;
class QPoint;
class QPushButton;
class QRect;
class QWidget;

// Fonts and colours shared by the program's windows.

// Verdana and Arial are drawn with the closest installed faces where they are missing.
void InstallFontSubstitutes();
QFont VerdanaPixels(int pixels, bool bold = false);
QFont VerdanaPoints(int points, bool bold = false);

// The grids' font size: 6 points on screens above 96 pixels per inch, else the given size.
int GridPointSize(int dpi, int normalPoints);

namespace KColor {
inline const QColor ButtonFace(218, 218, 218);
// The face of dialogs and of the controls that keep the look of a light desktop.
inline const QColor DialogFace(239, 239, 239);
inline const QColor TarifPanel(197, 226, 226);
inline const QColor GridBackground(242, 243, 249);
inline const QColor TelekomRow(240, 225, 239);
inline const QColor Selection(70, 117, 151);
inline const QColor Silver(192, 192, 192);
// Grey and SupportLink lie on TarifPanel in 9-pixel text: each is a few steps darker than the
// layout's (100,100,100) and (0,99,198), just enough for a contrast of 4.5 : 1 on the panel.
inline const QColor Grey(97, 97, 97);
inline const QColor Teal(0, 128, 128);
inline const QColor Maroon(128, 0, 0);
inline const QColor Yellow(255, 255, 0);
inline const QColor SupportLink(0, 94, 197);
inline const QColor HomeLink(217, 217, 255);
inline const QColor InfoLink(0, 0, 255);
inline const QColor PressedLink(128, 0, 128);
} // namespace KColor

// The keyboard focus as every control of the program shows it: a black line with a white one
// inside, which reads on light and dark faces alike, drawn just inside the given rectangle.
void DrawFocusRing(QPainter& painter, const QRect& rect);

// Gives a window a complete palette of its own: the given background, black texts on white
// fields and light buttons. The program's colours are drawn for a light desktop; with every
// role fixed, a dark system palette changes nothing inside the window.
void SetLayoutPalette(QWidget* window, const QColor& background);
// Face colour of a button, with the text colour that reads on it (grey while disabled).
void SetButtonFace(QWidget* button, const QColor& face);
// A push button with a flat face of the given colour and a raised edge, named and placed in its parent.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QRect& place,
                        const QColor& face);
// A label of the given font and text colour, sized to its text, at a place in its parent.
QLabel* MakeLabel(QWidget* parent, const QString& text, const QPoint& at, const QFont& font,
                  const QColor& colour = Qt::black);
// A plain background colour for a widget and its children, with a text colour that reads on it.
void SetBackground(QWidget* widget, const QColor& colour);
// Foreground text colour of a label-like widget.
void SetTextColour(QWidget* widget, const QColor& colour);

// Places a window so that its frame is centred on the frame of `on`'s window. A window not yet
// shown has no known frame; the frame margins of `on`'s window, drawn by the same window
// manager, stand in for its own.
void CentreOnWindow(QWidget* window, const QWidget* on);

// A window's frame moved into the available area of its screen, and made smaller where it is
// larger than the area: its top left corner, and so its caption, is always on the screen.
QRect FittedFrame(const QRect& frame, const QRect& available);
// The margins of a window's frame: its own once the window manager has framed it, else those of
// the window it belongs to, else the style's caption and border.
QMargins ExpectedFrameMargins(const QWidget* window);
// Moves (and, where its size may change, shrinks) a window so that FittedFrame holds for its
// expected frame. A window of fixed size is only moved: its caption comes onto the screen.
void FitOnScreen(QWidget* window);
