// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Startup.h"

#include "BuildConfig.h"
#include "core/Errors.h"
#include "core/Helpers.h"
#include "core/ProgramDir.h"
#include "engine/TarifEngine.h"
#include "gui/KalventoApplication.h"
#include "gui/MessageBoxService.h"
#include "gui/RoundTheClockTable.h"
#include "gui/TMainBanner.h"
#include "gui/TfrmMain.h"
#include "gui/TfrmReportPreview.h"
#include "gui/TfrmSetup.h"
#include "gui/TfrmUpdate.h"
#include "shell/SingleInstance.h"
#include "shell/StartupMessages.h"
#include "tariffdb/TariffDatabase.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdio>

namespace {

template <typename F> void createReportingErrors(F&& create)
{
    try {
        create();
    } catch (...) {
        ShowCurrentException();
    }
}

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// For measuring the start: when KALVENTO_STARTUP_PROBE names a file, the moment the first
// result is on the screen is written into it as the wall-clock time in milliseconds and the
// resident memory in kilobytes, and the program ends. "On the screen" means the window's
// first paint after the result arrived has finished: the window paints itself first, then its
// controls, then hands the pixels to the window system, all in one go, so a zero timer armed
// by the window's own paint event fires once the whole picture is out.
class StartupProbe : public QObject
{
public:
    StartupProbe(TfrmMain& main, QString file) : QObject(&main), m_main(main), m_file(std::move(file))
    {
        connect(&main, &TfrmMain::resultShown, this, [this] {
            // A search while the settings load comes before anything shows.
            if (m_main.isVisible())
                m_armed = true;
        });
        main.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_main && event->type() == QEvent::Paint && m_armed && !m_done) {
            m_done = true;
            QTimer::singleShot(0, this, [this] { report(); });
        }
        return false;
    }

private:
    void report()
    {
        QFile out(m_file);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' +
                      QByteArray::number(qint64(residentKilobytes())) + '\n');
        out.close();
        // For the test of what the start loads (KALVENTO_PRINT_MAPS=1, as for kalvento-cli): the
        // process's memory map at this moment, on standard error.
        if (qEnvironmentVariable("KALVENTO_PRINT_MAPS") == u"1")
            PrintOwnMemoryMap();
        QCoreApplication::exit(0);
    }

    TfrmMain& m_main;
    QString m_file;
    bool m_armed = false;
    bool m_done = false;
};

void installStartupProbe(TfrmMain& main)
{
    const QString probe = qEnvironmentVariable("KALVENTO_STARTUP_PROBE");
    if (!probe.isEmpty())
        new StartupProbe(main, probe);
}

// For scripted runs (KALVENTO_MESSAGES=stderr): each box becomes a line "caption: text" on
// standard error and is answered with OK or Yes.
class StderrMessages : public MessageService
{
public:
    MessageAnswer show(MessageKind kind, const QString& text, MessageButtons buttons,
                       const QString& caption) override
    {
        QString line = (caption.isEmpty() ? DefaultCaption(kind) : caption) + QStringLiteral(": ") + text;
        line.replace(QStringLiteral("\r\n"), QStringLiteral(" | "));
        fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        fflush(stderr);
        return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
};

} // namespace

bool ShowMainWindowAtStart(bool minToTrayOnStart, bool trayAvailable)
{
    return !minToTrayOnStart || !trayAvailable;
}

