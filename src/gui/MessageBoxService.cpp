// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/MessageBoxService.h"

#include "gui/UiStyle.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// The owner is a function-local static; being a QPointer, it turns null when the window is
// destroyed, and show then falls back to the active window.
QPointer<QWidget>& ownerSlot()
{
    static QPointer<QWidget> owner;
    return owner;
}

} // namespace

// The previous owner is kept so that nested owners are undone in reverse order when each one ends.
MessageBoxOwner::MessageBoxOwner(QWidget* owner) : m_previous(ownerSlot())
{
    ownerSlot() = owner;
}

MessageBoxOwner::~MessageBoxOwner()
{
    ownerSlot() = m_previous;
}

QWidget* MessageBoxOwner::current()
{
    return ownerSlot();
}

QString DefaultCaption(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information:
        return QStringLiteral("Information");
    case MessageKind::Warning:
        return QStringLiteral("Warnung");
    case MessageKind::Error:
        return QStringLiteral("Fehler");
    case MessageKind::Confirmation:
        return QStringLiteral("Bestätigen");
    case MessageKind::Plain:
        break;
    }
    // Plain boxes get the program's name as their caption.
    return QStringLiteral("Kalvento");
}

MessageAnswer MessageBoxService::show(MessageKind kind, const QString& text, MessageButtons buttons,
                                      const QString& caption)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (kind) {
    case MessageKind::Information:
        icon = QMessageBox::Information;
        break;
    case MessageKind::Warning:
        icon = QMessageBox::Warning;
        break;
    case MessageKind::Error:
        icon = QMessageBox::Critical;
        break;
    case MessageKind::Confirmation:
        icon = QMessageBox::Question;
        break;
    case MessageKind::Plain:
        break;
    }
    // Any button choice other than OkCancel or YesNo gets just Ok.
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    if (buttons == MessageButtons::OkCancel)
        standard = QMessageBox::Ok | QMessageBox::Cancel;
    else if (buttons == MessageButtons::YesNo)
        standard = QMessageBox::Yes | QMessageBox::No;

    // The texts carry CR LF line breaks; the box wants plain LF.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QWidget* owner = MessageBoxOwner::current();
    // When neither an owner nor an active window exists, the box has no parent.
    QMessageBox box(icon, caption.isEmpty() ? DefaultCaption(kind) : caption, shown, standard,
                    owner ? owner : QApplication::activeWindow());
    // Plain text makes markup-like characters in a message show literally.
    box.setTextFormat(Qt::PlainText);
    // The boxes keep the windows' own light look and font under a dark or large desktop theme.
    SetLayoutPalette(&box, KColor::DialogFace);
    box.setFont(VerdanaPixels(12));
    // exec runs the box's own event loop and returns only once the box is closed.
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    default:
        // Any other result, such as Ok, counts as No for a yes/no box and as Ok otherwise.
        return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
}
