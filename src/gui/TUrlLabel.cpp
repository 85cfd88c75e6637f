// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TUrlLabel.h"

#include "gui/UiStyle.h"
#include "shell/Desktop.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

QString ShownAddress(const QString& address)
{
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (address.startsWith(scheme))
            return address.mid(scheme.size());
    }
    return address;
}

TUrlLabel::TUrlLabel(const QString& text, const QString& address, const QColor& colour, QWidget* parent)
    : QLabel(text, parent), m_address(address), m_colour(colour)
{
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    // Plain text means the string that is drawn is the same one that copyText copies and that
    // click falls back to.
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::StrongFocus);
    showColour(m_colour);
}

QColor TUrlLabel::shownColour() const
{
    // showColour sets the palette's window text colour, so this reads the pressed colour while the
    // left button is held and the normal one otherwise.
    return palette().color(QPalette::WindowText);
}

void TUrlLabel::showColour(const QColor& colour)
{
    SetTextColour(this, colour);
}

void TUrlLabel::changeEvent(QEvent* event)
{
    // A font set from outside keeps the underline that marks a link.
    if (event->type() == QEvent::FontChange && !font().underline()) {
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
    }
    QLabel::changeEvent(event);
}

void TUrlLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The flag ties the release to a press on this label, so a left release that started
        // elsewhere neither restores the colour nor clicks.
        m_pressed = true;
        showColour(KColor::PressedLink);
    }
    QLabel::mousePressEvent(event);
}

void TUrlLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        showColour(m_colour);
        // Releasing outside the label restores the colour but opens nothing, so dragging off the
        // link cancels the click.
        if (rect().contains(event->position().toPoint()))
            click();
    }
    QLabel::mouseReleaseEvent(event);
}

void TUrlLabel::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Only the bare key (or the keypad's Enter) clicks; with Ctrl, Shift or Alt the key goes
        // on to QLabel.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            event->accept();
            click();
            return;
        }
        break;
    default:
        break;
    }
    QLabel::keyPressEvent(event);
}

void TUrlLabel::focusInEvent(QFocusEvent* event)
{
    // A label builds a whole text document (a few hundred KiB) when it first gets the focus, for
    // selecting text. This one shows plain text, draws its own focus frame and handles its own
    // keys, so the frame's handling is all it needs.
    QFrame::focusInEvent(event);
}

void TUrlLabel::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // The ring hugs the text rather than the whole label: the text's size plus six pixels across
    // and two down, placed by the label's alignment and clipped to the widget.
    const QSize textSize = fontMetrics().size(0, text()) + QSize(6, 2);
    QPainter p(this);
    DrawFocusRing(p, QStyle::alignedRect(layoutDirection(), alignment(), textSize, rect()) & rect());
}

void TUrlLabel::click()
{
    if (m_action)
        m_action();
    OpenUrl(m_address.isEmpty() ? text() : m_address);
}

QMenu* TUrlLabel::createContextMenu()
{
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Copy"), this, &TUrlLabel::copyText);
    return menu;
}

void TUrlLabel::copyText() const
{
    QGuiApplication::clipboard()->setText(text());
}

void TUrlLabel::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu();
    // popup returns at once, so the menu cannot be deleted here; it frees itself when it closes
    // instead of piling up on the label.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