KalventoProgram::KalventoProgram()
{
    m_main = std::make_unique<TfrmMain>();
    // The banner counts its seconds from the main window's creation.
    m_banner = std::make_unique<TMainBanner>(m_main->bannerPanel(), m_main->bottomLabel(), DataDir());
    SetBannerHooks(m_banner.get());
    createReportingErrors([this] {
        m_db = std::make_unique<TariffDatabase>(ProgramDir(), DataDir());
        m_db->OpenTariffDatabase();
    });
    if (m_db) {
        m_engine = std::make_unique<TarifEngine>(*m_db);
        // Without tables the start has said once what is missing; the window then stays empty
        // until a data installation opens them, instead of failing at every search.
        m_main->setSearch(
            [db = m_db.get(), engine = m_engine.get()](const TarifQuery& q, const QDate& today) {
                return db->tablesOpen() ? engine->ListTarifs(q, today) : TarifResult{};
            });
        // A table that cannot be read leaves the window without "Ausland"; the searches report it.
        m_main->setDestinationSource([db = m_db.get(), engine = m_engine.get()] {
            try {
                return db->tablesOpen() ? engine->DestinationNames() : std::vector<Destination>{};
            } catch (const KalventoError&) {
                return std::vector<Destination>{};
            }
        });
    }
    // The update window comes after the data module and before the settings dialog, whose
    // settings load gives the update check its address.
    m_update = std::make_unique<TfrmUpdate>(*m_main, m_db.get());
    TfrmSetup::Store store{[this](SettingsHolder& h) { m_settingsFile.LoadSettings(h); },
                           [this](const SettingsHolder& h) { m_settingsFile.SaveSettings(h); }};
    m_setup = std::make_unique<TfrmSetup>(*m_main, store);
    m_update->setSettingsDialog(m_setup.get());
    m_update->sequence().UpdateInfo.URLUpdate = m_setup->urlUpdate();
    SetUpdateHooks(m_update.get());
    m_banner->setInfoDone([update = m_update.get()] { return update->sequence().InfoDone; });
    // The main window's creation asked before the update window existed.
    m_update->DeleteLeftoverDownloads();
    // The table and its preview are made when first asked for: most runs never show them, and
    // at start they would cost memory and time before the first result shows.
    QObject::connect(m_main.get(), &TfrmMain::reportRequested, m_main.get(), [this] {
        if (!m_reportPreview) {
            m_report = std::make_unique<TfrmReport>();
            // Owned by the main window, which opens it.
            m_reportPreview = std::make_unique<TfrmReportPreview>(m_main.get());
        }
        ShowRoundTheClockTable(*m_main, *m_report, *m_reportPreview,
                               m_engine ? TfrmReport::EngineSearch(*m_engine) : TfrmReport::Search());
    });
}

KalventoProgram::~KalventoProgram()
{
    m_banner.reset();
    m_update.reset();
    m_setup.reset();
    m_main->setSearch({});
    m_engine.reset();
    m_db.reset();
}

bool KalventoProgram::quitRequested() const
{
    return m_db && m_db->quitRequested();
}

void KalventoProgram::ShowAtStart()
{
    // Only a start into the tray needs to know whether there is one (asking takes time).
    const bool intoTray = m_setup->minToTrayOnStart();
    if (ShowMainWindowAtStart(intoTray, intoTray && QSystemTrayIcon::isSystemTrayAvailable()))
        m_main->show();
}

std::optional<int> AnswerCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Qt's own options (-platform, -style, ...) are single-dash words that the application object
    // takes later: read as long options they cannot pass for -h, and unknown ones are left alone.
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Zeigt diese Hilfe an."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Zeigt die Versionsnummer an."));
    parser.addOption(help);
    parser.addOption(version);
    parser.parse(arguments);
    if (parser.isSet(version)) {
        std::printf("kalvento " KALVENTO_VERSION "\n");
        return 0;
    }
    if (!parser.isSet(help))
        return std::nullopt;
    const QString text =
        QStringLiteral("Aufruf: kalvento [<QT-OPTIONEN>] [tel:<RUFNUMMER> | --number <RUFNUMMER>]\n\n"
                       "Kalvento " KALVENTO_VERSION
                       ", der Tarifberater für Call-by-Call-Gespräche: zeigt die\n"
                       "günstigsten Vorwahlen im Fenster und lebt im Infobereich weiter. Ein zweiter\n"
                       "Start holt das laufende Fenster nach vorn. Eine Rufnummer (ein tel:-Link wie\n"
                       "tel:+49-30-1234567 oder --number \"030 1234567\") kommt in das Feld \"Rufnummer\",\n"
                       "auch des schon laufenden Fensters.\n\n"
                       "Optionen:\n"
                       "  -h, --help         %1\n"
                       "  --version          %2\n"
                       "  --number RUFNUMMER Trägt die Rufnummer in das Fenster ein.\n\n"
                       "Das Programmverzeichnis ist $KALVENTO_HOME, sonst das Verzeichnis des\n"
                       "Programms, wenn es data/de enthält und beschreibbar ist, sonst\n"
                       "~/.local/share/Ostrawin/Kalvento. Beschreibungen und Formate liegen in\n%3\n"
                       "Für Skripte gibt es kalvento-cli (kalvento-cli --help).\n")
            .arg(help.description(), version.description(),
                 // The installation's path, however long its prefix, in lines of 80 columns.
                 WrapText(InstalledDocDir() + u'.', 80).join(u'\n'));
    std::fputs(text.toLocal8Bit().constData(), stdout);
    return 0;
}

