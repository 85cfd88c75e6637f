// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// The modal message boxes of the program. Logic never opens a box itself: it asks the
// process-wide service, which the window implements with real boxes, the command-line
// tool with lines on the terminal and tests with a recorder.
// Plain: no icon; the caption is the one given, else the program title.
enum class MessageKind { Information, Warning, Error, Confirmation, Plain };

enum class MessageButtons { Ok, OkCancel, YesNo };

enum class MessageAnswer { Ok, Cancel, Yes, No };

class MessageService
{
public:
    virtual ~MessageService() = default;
    virtual MessageAnswer show(MessageKind kind, const QString& text, MessageButtons buttons,
                               const QString& caption) = 0;
};

// The service in force; never null (a silent one answering Ok/Yes stands in until one is set).
MessageService& Messages();
// Installs a service for the rest of the run (or until the next call); nullptr restores the silent one.
void SetMessageService(MessageService* service);

// Convenience forms used throughout the program.
void ShowMessage(MessageKind kind, const QString& text, const QString& caption = QString());
bool AskYesNo(const QString& text, const QString& caption = QString());
bool AskOkCancel(MessageKind kind, const QString& text, const QString& caption = QString());
