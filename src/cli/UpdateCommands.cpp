// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliCommand.h"
#include "cli/ConsoleMessages.h"
#include "cli/ProgramSession.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "core/MessageService.h"
#include "core/ProgramDir.h"
#include "engine/TarifEngine.h"
#include "settings/FileIo.h"
#include "settings/PlainSettingsHolder.h"
#include "settings/Scrambler.h"
#include "settings/SettingsFile.h"
#include "shell/Desktop.h"
#include "tariffdb/DbIni.h"
#include "tariffdb/TariffDatabase.h"
#include "update/UpdateSequence.h"
#include "update/UpdateSignature.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTime>
#include <QTimer>
#include <cstdio>

namespace {

// Converts the text to the local 8-bit encoding and flushes at once. This makes each progress line
// appear while the event loop is still running.
void printLine(const QString& text)
{
    std::printf("%s\n", text.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Reads a one-line Base64 key file. trimmed() drops the newline that runKeygen appends. It throws
// KalventoError when the file is missing, is not valid Base64, or decodes to a length other than
// expectedBytes. For example, a secret key file written by keygen decodes to exactly
// kSecretKeyBytes bytes.
QByteArray readBase64File(const QString& path, int expectedBytes, const QString& what)
{
    if (!QFileInfo::exists(path))
        throw KalventoError(QStringLiteral("%1 %2 gibt es nicht").arg(what, path));
    // With AbortOnBase64DecodingErrors, any invalid character fails the decode instead of being
    // skipped.
    const auto decoded = QByteArray::fromBase64Encoding(ReadFileBytes(path).trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != expectedBytes)
        throw KalventoError(QStringLiteral("%1 %2 ist kein gültiger Schlüssel").arg(what, path));
    return decoded.decoded;
}

// Writes a new key pair and prints the public key. The check for existing files happens before any
// key is generated, so a refused run writes nothing.
int runKeygen(const QCommandLineParser& a)
{
    const QString publicFile = a.positionalArguments()[0];
    const QString secretFile = a.positionalArguments()[1];
    // An existing key pair is never overwritten: losing the secret key locks out every installation.
    for (const QString& f : {publicFile, secretFile}) {
        if (QFileInfo::exists(f))
            return UsageError(QStringLiteral("keygen: %1 gibt es schon").arg(f));
    }
    const UpdateKeyPair pair = GenerateUpdateKeyPair();
    // The secret key is written first and then limited to owner read and write; the public key
    // follows.
    WriteFileAtomically(secretFile, pair.secretKey.toBase64() + '\n');
    QFile::setPermissions(secretFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    WriteFileAtomically(publicFile, pair.publicKey.toBase64() + '\n');
    // Prints the same Base64 text as the public key file, without its trailing newline.
    printLine(QString::fromLatin1(pair.publicKey.toBase64()));
    return 0;
}

// Adds two entries to [Update]: SHA256.<part> as lowercase hex and Size.<part> in bytes. For
// example, part "Data" gives SHA256.Data and Size.Data. It throws when the path is not a regular
// file or its digest cannot be computed.
void addDigest(IniFile& ini, const QString& file, const QString& part)
{
    const auto digest = Sha256OfFile(file);
    if (!QFileInfo(file).isFile() || !digest)
        throw KalventoError(QStringLiteral("%1 kann nicht gelesen werden").arg(file));
    ini.writeString(QStringLiteral("Update"), QStringLiteral("SHA256.") + part,
                    QString::fromLatin1(digest->toHex()));
    ini.writeString(QStringLiteral("Update"), QStringLiteral("Size.") + part,
                    QString::number(QFileInfo(file).size()));
}

// Builds kalvento.ver in fixed steps: read the secret key, read the plain INI, require PrgVer, add
// the optional digests, sign the INI bytes, scramble them, check the size, and write. Any throw
// before the final write leaves the output file untouched.
int runMakeVer(const QCommandLineParser& a)
{
    // The secret key is required and checked before the plain file is opened.
    if (!a.isSet(QStringLiteral("secret-key")))
        return UsageError(QStringLiteral("make-ver: --secret-key <DATEI> fehlt"));
    const QByteArray secret = readBase64File(a.value(QStringLiteral("secret-key")), kSecretKeyBytes,
                                             QStringLiteral("Schlüsseldatei"));
    const QString plainFile = a.positionalArguments()[0];
    if (!QFileInfo(plainFile).isFile())
        return UsageError(QStringLiteral("make-ver: %1 gibt es nicht").arg(plainFile));

    IniFile ini(ReadFileBytes(plainFile));
    // A missing PrgVer reads as the default "-1" and is refused. An explicit PrgVer=-1 is refused
    // in the same way.
    if (ini.readString(QStringLiteral("Update"), QStringLiteral("PrgVer"), QStringLiteral("-1")) ==
        QLatin1String("-1"))
        throw KalventoError(QStringLiteral("%1 hat im Abschnitt [Update] kein PrgVer").arg(plainFile));
    if (a.isSet(QStringLiteral("data")))
        addDigest(ini, a.value(QStringLiteral("data")), QStringLiteral("Data"));
    if (a.isSet(QStringLiteral("software")))
        addDigest(ini, a.value(QStringLiteral("software")), QStringLiteral("Software"));

    KeyScrambler();
    const QString out = a.positionalArguments()[1];
    // The digests are already in the INI, so they are covered by the signature. ScrambleBytes
    // receives plainFile as its second argument.
    const QByteArray scrambled = ScrambleBytes(SignUpdateText(ini.toBytes(), secret), plainFile);
    // The limit applies to the scrambled bytes. When it is exceeded, nothing is written.
    if (scrambled.size() > kMaxUpdateInfoBytes)
        throw KalventoError(
            QStringLiteral("Die Update-Information wäre größer als %1 Bytes").arg(kMaxUpdateInfoBytes));
    WriteFileAtomically(out, scrambled);
    return 0;
}

// Answers the software offer from the command line's choice; everything else goes to the terminal.
class UpdateMessages : public MessageService
{
public:
    // m_accept is the fixed answer to every yes/no question.
    explicit UpdateMessages(bool acceptSoftware) : m_accept(acceptSoftware) {}
    MessageAnswer show(MessageKind kind, const QString& text, MessageButtons buttons,
                       const QString& caption) override
    {
        // A yes/no question is shown as a plain Ok message, followed by the fixed answer. No input
        // is read. Every other button set is also shown with Ok, and the console's answer is
        // returned.
        if (buttons == MessageButtons::YesNo) {
            m_console.show(kind, text, MessageButtons::Ok, caption);
            printLine(m_accept ? QStringLiteral("-> ja") : QStringLiteral("-> nein"));
            return m_accept ? MessageAnswer::Yes : MessageAnswer::No;
        }
        return m_console.show(kind, text, MessageButtons::Ok, caption);
    }

private:
    bool m_accept;
    ConsoleMessages m_console;
};

// The update sequence without windows: the dialog's lines become terminal lines, the settings
// dialog counts as showing (the user waits for the result) and the timer ticks quickly.
class CliUpdateHost : public UpdateHost
{
public:
    static constexpr int kTickMs = 100;

    // Keeps references only. In runUpdate they come from the ProgramSession, which outlives the
    // host.
    CliUpdateHost(PlainSettingsHolder& holder, TariffDatabase& db, TarifEngine& engine)
        : m_holder(holder), m_db(db), m_engine(engine)
    {
        // Interval only. The timer starts when the sequence calls setTimerEnabled(true).
        m_timer.setInterval(kTickMs);
    }

    QTimer& timer() { return m_timer; }
    bool ended() const { return m_ended; }

    void showDialog() override { m_dialog = true; }
    void hideDialog() override { m_dialog = false; }
    bool dialogShowing() const override { return m_dialog; }
    // Empty texts are skipped, so clearing the label prints no blank line. The second label is
    // ignored entirely.
    void setLabel1(const QString& text) override
    {
        if (!text.isEmpty())
            printLine(text);
    }
    void setLabel2(const QString&) override {}
    void setLabel2Visible(bool) override {}
    void setTimerEnabled(bool enabled) override
    {
        if (enabled)
            m_timer.start();
        else
            m_timer.stop();
    }
    bool setupShowing() const override { return true; }
    bool mainWindowShowing() const override { return false; }
    bool updateEvery() const override { return m_holder.updateEvery(); }
    bool updateDaily() const override { return m_holder.updateDaily(); }
    void openUrl(const QString& address) override
    {
        if (!address.isEmpty())
            printLine(QStringLiteral("Seite: ") + address);
    }
    // Waits nothing; runUpdate also sets the sequence's own waits to zero.
    void waitWithMessages(int) override {}
    void processMessages() override { QCoreApplication::processEvents(); }
    void runProgram(const QString& path) override
    {
        printLine(QStringLiteral("Starte ") + QDir::toNativeSeparators(path));
        // The started program runs detached from this process, and whether it started is not
        // checked here.
        QProcess::startDetached(path, {});
    }
    // Only sets the flag. The watch timer in runUpdate sees it through finished() and quits the
    // loop.
    void endProgram() override { m_ended = true; }
    void saveSettings() override { SettingsFile(ProgramDir()).SaveSettings(m_holder); }
    void closeTables() override { m_db.CloseTables(); }
    void reopenTables() override { m_db.ReopenTables(); }
    // Repeats the search with the stored target, destination and duration at the current hour and
    // day range, and prints the number of rows. A KalventoError is printed instead of ending the
    // update.
    void repeatSearch() override
    {
        TarifQuery q;
        q.Target = m_holder.tarifTarget();
        q.Destination = m_holder.tarifZiel(); // the target abroad searches its stored destination
        q.DurationIndex = m_holder.tarifDauer();
        q.Hour = QTime::currentTime().hour();
        q.DayRange = DayRangeOf();
        try {
            const TarifResult r = m_engine.ListTarifs(q);
            printLine(QStringLiteral("Tarifsuche: %1 Tarife").arg(r.Rows.size()));
        } catch (const KalventoError& e) {
            printLine(QStringLiteral("Tarifsuche: ") + e.message());
        }
    }

private:
    PlainSettingsHolder& m_holder;
    TariffDatabase& m_db;
    TarifEngine& m_engine;
    QTimer m_timer;
    bool m_dialog = false;
    bool m_ended = false;
};

// Runs one manual update check in a local event loop. It returns 2 when ApplyHome fails, 1 when
// the session is unusable, when offline, or when the check failed, and 0 otherwise.
int runUpdate(const QCommandLineParser& a)
{
    if (!ApplyHome(a))
        return 2;
    // With --assume-online set, IsOnline is never called because of the short-circuit. The value
    // is fixed for the whole run.
    const bool online = a.isSet(QStringLiteral("assume-online")) || IsOnline();

    // The current service is saved. Restore's destructor puts it back on every return path,
    // including the early returns below and exceptions.
    MessageService& previous = Messages();
#ifdef Q_OS_WIN
    UpdateMessages messages(a.isSet(QStringLiteral("accept-software")));
#else
    UpdateMessages messages(false); // a new program version is only announced here
#endif
    SetMessageService(&messages);
    struct Restore
    {
        MessageService& service;
        ~Restore() { SetMessageService(&service); }
    } restore{previous};

    // The session is built after the message service is swapped, so any message shown while
    // opening it goes through UpdateMessages.
    ProgramSession session;
    if (!session.usable())
        return 1;
    PlainSettingsHolder& holder = session.holder;

    CliUpdateHost host(holder, session.db, session.engine);
    UpdateSequence sequence(
        host, ProgramDir(), [] { return QDateTime::currentDateTime(); }, [online] { return online; });
    sequence.setWaits(0, 0);
    sequence.UpdateInfo.URLUpdate = holder.urlUpdate();
    sequence.DeleteLeftoverDownloads();

    QEventLoop loop;
    // The check is over when it failed, the program was told to end, or nothing is running and
    // nothing more will start (up to date, offer declined, data installed).
    const auto finished = [&] {
        // Each condition is read again on every watch tick, as the sequence's fields change while
        // the loop runs.
        return sequence.UpdateFailed || host.ended() || sequence.lastInfoUnusable() ||
               (sequence.Busy && sequence.PendingRequest.isEmpty() && !sequence.http().busy());
    };
    // The main timer's turn comes first, as in the window: it counts the online seconds the
    // download steps wait for.
    QObject::connect(&host.timer(), &QTimer::timeout, &loop, [&] {
        sequence.UpdateTick();
        sequence.TimerUpdateTimer();
    });
    // The watch timer is separate from the host timer, so finished() is still polled while the
    // sequence has its own timer stopped.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (finished())
            loop.quit();
    });
    // The check is started even when offline. Without a connection the loop is never entered, and
    // the command ends with 1.
    sequence.StartManualCheck();
    if (!online)
        return 1;
    // The watch runs every 50 ms, half of the host's 100 ms tick.
    watch.start(CliUpdateHost::kTickMs / 2);
    loop.exec();

    // The reason is printed only when there is one; a failed install gives exit code 1 either way.
    if (sequence.lastInstallFailed() && !sequence.lastInstallWhy().isEmpty())
        ErrorLine(sequence.lastInstallWhy());
    const bool failed = sequence.UpdateFailed || sequence.lastInfoUnusable() || sequence.lastInstallFailed();
    return failed ? 1 : 0;
}

} // namespace

// Registers keygen, make-ver and update. The --accept-software option exists only on Windows,
// which matches the only place where runUpdate reads it.
void AddUpdateCommands(CliCommands& commands)
{
    CliCommand keygen = NamedCliCommand("keygen");
    keygen.description = QStringLiteral(
        "Erzeugt ein Schlüsselpaar für signierte Update-Informationen (Base64, eine Zeile je Datei) und gibt "
        "den öffentlichen Schlüssel aus. Vorhandene Dateien werden nicht überschrieben.");
    keygen.positionals = {
        {QStringLiteral("<ÖFFENTLICH>"), QStringLiteral("Datei für den öffentlichen Schlüssel.")},
        {QStringLiteral("<GEHEIM>"), QStringLiteral("Datei für den geheimen Schlüssel.")}};
    keygen.run = runKeygen;
    commands.push_back(keygen);

    CliCommand makeVer = NamedCliCommand("make-ver");
    makeVer.description = QStringLiteral(
        "Macht aus einer Update-Information im Klartext die verschlüsselte, signierte kalvento.ver; trägt "
        "Größe und SHA-256 von Datenpaket und Installer ein.");
    makeVer.positionals = {
        {QStringLiteral("<KLARTEXT>"), QStringLiteral("Die Update-Information als INI-Datei.")},
        {QStringLiteral("<AUSGABE>"), QStringLiteral("Die zu schreibende kalvento.ver.")}};
    makeVer.options = {
        QCommandLineOption(QStringLiteral("secret-key"),
                           QStringLiteral("Datei mit dem geheimen Schlüssel (Pflicht)."),
                           QStringLiteral("<DATEI>")),
        QCommandLineOption(QStringLiteral("data"),
                           QStringLiteral("Das Datenpaket, dessen Größe und SHA-256 "
                                          "eingetragen werden."),
                           QStringLiteral("<PAKET>")),
        QCommandLineOption(QStringLiteral("software"),
                           QStringLiteral("Der Installer, dessen Größe und SHA-256 "
                                          "eingetragen werden."),
                           QStringLiteral("<INSTALLER>")),
    };
    makeVer.run = runMakeVer;
    commands.push_back(makeVer);

    CliCommand update = NamedCliCommand("update");
    update.options = {
        HomeOption(),
        QCommandLineOption(QStringLiteral("assume-online"),
                           QStringLiteral("Nimmt an, dass eine Verbindung besteht.")),
    };
#ifdef Q_OS_WIN
    update.description =
        QStringLiteral("Prüft einmal auf Updates wie der Knopf \"Jetzt auf Update prüfen\" und installiert "
                       "neue Tarif-Daten; "
                       "neue Software nur mit --accept-software. Exit-Code 0 ohne Fehler, sonst 1.");
    update.options.append(QCommandLineOption(QStringLiteral("accept-software"),
                                             QStringLiteral("Nimmt angebotene neue Software an.")));
#else
    update.description =
        QStringLiteral("Prüft einmal auf Updates wie der Knopf \"Jetzt auf Update prüfen\" und installiert "
                       "neue Tarif-Daten; eine neue Programmversion wird nur gemeldet (sie kommt über "
                       "die Paketverwaltung). Exit-Code 0 ohne Fehler, sonst 1.");
#endif
    update.run = runUpdate;
    commands.push_back(update);
}
