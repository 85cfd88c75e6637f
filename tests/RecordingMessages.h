// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/MessageService.h"

#include <QStringList>

// A message service that answers OK and keeps the texts it was shown.
class RecordingMessages : public MessageService
{
public:
    MessageAnswer show(MessageKind, const QString& text, MessageButtons, const QString&) override
    {
        shown << text;
        return MessageAnswer::Ok;
    }
    QStringList shown;
};
