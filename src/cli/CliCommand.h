// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One positional argument of a command, as the help shows it.
struct CliPositional
{
    QString name;        // placeholder, e.g. "<EINGABE>"
    QString description; // one sentence
};

class PreparedTarifs;
class PreparedTarifsCache;

// The helper programs beside kalvento-cli: the commands that read or write tables and files
// (they link SQLite and zlib), and those that need Qt Gui or Qt Network.
inline const char* const kDataHelper = "kalvento-cli-data";
inline const char* const kGuiHelper = "kalvento-cli-gui";

// What run() returns to have the command carried out by its helper after all.
constexpr int kHandOver = -1000;

// One subcommand of kalvento-cli. run() gets the parsed arguments and returns the exit code;
// it may throw KalventoError, which RunCli prints and turns into exit code 1. A command without
// run(), or whose run() returns kHandOver, is carried out by its helper program (see RunCli).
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
    const char* helper = nullptr; // kDataHelper or kGuiHelper
};

using CliCommands = std::vector<CliCommand>;

// Every command of kalvento-cli by name, in the order of its overview, with its one-line
// summary and the helper that carries it out (null: kalvento-cli itself, the query from the
// prepared copy). kalvento-cli lists the helpers' commands from here without linking them.
struct CliCommandName
{
    const char* name;
    const char* summary;
    const char* helper;
};
const std::vector<CliCommandName>& AllCliCommandNames();
// A command with the name, summary and helper of the table; its definition adds the rest.
CliCommand NamedCliCommand(const char* name);

// Reads the tables of dataDir into a prepared search and keeps it in cache; nullptr when a repair
// ended the work (its message is out).
using PreparedFromTables = std::unique_ptr<PreparedTarifs> (*)(const QString& programDir,
                                                               const QString& dataDir,
                                                               const PreparedTarifsCache& cache);
// query: answers from the prepared copy of the data set; without it from the tables through
// fromTables, or, when fromTables is null, by its helper.
CliCommand QueryCommand(PreparedFromTables fromTables);
// dial: the digits to dial for a number, found as query finds its answer.
CliCommand DialCommand(PreparedFromTables fromTables);
// destinations: the destinations abroad of the data set with the prefixes serving them.
CliCommand DestinationsCommand(PreparedFromTables fromTables);

// The commands that only touch tables and files, built into the helper kalvento-cli-data.
void AddDataCommands(CliCommands& commands);     // query, dial, destinations
void AddCsvCommands(CliCommands& commands);      // import-csv, export-csv
void AddSettingsCommands(CliCommands& commands); // scramble, unscramble, settings
void AddArchiveCommands(CliCommands& commands);  // pack, restore
void AddServeCommand(CliCommands& commands);     // serve
// The commands that need Qt Gui or Qt Network, built into the helper program only.
void AddUpdateCommands(CliCommands& commands); // keygen, make-ver, update
void AddReportCommands(CliCommands& commands); // report

// Parses argv (the command at argv[1]) and runs the command, or prints the help. Errors go to
// stderr as single lines led by "kalvento-cli: "; usage errors end with 2. A command for its
// helper is handed to it with all arguments (the process image is replaced; only an error
// returns).
int RunCli(const CliCommands& commands, const QStringList& arguments);

// The start of kalvento-cli and of its data helper: the quiet message handler, the application
// object (made in app, except for a query on a named data directory, which needs none: no
// program directory, no event loop, no plugins, which spares a scripted lookup about 1.4 MiB),
// the names the settings are found by, and, for the test of what a command loads, the
// process's own memory map on stderr at its end when KALVENTO_PRINT_MAPS=1. Returns the
// arguments as texts.
QStringList StartCliProcess(int argc, char** argv, std::optional<QCoreApplication>& app);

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
