#pragma once
#include <QString>
#include <QDate>
#include <QMultiHash>
#include <QStringList>
#include <functional>
#include <vector>

// One subcommand of kalvento-cli. run() gets the arguments after the command name and returns
// the exit code; it may throw KalventoError, which main() prints and turns into exit code 1.
struct CliCommand
{
    QString name;
    QString usage;       // one line: arguments and options
    QString description; // what it does, shown by --help
    std::function<int(const QStringList& args)> run;
};

using CliCommands = std::vector<CliCommand>;

// Each subsystem adds its commands in a file of its own.
void AddDataCommands(CliCommands& commands);     // query
void AddCsvCommands(CliCommands& commands);      // import-csv, export-csv
void AddSettingsCommands(CliCommands& commands); // scramble, unscramble, settings
void AddArchiveCommands(CliCommands& commands);  // pack, restore
void AddUpdateCommands(CliCommands& commands);   // keygen, make-ver, update
void AddReportCommands(CliCommands& commands);   // report

// Small argument reader shared by the commands: positional arguments and --options.
class CliArgs
{
public:
    // valueOptions take the next argument as their value; flags stand alone.
    CliArgs(const QStringList& args, const QStringList& valueOptions, const QStringList& flags);
    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    const QStringList& positional() const { return m_positional; }
    bool has(const QString& option) const { return m_values.contains(option) || m_flags.contains(option); }
    QString value(const QString& option, const QString& fallback = QString()) const;
    QStringList values(const QString& option) const;
    // Integer value of an option; sets error() when it is present but not an integer.
    int intValue(const QString& option, int fallback);
    // --today JJJJ-MM-TT, or the system's date without it; sets error() when malformed.
    QDate today();
    // Fixes the program directory from --home (an existing directory) or, without it, the
    // default one; sets error() and returns false when the directory does not exist.
    bool applyHome();
    // For commands without positional arguments: sets error() and returns false when there are some.
    bool noPositional();

private:
    QStringList m_positional;
    QMultiHash<QString, QString> m_values;
    QStringList m_flags;
    QString m_error;
};

// Prints a line to stderr and returns the exit code for usage errors.
int UsageError(const QString& message);
