// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliCommand.h"

#include "BuildConfig.h"
#include "cli/ConsoleMessages.h"
#include "core/Errors.h"
#include "core/Helpers.h"
#include "core/MessageService.h"
#include "core/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

// Help text is wrapped to 80 columns whatever the terminal's width.
constexpr qsizetype kColumns = 80;
// Beyond this width a name column would leave too little room; longer names stand alone.
constexpr qsizetype kMaxNameWidth = 30;

const QString kTool = QStringLiteral("kalvento-cli");

void print(FILE* out, const QString& text)
{
    // The text is written in the local 8-bit encoding without a newline of its own, so callers end
    // their text themselves.
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
}

QString paragraph(const QString& text, qsizetype indent = 0)
{
    QString out;
    // The wrap width shrinks by the indent, so an indented line still ends within kColumns.
    for (const QString& l : WrapText(text, kColumns - indent))
        out += QString(indent, u' ') + l + u'\n';
    return out;
}

// Two columns: names on the left, descriptions wrapped beside them.
QString table(const std::vector<std::pair<QString, QString>>& rows)
{
    // Only names of up to kMaxNameWidth characters set the column width; a longer name is printed
    // on a line of its own.
    qsizetype width = 0;
    for (const auto& [name, text] : rows) {
        if (name.size() <= kMaxNameWidth)
            width = std::max(width, name.size());
    }
    // The two leading spaces, the widest name and a two-space gap: a widest name of 12 gives
    // column 16 and leaves 64 characters for text.
    const qsizetype textColumn = 2 + width + 2;
    QString out;
    for (const auto& [name, text] : rows) {
        QString lead = QStringLiteral("  ") + name;
        const QStringList lines = WrapText(text, kColumns - textColumn);
        // A name that leaves no two-space gap before textColumn stands alone, and its text starts
        // on the next line at textColumn.
        if (lead.size() + 2 > textColumn) {
            out += lead + u'\n';
            lead.clear();
        }
        for (const QString& l : lines) {
            out += lead.leftJustified(textColumn) + l + u'\n';
            lead.clear();
        }
        // A row without text still prints its name, or an empty line when the name already stood
        // alone.
        if (lines.isEmpty())
            out += lead + u'\n';
    }
    return out;
}

QString optionName(const QCommandLineOption& o)
{
    QStringList names;
    for (const QString& n : o.names())
        names.append((n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n);
    QString text = names.join(QStringLiteral(", "));
    if (!o.valueName().isEmpty())
        text += u' ' + o.valueName();
    return text;
}

QCommandLineOption helpOption()
{
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("Zeigt diese Hilfe an."));
}

QCommandLineOption versionOption()
{
    return QCommandLineOption(QStringLiteral("version"), QStringLiteral("Zeigt die Versionsnummer an."));
}

QString overview(const CliCommands& commands)
{
    // KALVENTO_VERSION is joined by literal concatenation, so it must expand to a string literal.
    QString out =
        paragraph(kTool + QStringLiteral(" " KALVENTO_VERSION ": der Tarifberater Kalvento für Skripte, "
                                         "Telefonanlagen und Herausgeber von Datenpaketen"));
    out += QStringLiteral("\nAufruf: kalvento-cli <BEFEHL> [<OPTIONEN>] [<ARGUMENTE>]\n"
                          "        kalvento-cli <BEFEHL> --help\n\nBefehle:\n");
    std::vector<std::pair<QString, QString>> rows;
    // Rows follow the order in which the commands were registered.
    for (const auto& c : commands)
        rows.emplace_back(c.name, c.summary);
    out += table(rows);
    out += QStringLiteral("\nOptionen:\n");
    out += table({{optionName(helpOption()), helpOption().description()},
                  {optionName(versionOption()), versionOption().description()}});
    out += u'\n';
    out += paragraph(
        QStringLiteral("Ohne --data oder --home gilt das Programmverzeichnis: $KALVENTO_HOME, sonst das "
                       "der Installation. Fehler stehen als eine Zeile auf der Standardfehlerausgabe; "
                       "Exit-Code 2 bei falschem Aufruf, 1 bei einem Fehler der Arbeit selbst."));
    return out;
}

