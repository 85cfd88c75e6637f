#include "cli/ConsoleMessages.h"

#include <cstdio>
#include <iostream>
#include <string>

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
    std::string answer;
    if (!std::getline(std::cin, answer))
        return yesNo ? MessageAnswer::No : MessageAnswer::Cancel;
    const bool accepted = !answer.empty() && (answer[0] == 'j' || answer[0] == 'J' || answer[0] == 'y' ||
                                              answer[0] == 'Y' || answer[0] == 'o' || answer[0] == 'O');
    if (yesNo)
        return accepted ? MessageAnswer::Yes : MessageAnswer::No;
    return accepted ? MessageAnswer::Ok : MessageAnswer::Cancel;
}
