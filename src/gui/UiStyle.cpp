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

namespace {

QColor readableOn(const QColor& background)
{
    return background.lightness() >= 128 ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace

void SetLayoutPalette(QWidget* window, const QColor& background)
{
    QPalette pal(KColor::DialogFace, background);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, QColor(48, 140, 198));
        pal.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    pal.setColor(QPalette::Disabled, QPalette::Highlight, QColor(145, 145, 145));
    pal.setColor(QPalette::Disabled, QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Shadow, Qt::black);
    pal.setColor(QPalette::AlternateBase, KColor::DialogFace);
    pal.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    pal.setColor(QPalette::ToolTipText, Qt::black);
    pal.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    pal.setColor(QPalette::Link, KColor::InfoLink);
    pal.setColor(QPalette::LinkVisited, KColor::PressedLink);
    window->setPalette(pal);
}

void SetButtonFace(QWidget* button, const QColor& face)
{
    QPalette pal = button->palette();
    pal.setColor(QPalette::Button, face);
    pal.setColor(QPalette::ButtonText, readableOn(face));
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
    pal.setColor(QPalette::WindowText, readableOn(colour));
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
