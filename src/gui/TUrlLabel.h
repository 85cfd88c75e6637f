// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QColor>
#include <QLabel>
#include <functional>

class QMenu;

// An address as a link shows it: a web address without its scheme ("www.kalvento.de").
QString ShownAddress(const QString& address);

// An underlined text that opens its address when clicked: hand cursor, its colour turns purple
// while the left button is held on it, a hint when the mouse rests on it, and a right-click
// menu whose single entry "Copy" copies the shown text.
//
// It takes the keyboard focus by Tab or click (drawn as a focus frame around the text); Enter,
// Return or Space then act as a click.
//
// A click first runs the click action (when there is one), then hands the address (or the
// shown text when the address is empty) to OpenUrl, whatever the action did.
class TUrlLabel : public QLabel
{
    Q_OBJECT
public:
    TUrlLabel(const QString& text, const QString& address, const QColor& colour, QWidget* parent = nullptr);

    const QString& address() const { return m_address; }
    void setClickAction(std::function<void()> action) { m_action = std::move(action); }
    QColor colour() const { return m_colour; }
    // The colour the text is drawn in now (purple while pressed).
    QColor shownColour() const;

    // The right-click menu; the caller owns it.
    QMenu* createContextMenu();
    void copyText() const;
    void click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showColour(const QColor& colour);

    QString m_address;
    QColor m_colour;
    bool m_pressed = false;
    std::function<void()> m_action;
};