StartArguments ReadStartArguments(const QStringList& arguments)
{
    StartArguments start;
    const QString option = QStringLiteral("--number");
    int numbers = 0;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        QString number;
        if (argument.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
            number = argument;
        } else if (argument == option) {
            if (i + 1 == arguments.size())
                return {QString(), QStringLiteral("Nach --number fehlt die Rufnummer.")};
            number = arguments[++i];
        } else if (argument.startsWith(option + u'=')) {
            number = argument.mid(option.size() + 1);
        } else {
            return {QString(),
                    QStringLiteral("Unbekanntes Argument \"%1\": eine Rufnummer wird als tel:-Link "
                                   "oder mit --number übergeben (kalvento --help).")
                        .arg(argument)};
        }
        number = number.trimmed();
        if (number.isEmpty())
            return {QString(), QStringLiteral("Nach --number fehlt die Rufnummer.")};
        if (number.size() > SingleInstance::kMaxHandedOverNumber)
            return {QString(), QStringLiteral("Die Rufnummer ist länger als %1 Zeichen.")
                                   .arg(SingleInstance::kMaxHandedOverNumber)};
        if (++numbers > 1)
            return {QString(), QStringLiteral("Es kann nur eine Rufnummer übergeben werden.")};
        start.number = number;
    }
    return start;
}

int RunKalvento(int argc, char** argv)
{
    // --help and --version answer before the application object, which would need a display.
    if (const auto answered = AnswerCommandLine(argc, argv))
        return *answered;
    KalventoApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvento"));
    QApplication::setOrganizationName(QStringLiteral("Ostrawin"));
    QApplication::setApplicationVersion(QStringLiteral(KALVENTO_VERSION));
    // The installed desktop entry's id: window managers and Wayland compositors match the window
    // to the entry's name and icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral(KALVENTO_APP_ID));
    // The program lives on in the tray; it ends only when asked to.
    QApplication::setQuitOnLastWindowClosed(false);
    SetupUiEnvironment(app);
    InitProgramDir();

    MessageBoxService boxes;
    StderrMessages lines;
    if (qEnvironmentVariable("KALVENTO_MESSAGES") == u"stderr")
        SetMessageService(&lines);
    else
        SetMessageService(&boxes);

    // The application object has taken out Qt's own options; what is left is ours.
    const StartArguments start = ReadStartArguments(QCoreApplication::arguments().mid(1));
    if (!start.error.isEmpty()) {
        std::fprintf(stderr, "kalvento: %s\n", start.error.toLocal8Bit().constData());
        return 2;
    }

    // Only a copy that runs holds the lock, so a start that gets it has nobody to ask. Otherwise
    // the running copy is asked to show itself; one that is still starting answers nothing, and
    // this start then ends without a word. On Linux desktops bringing the running window forward
    // is the whole answer; Windows also says so in a box. A number handed over and not taken
    // would be lost without a word: that start says so.
    SingleInstance instance;
    if (!instance.Acquire()) {
        if (!start.number.isEmpty()) {
            if (instance.HandOverNumber(start.number) == SingleInstance::Answer::Shown)
                return 0;
            std::fprintf(stderr, "kalvento: %s\n",
                         QStringLiteral("Kalvento läuft schon, hat die Rufnummer aber nicht angenommen "
                                        "(es startet noch). Bitte gleich noch einmal versuchen.")
                             .toLocal8Bit()
                             .constData());
            return 1;
        }
        const bool shown = instance.AskRunningCopyToShow() == SingleInstance::Answer::Shown;
#ifdef Q_OS_WIN
        if (shown)
            ShowMessage(MessageKind::Information, AlreadyLoadedMessage());
#else
        (void)shown;
#endif
        return 0;
    }

    KalventoProgram program;
    QObject::connect(&program.main(), &TfrmMain::terminationRequested, &app,
                     [] { QCoreApplication::exit(0); });
    instance.Listen([&program](const QString& number) {
        if (!program.main().ShowForSecondStart())
            return false;
        if (!number.isEmpty())
            program.main().takeNumber(number);
        return true;
    });
    if (program.quitRequested())
        return 0;
    installStartupProbe(program.main());
    // A number to look at is shown at once, also by a program that starts in the tray.
    if (start.number.isEmpty())
        program.ShowAtStart();
    else
        program.main().takeNumber(start.number);
    const int code = app.exec();
    SetMessageService(nullptr);
    return code;
}
