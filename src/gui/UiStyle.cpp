#include "gui/UiStyle.h"

#include <QPalette>
#include <QPushButton>
#include <QWidget>

void InstallFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("Verdana"), {QStringLiteral("DejaVu Sans"), QStringLiteral("Bitstream Vera Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
}

QFont VerdanaPixels(int pixels, bool bold)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont VerdanaPoints(int points, bool bold)
{
    QFont font(QStringLiteral("Verdana"));
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

int GridPointSize(int dpi, int normalPoints)
{
    return dpi > 96 ? 6 : normalPoints;
}

void SetButtonFace(QWidget* button, const QColor& face)
{
    QPalette pal = button->palette();
    pal.setColor(QPalette::Button, face);
    button->setPalette(pal);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QRect& place,
                        const QColor& face)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    SetButtonFace(button, face);
    return button;
}

void SetBackground(QWidget* widget, const QColor& colour)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

void SetTextColour(QWidget* widget, const QColor& colour)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    widget->setPalette(pal);
}