QString commandHelp(const CliCommand& c)
{
    // "[<OPTIONEN>]" appears only for commands with options of their own, and "..." follows the
    // last positional when more may come, as in "pack [<OPTIONEN>] <ARCHIV> <DATEI>...".
    QString synopsis = kTool + u' ' + c.name;
    if (!c.options.isEmpty())
        synopsis += QStringLiteral(" [<OPTIONEN>]");
    for (const auto& p : c.positionals)
        synopsis += u' ' + p.name;
    if (c.morePositionals)
        synopsis += QStringLiteral("...");
    QString out = paragraph(QStringLiteral("Aufruf: ") + synopsis);
    out += u'\n' + paragraph(c.description);
    if (!c.positionals.empty()) {
        std::vector<std::pair<QString, QString>> rows;
        for (const auto& p : c.positionals)
            rows.emplace_back(p.name, p.description);
        out += QStringLiteral("\nArgumente:\n") + table(rows);
    }
    std::vector<std::pair<QString, QString>> rows;
    for (const auto& o : c.options)
        rows.emplace_back(optionName(o), o.description());
    // --help is listed for every command, so the options section is never empty.
    rows.emplace_back(optionName(helpOption()), helpOption().description());
    out += QStringLiteral("\nOptionen:\n") + table(rows);
    return out;
}

// QCommandLineParser words its errors in English unless Qt's own German texts are loaded. They
// are loaded only here, on the error path, so a correct call does not pay for reading them.
QString germanParseError(QCommandLineParser& parser, const QStringList& arguments)
{
    // An unknown option is worded by hand and needs no translator: "x" gives "unbekannte Option
    // -x".
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = parser.unknownOptionNames().constFirst();
        return QStringLiteral("unbekannte Option %1%2").arg(name.size() == 1 ? u"-" : u"--", name);
    }
    // An empty translator is loaded again on the next error, so a failed load is retried; once
    // loaded, it is installed only once.
    static QTranslator translator;
    if (translator.isEmpty() &&
        translator.load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
    // errorText is produced during parse, so the same arguments are parsed again under the
    // translator; without Qt's German files the text stays English.
    parser.parse(arguments);
    return parser.errorText();
}

int handToHelper(const QString& helper, const QStringList& arguments)
{
    // The helper answers under the same name, with the same arguments and standard streams.
    std::vector<QByteArray> bytes;
    // The arguments are the full command line without the program name, converted back to the
    // local 8-bit encoding; the vector of bytes must outlive argv, whose pointers point into it.
    bytes.push_back(QFile::encodeName(helper));
    for (const QString& a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (auto& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    // Buffered output is written before exec throws the buffers away, and on Windows before the
    // child writes in between.
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef _WIN32
    // _spawnv waits and passes the helper's exit code on, and a negative value means it did not
    // start; execv replaces this process and returns only on failure.
    const intptr_t code = _spawnv(_P_WAIT, argv[0], argv.data());
    if (code >= 0)
        return static_cast<int>(code);
#else
    execv(argv[0], argv.data());
#endif
    ErrorLine(QStringLiteral("das Hilfsprogramm %1 lässt sich nicht starten")
                  .arg(QDir::toNativeSeparators(helper)));
    return 1;
}

// The program file of this process; an application object is not needed for it.
QString programFile()
{
    // On Linux the /proc link gives the file even before an application object exists, which the
    // bare start of StartCliProcess relies on.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
#ifdef Q_OS_LINUX
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
#else
    return QString();
#endif
}

// A helper lies beside the program in a build or a portable installation, and under
// libexec/kalvento in an installation by prefix (bin/ and libexec/ side by side).
QString helperPath(const char* name)
{
    const QString dir = QFileInfo(programFile()).absolutePath();
    const QString file = QString::fromLatin1(name);
    // The first executable candidate wins, in the order of the list, and its path is cleaned of
    // "..".
    for (const QString& candidate :
         {dir + u'/' + file, dir + QStringLiteral("/../libexec/kalvento/") + file}) {
        if (QFileInfo(candidate).isExecutable())
            return QDir::cleanPath(candidate);
    }
    // When neither candidate is executable, the libexec path is returned as it is, so the start
    // failure names it.
    return dir + QStringLiteral("/../libexec/kalvento/") + file;
}

int runCommand(const CliCommand& c, const QStringList& rest, const QStringList& all)
{
    // A command without a run function is neither parsed nor checked here; its helper gets every
    // argument.
    if (!c.run)
        return handToHelper(helperPath(c.helper), all);
    QCommandLineParser parser;
    parser.addOptions(c.options);
    parser.addOption(helpOption());
    // QCommandLineParser takes the first element as the program name, so the tool and command name
    // go there and the command's own arguments follow.
    const QStringList arguments = QStringList{kTool + u' ' + c.name} + rest;
    if (!parser.parse(arguments))
        return UsageError(QStringLiteral("%1: %2 (kalvento-cli %1 --help)")
                              .arg(c.name, germanParseError(parser, arguments)));
    if (parser.isSet(QStringLiteral("help"))) {
        print(stdout, commandHelp(c));
        return 0;
    }
    const qsizetype given = parser.positionalArguments().size();
    const auto wanted = static_cast<qsizetype>(c.positionals.size());
    // restore with three arguments reports the third as unexpected, and with one it reports
    // "restore erwartet <ARCHIV> <ZIEL>".
    if (given < wanted || (given > wanted && !c.morePositionals)) {
        QStringList names;
        for (const auto& p : c.positionals)
            names.append(p.name);
        if (given > wanted)
            return UsageError(QStringLiteral("%1: unerwartetes Argument \"%2\"")
                                  .arg(c.name, parser.positionalArguments()[wanted]));
        return UsageError(QStringLiteral("%1 erwartet %2").arg(c.name, names.join(u' ')));
    }
    // optionNames lists the options actually given, so the flag is set only when --yes appears; a
    // command without that option fails at parse first.
    ConsoleMessages console(parser.optionNames().contains(QStringLiteral("yes")));
    SetMessageService(&console);
    // Unset is declared after console, so it is destroyed first and clears the service on every
    // way out, exceptions included, before the console object goes away.
    struct Unset
    {
        ~Unset() { SetMessageService(nullptr); }
    } unset;
    try {
        const int code = c.run(parser);
        // kHandOver lets a command running in this process pass the whole call to its helper at
        // run time.
        return code == kHandOver ? handToHelper(helperPath(c.helper), all) : code;
    } catch (const KalventoError& e) {
        // A failure of the work becomes one line on standard error and exit code 1.
        ErrorLine(e.message());
    } catch (const std::exception& e) {
        ErrorLine(QString::fromLocal8Bit(e.what()));
    }
    return 1;
}

void quietHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // The environment is read once per process; only KALVENTO_QT_MESSAGES=1 shows Qt's messages,
    // and fatal ones always show.
    static const bool show = qEnvironmentVariable("KALVENTO_QT_MESSAGES") == u"1";
    if (show || type == QtFatalMsg)
        print(stderr, QStringLiteral("kalvento-cli: Qt: %1\n").arg(message));
}

} // namespace

