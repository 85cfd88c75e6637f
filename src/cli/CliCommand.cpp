#include "cli/CliCommand.h"

#include "core/ProgramDir.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

CliArgs::CliArgs(const QStringList& args, const QStringList& valueOptions, const QStringList& flags)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.startsWith(QStringLiteral("--"))) {
            if (valueOptions.contains(a)) {
                if (i + 1 >= args.size()) {
                    m_error = QStringLiteral("Option %1 braucht einen Wert").arg(a);
                    return;
                }
                m_values.insert(a, args[++i]);
            } else if (flags.contains(a)) {
                m_flags.append(a);
            } else {
                m_error = QStringLiteral("Unbekannte Option %1").arg(a);
                return;
            }
        } else {
            m_positional.append(a);
        }
    }
}

QString CliArgs::value(const QString& option, const QString& fallback) const
{
    return m_values.contains(option) ? m_values.value(option) : fallback;
}

QStringList CliArgs::values(const QString& option) const
{
    QStringList v = m_values.values(option);
    std::reverse(v.begin(), v.end());
    return v;
}

int CliArgs::intValue(const QString& option, int fallback)
{
    if (!m_values.contains(option))
        return fallback;
    bool ok = false;
    const int v = m_values.value(option).toInt(&ok);
    if (!ok && m_error.isEmpty())
        m_error = QStringLiteral("Option %1 erwartet eine ganze Zahl, nicht \"%2\"").arg(option, m_values.value(option));
    return ok ? v : fallback;
}

QDate CliArgs::today()
{
    if (!has(QStringLiteral("--today")))
        return QDate::currentDate();
    const QDate d = QDate::fromString(value(QStringLiteral("--today")), Qt::ISODate);
    if (!d.isValid() && m_error.isEmpty())
        m_error = QStringLiteral("--today erwartet ein Datum JJJJ-MM-TT");
    return d;
}

bool CliArgs::noPositional()
{
    if (m_positional.isEmpty())
        return true;
    if (m_error.isEmpty())
        m_error = QStringLiteral("unerwartetes Argument \"%1\"").arg(m_positional.first());
    return false;
}

bool CliArgs::applyHome()
{
    if (!has(QStringLiteral("--home"))) {
        InitProgramDir();
        return true;
    }
    const QString home = value(QStringLiteral("--home"));
    if (!QFileInfo(home).isDir()) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("Verzeichnis %1 gibt es nicht").arg(home);
        return false;
    }
    SetProgramDir(QDir(home).absolutePath());
    return true;
}

int UsageError(const QString& message)
{
    std::fprintf(stderr, "kalvento-cli: %s\n", message.toLocal8Bit().constData());
    return 2;
}
