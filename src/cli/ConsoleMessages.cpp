// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ConsoleMessages.h"

#include <cstdio>

MessageAnswer ConsoleMessages::show(MessageKind kind, const QString& text, MessageButtons buttons,
                                    const QString& caption)
{
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (!caption.isEmpty())
        line = caption + QStringLiteral(": ") + line;
    FILE* out = (kind == MessageKind::Warning || kind == MessageKind::Error) ? stderr : stdout;
    // A line on stderr is an error line of the tool, led by its name like every other.
    if (out == stderr)
        line = QStringLiteral("kalvento-cli: ") + line.replace(u'\n', u' ');
    if (buttons == MessageButtons::Ok) {
        std::fprintf(out, "%s\n", line.toLocal8Bit().constData());
        std::fflush(out);
        return MessageAnswer::Ok;
    }
    const bool yesNo = buttons == MessageButtons::YesNo;
    if (m_assumeYes) {
        std::fprintf(out, "%s\n", line.toLocal8Bit().constData());
        return yesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
    std::fprintf(stdout, "%s %s ", line.toLocal8Bit().constData(), yesNo ? "[j/n]" : "[OK/abbrechen: o/a]");
    std::fflush(stdout);
    // stdio rather than iostreams: <iostream> would set up its streams at every start.
    char answer[256];
    if (!std::fgets(answer, sizeof answer, stdin))
        return yesNo ? MessageAnswer::No : MessageAnswer::Cancel;
    const char first = answer[0];
    const bool accepted =
        first == 'j' || first == 'J' || first == 'y' || first == 'Y' || first == 'o' || first == 'O';
    if (yesNo)
        return accepted ? MessageAnswer::Yes : MessageAnswer::No;
    return accepted ? MessageAnswer::Ok : MessageAnswer::Cancel;
}
