// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/MessageService.h"

// Message boxes as terminal lines: information to stdout, warnings and errors to stderr.
// Questions are answered from the terminal, or with the given fixed answer (--yes, no stdin).
class ConsoleMessages : public MessageService
{
public:
    // assumeYes answers every question with Ok/Yes without reading the terminal.
    explicit ConsoleMessages(bool assumeYes = false) : m_assumeYes(assumeYes) {}
    MessageAnswer show(MessageKind kind, const QString& text, MessageButtons buttons,
                       const QString& caption) override;

private:
    bool m_assumeYes;
};
