// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// One positional argument of a command, as the help shows it.
struct CliPositional
{
    QString name;        // placeholder, e.g. "<EINGABE>"
    QString description; // one sentence
};

// One subcommand of kalvento-cli. run() gets the parsed arguments and returns the exit code;
// it may throw KalventoError, which RunCli prints and turns into exit code 1. A command without
// run() is carried out by the helper program (see RunCli).
struct CliCommand
{
    QString name;
    QString summary;     // one line for the overview of kalvento-cli --help
    QString description; // what kalvento-cli NAME --help says beneath the usage line
    std::vector<CliPositional> positionals;
    QList<QCommandLineOption> options;
    std::function<int(const QCommandLineParser& args)> run;
    // Positional arguments beyond those listed are accepted (a list of files).
    bool morePositionals = false;
};

using CliCommands = std::vector<CliCommand>;

// The commands that only touch tables and files, built into kalvento-cli itself.
void AddDataCommands(CliCommands& commands);     // query
void AddCsvCommands(CliCommands& commands);      // import-csv, export-csv
void AddSettingsCommands(CliCommands& commands); // scramble, unscramble, settings
void AddArchiveCommands(CliCommands& commands);  // pack, restore
void AddServeCommand(CliCommands& commands);     // serve
// The commands that need Qt Gui or Qt Network, built into the helper program only.
void AddUpdateCommands(CliCommands& commands); // keygen, make-ver, update
void AddReportCommands(CliCommands& commands); // report

// Parses argv (the command at argv[1]) and runs the command, or prints the help. Errors go to
// stderr as single lines led by "kalvento-cli: "; usage errors end with 2. A command without
// run() is handed to `helper` (the process image is replaced; only an error returns).
int RunCli(const CliCommands& commands, const QStringList& arguments, const QString& helper = QString());

// Installs the handler that keeps Qt's own log lines out of stdout and stderr
// (KALVENTO_QT_MESSAGES=1 lets them through to stderr for debugging).
void InstallQuietMessageHandler();

// Prints "kalvento-cli: message" to stderr and returns the exit code for usage errors.
int UsageError(const QString& message);
// Prints "kalvento-cli: message" to stderr (for failures of the work itself, exit code 1).
void ErrorLine(const QString& message);

// Shared option definitions, so that each has one help text.
QCommandLineOption DataOption(); // --data: the directory of the tariff tables
QCommandLineOption HomeOption();
QCommandLineOption TodayOption();
// Fixes the program directory from --home (an existing directory) or, without it, the default
// one; on a missing directory prints the usage error and returns false.
bool ApplyHome(const QCommandLineParser& args);
// --today JJJJ-MM-TT, or the system's date without it; an invalid date on error.
QDate TodayFrom(const QCommandLineParser& args);