const std::vector<CliCommandName>& AllCliCommandNames()
{
    // Each entry gives the command's name, its summary and the helper that runs it when no run
    // function is registered.
    static const std::vector<CliCommandName> names = {
        {"query", "Sucht die günstigsten Vorwahlen für ein Gespräch.", kDataHelper},
        {"dial", "Gibt die günstigste Vorwahl mit der Rufnummer als Wählziffern aus.", kDataHelper},
        {"destinations", "Listet die Ziele im Ausland mit der Zahl ihrer Angebote.", kDataHelper},
        {"import-csv", "Baut die Tariftabellen aus CSV-Dateien.", kDataHelper},
        {"export-csv", "Schreibt die Tariftabellen als CSV-Dateien.", kDataHelper},
        {"scramble", "Verschlüsselt eine Textdatei.", kDataHelper},
        {"unscramble", "Entschlüsselt eine verschlüsselte Textdatei.", kDataHelper},
        {"settings", "Gibt die Einstellungen als JSON aus.", kDataHelper},
        {"pack", "Packt Dateien in ein Datenpaket.", kDataHelper},
        {"restore", "Entpackt ein Datenpaket.", kDataHelper},
        {"serve", "Beantwortet Tarif-Fragen über HTTP für Skripte und Telefonanlagen.", kDataHelper},
        {"keygen", "Erzeugt ein Schlüsselpaar für Update-Informationen.", kGuiHelper},
        {"make-ver", "Verschlüsselt und signiert eine Update-Information.", kGuiHelper},
        {"update", "Prüft einmal auf Updates und installiert neue Tarif-Daten.", kGuiHelper},
        {"report", "Schreibt die Rund-um-die-Uhr-Tabelle als PDF.", kGuiHelper},
    };
    return names;
}

CliCommand NamedCliCommand(const char* name)
{
    CliCommand c;
    c.name = QString::fromLatin1(name);
    // There is no break, so a repeated name takes its last entry; an unlisted name gets no summary
    // and the CliCommand default helper.
    for (const CliCommandName& n : AllCliCommandNames()) {
        if (std::strcmp(n.name, name) == 0) {
            c.summary = QString::fromUtf8(n.summary);
            c.helper = n.helper;
        }
    }
    return c;
}

