#pragma once
#include "core/MessageService.h"

// The program's message boxes as real modal dialogs over the active window.
class MessageBoxService : public MessageService
{
public:
    MessageAnswer show(MessageKind kind, const QString& text, MessageButtons buttons,
                       const QString& caption) override;
};

// The caption a box of this kind gets when the caller gives none.
QString DefaultCaption(MessageKind kind);
