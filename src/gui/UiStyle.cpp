// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/UiStyle.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <optional>

void InstallFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("Verdana"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Bitstream Vera Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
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

// A push button with a flat face in its palette's button colour and a two-pixel raised edge
// (sunken while pressed), the same under every style: the layout gives the faces' colours,
// which a style's shading would change.
class FaceButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QPalette& pal = palette();
        const QRect r = rect();
        const bool down = isDown() || isChecked();
        p.fillRect(r, pal.color(QPalette::Button));
        const QColor outerLight = down ? QColor(64, 64, 64) : QColor(Qt::white);
        const QColor outerDark = down ? QColor(Qt::white) : QColor(64, 64, 64);
        const QColor innerDark = QColor(128, 128, 128);
        bevel(p, r, outerLight, outerDark);
        if (!down)
            bevel(p, r.adjusted(1, 1, -1, -1), pal.color(QPalette::Button), innerDark);
        else
            bevel(p, r.adjusted(1, 1, -1, -1), innerDark, pal.color(QPalette::Button));

        QRect textRect = r.adjusted(2, 2, -2, -2);
        if (down)
            textRect.translate(1, 1);
        p.setPen(pal.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        p.setFont(font());
        p.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic, text());
        if (hasFocus())
            DrawFocusRing(p, r.adjusted(2, 2, -2, -2));
    }

    // Enter and keypad Enter press a focused button, as Space does, whatever the window.
    void keyPressEvent(QKeyEvent* event) override
    {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        const auto mods = event->modifiers() & ~Qt::KeypadModifier;
        if (enter && mods == Qt::NoModifier && isEnabled()) {
            event->accept();
            animateClick();
            return;
        }
        QPushButton::keyPressEvent(event);
    }

private:
    // Lines of one pixel: light along the top and left, dark along the bottom and right.
    static void bevel(QPainter& p, const QRect& r, const QColor& light, const QColor& dark)
    {
        p.setPen(light);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(dark);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
};

} // namespace

void DrawFocusRing(QPainter& painter, const QRect& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen's rectangle covers width + 1 by height + 1 pixels.
    const QRect outer = rect.adjusted(0, 0, -1, -1);
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(outer);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(outer.adjusted(1, 1, -1, -1));
    painter.restore();
}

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
    // A disabled button must look it: its text fades half-way towards the face, which keeps it
    // readable (3 : 1 on the light faces).
    const QColor text = readableOn(face);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText,
                 QColor((text.red() + face.red()) / 2, (text.green() + face.green()) / 2,
                        (text.blue() + face.blue()) / 2));
    button->setPalette(pal);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QRect& place,
                        const QColor& face)
{
    auto* button = new FaceButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(place);
    SetButtonFace(button, face);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, const QPoint& at, const QFont& font,
                  const QColor& colour)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    SetTextColour(label, colour);
    label->move(at);
    label->adjustSize();
    return label;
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

namespace {

QMargins frameMarginsOf(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

} // namespace

void CentreOnWindow(QWidget* window, const QWidget* on)
{
    const QWidget* host = on->window();
    QMargins margins = frameMarginsOf(window);
    if (margins.isNull())
        margins = frameMarginsOf(host);
    QRect frame(QPoint(), window->size().grownBy(margins));
    frame.moveCenter(host->frameGeometry().center());
    // The position of a window is that of its frame.
    window->move(frame.topLeft());
}

QRect FittedFrame(const QRect& frame, const QRect& available)
{
    const QSize size = frame.size().boundedTo(available.size());
    const int x = qBound(available.left(), frame.x(), available.right() + 1 - size.width());
    const int y = qBound(available.top(), frame.y(), available.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

namespace {

// The margins of a shown window's frame, or nullopt while it has none known.
std::optional<QMargins> knownFrameMargins(const QWidget* window)
{
    if (!window->isVisible())
        return std::nullopt;
    const QMargins m = frameMarginsOf(window);
    if (m.isNull() || m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0)
        return std::nullopt;
    return m;
}

} // namespace

QMargins ExpectedFrameMargins(const QWidget* window)
{
    if (const auto own = knownFrameMargins(window))
        return *own;
    // Not framed yet: the window it belongs to is framed by the same window manager.
    if (const QWidget* parent = window->parentWidget()) {
        if (const auto owner = knownFrameMargins(parent->window()))
            return *owner;
    }
    // Neither is: the style's caption and border stand in.
    const QStyle* style = window->style();
    const int border = qMax(1, style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, window));
    const int caption = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return {border, caption + border, border, border};
}

void FitOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QMargins margins = ExpectedFrameMargins(window);
    const QRect frame = window->geometry().marginsAdded(margins);
    const bool fixed = window->minimumSize() == window->maximumSize();
    // A window of fixed size stays so: shrunk, it would become resizable, and a window manager
    // would offer to maximise what cannot grow. Only its place changes.
    const QRect fitted =
        fixed ? QRect(FittedFrame(frame, available).topLeft(), frame.size()) : FittedFrame(frame, available);
    if (fitted.size() != frame.size()) {
        const QSize client = fitted.marginsRemoved(margins).size();
        window->setMinimumSize(window->minimumSize().boundedTo(client));
        window->resize(client.expandedTo(window->minimumSize()));
    }
    if (fitted.topLeft() != frame.topLeft())
        window->move(fitted.topLeft());
}
