// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/MessageService.h"

#include <QPointer>
#include <QWidget>

// The program's message boxes as real modal dialogs over the active window.
class MessageBoxService : public MessageService
{
public:
    MessageAnswer show(MessageKind kind, const QString& text, MessageButtons buttons,
                       const QString& caption) override;
};

// While one lives, the boxes belong to the given window (they stay above it and are centred on
// it) instead of to whichever window is active; the previous owner comes back at its end.
class MessageBoxOwner
{
public:
    explicit MessageBoxOwner(QWidget* owner);
    ~MessageBoxOwner();
    MessageBoxOwner(const MessageBoxOwner&) = delete;
    MessageBoxOwner& operator=(const MessageBoxOwner&) = delete;

    // The owner in force, or null.
    static QWidget* current();

private:
    QPointer<QWidget> m_previous;
};

// The caption a box of this kind gets when the caller gives none.
QString DefaultCaption(MessageKind kind);
