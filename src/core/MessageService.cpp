// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/MessageService.h"

namespace {

class SilentMessages : public MessageService
{
public:
    MessageAnswer show(MessageKind, const QString&, MessageButtons buttons, const QString&) override
    {
        // No box is shown: a YesNo question is answered Yes, and Ok or OkCancel is answered Ok, so
        // AskYesNo and AskOkCancel both return true until a real service is installed.
        return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
};

SilentMessages g_silent;
MessageService* g_service = &g_silent;

} // namespace

MessageService& Messages()
{
    return *g_service;
}

void SetMessageService(MessageService* service)
{
    g_service = service ? service : &g_silent;
}

void ShowMessage(MessageKind kind, const QString& text, const QString& caption)
{
    Messages().show(kind, text, MessageButtons::Ok, caption);
}

bool AskYesNo(const QString& text, const QString& caption)
{
    // Only Yes counts as true; No, and any other answer a service gives, returns false.
    return Messages().show(MessageKind::Confirmation, text, MessageButtons::YesNo, caption) ==
           MessageAnswer::Yes;
}

bool AskOkCancel(MessageKind kind, const QString& text, const QString& caption)
{
    return Messages().show(kind, text, MessageButtons::OkCancel, caption) == MessageAnswer::Ok;
}