int RunCli(const CliCommands& commands, const QStringList& arguments)
{
    // Options before the command belong to the tool; everything from the command on to the command.
    QCommandLineParser parser;
    // Everything from the first positional on stays positional, so an option after the command,
    // such as --help, reaches the command.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    parser.addOption(helpOption());
    parser.addOption(versionOption());
    const QStringList all = arguments.mid(1);
    // A call without arguments prints the overview to standard error with exit code 2, while an
    // explicit help prints it to standard output with 0.
    if (all.isEmpty()) {
        print(stderr, overview(commands));
        return 2;
    }
    QStringList toolArguments = QStringList{kTool} + all;
    if (!parser.parse(toolArguments))
        return UsageError(germanParseError(parser, toolArguments) + QStringLiteral(" (kalvento-cli --help)"));
    if (parser.isSet(QStringLiteral("version"))) {
        print(stdout, kTool + QStringLiteral(" " KALVENTO_VERSION "\n"));
        return 0;
    }
    QStringList rest = parser.positionalArguments();
    if (parser.isSet(QStringLiteral("help")) || rest.isEmpty() || rest.constFirst() == u"help") {
        print(stdout, overview(commands));
        return 0;
    }
    const QString name = rest.takeFirst();
    for (const auto& c : commands) {
        if (c.name == name)
            return runCommand(c, rest, all);
    }
    return UsageError(QStringLiteral("unbekannter Befehl \"%1\" (kalvento-cli --help)").arg(name));
}

QStringList StartCliProcess(int argc, char** argv, std::optional<QCoreApplication>& app)
{
    // The handler is installed before the application object, so Qt messages during its
    // construction are filtered as well.
    InstallQuietMessageHandler();
    bool bare = false;
#ifdef Q_OS_LINUX
    // Only Linux tells the program's own file without an application object (/proc/self/exe).
    const bool lookup =
        argc >= 3 && (std::strcmp(argv[1], "query") == 0 || std::strcmp(argv[1], "dial") == 0);
    // Both "--data <dir>" and "--data=<dir>" count; without Linux bare stays false and an
    // application object is always created.
    for (int i = 2; lookup && i < argc; ++i)
        bare = bare || std::strcmp(argv[i], "--data") == 0 || std::strncmp(argv[i], "--data=", 7) == 0;
#endif
    if (!bare)
        app.emplace(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kalvento"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrawin"));
    // The memory map is printed at process exit, and only when KALVENTO_PRINT_MAPS=1.
    if (qEnvironmentVariable("KALVENTO_PRINT_MAPS") == u"1")
        std::atexit(PrintOwnMemoryMap);
    QStringList arguments;
    // The arguments are converted from argv directly, so this also works when no application
    // object exists.
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void InstallQuietMessageHandler()
{
    qInstallMessageHandler(quietHandler);
}

int UsageError(const QString& message)
{
    ErrorLine(message);
    // Exit code 2 marks a wrong call; 1 marks a failure of the work.
    return 2;
}

void ErrorLine(const QString& message)
{
    QString line = message;
    // CR LF is replaced first so it becomes one space, not two; any remaining CR or LF also
    // becomes a space, keeping each error on one line.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ').replace(u'\r', u' ');
    print(stderr, QStringLiteral("kalvento-cli: ") + line + u'\n');
    // The line is flushed at once, before a helper may take over the process.
    std::fflush(stderr);
}

QCommandLineOption DataOption()
{
    return QCommandLineOption(
        QStringLiteral("data"),
        QStringLiteral("Verzeichnis der Tariftabellen (Vorgabe: data/de im Programmverzeichnis)."),
        QStringLiteral("<VERZEICHNIS>"));
}

QCommandLineOption HomeOption()
{
    return QCommandLineOption(QStringLiteral("home"),
                              QStringLiteral("Programmverzeichnis mit Kalvento.ini und data/de (Vorgabe: "
                                             "$KALVENTO_HOME, sonst das Verzeichnis des Programms, wenn es "
                                             "data/de enthält und beschreibbar ist, sonst "
                                             "~/.local/share/Ostrawin/Kalvento)."),
                              QStringLiteral("<VERZEICHNIS>"));
}

QCommandLineOption TodayOption()
{
    return QCommandLineOption(QStringLiteral("today"),
                              QStringLiteral("Das heutige Datum (Vorgabe: das des Systems)."),
                              QStringLiteral("<JJJJ-MM-TT>"));
}

bool ApplyHome(const QCommandLineParser& args)
{
    if (!args.isSet(QStringLiteral("home"))) {
        // Without --home, InitProgramDir chooses the directory; a given --home must be an existing
        // directory and is made absolute.
        InitProgramDir();
        return true;
    }
    const QString home = args.value(QStringLiteral("home"));
    if (!QFileInfo(home).isDir()) {
        // UsageError's code 2 is dropped here, so the caller must turn false into its own exit
        // code.
        UsageError(QStringLiteral("--home: das Verzeichnis %1 gibt es nicht").arg(home));
        return false;
    }
    SetProgramDir(QDir(home).absolutePath());
    return true;
}

QDate TodayFrom(const QCommandLineParser& args)
{
    if (!args.isSet(QStringLiteral("today")))
        return QDate::currentDate();
    // A malformed date gives an invalid QDate and no error here, so callers must check isValid.
    return QDate::fromString(args.value(QStringLiteral("today")), Qt::ISODate);
}
