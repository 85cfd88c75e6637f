// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/UpdateSequence.h"

#include "BuildConfig.h"
#include "banner/BannerSlots.h"
#include "core/Errors.h"
#include "core/Formats.h"
#include "core/IniFile.h"
#include "core/MessageService.h"
#include "settings/FileIo.h"
#include "settings/SettingsFile.h"
#include "tariffdb/DbIni.h"
#include "update/DataInstall.h"
#include "update/UpdateSignature.h"

#include <QFile>

namespace {

const QString kSettingsUpdateSection = QStringLiteral("Update");

// On Windows the cause is a fixed hint about firewalls and the failure details are ignored;
// elsewhere FailureCauseText describes the HTTP failure itself.
QString failureText(const HttpGet::Failure& why)
{
#ifdef Q_OS_WIN
    (void)why;
    const QString cause = QStringLiteral("Stellen Sie bitte sicher, dass eine ggfs. installierte\r\n"
                                         "FireWall (z.B. ZoneAlarm, Norton Internet Security)\r\n"
                                         "nicht den Zugriff auf das Internet verhindert.");
#else
    const QString cause = FailureCauseText(why);
#endif
    return QStringLiteral("Die Software-Aktualisierung ist leider fehlgeschlagen!\r\n\r\n") + cause +
           QStringLiteral("\r\n\r\n"
                          "Falls bei weiteren Programm-Starts die Update-Versuche erneut\r\n"
                          "fehlschlagen, können Sie alternativ auf der Produkt-Homepage\r\n") +
           QStringLiteral(KALVENTO_HOMEPAGE) +
           QStringLiteral(" eine aktuelle Software-Version manuell\r\nherunterladen und installieren!");
}

QString dateAndTime(const QDateTime& when)
{
    return FormatDate(when.date()) + u' ' + FormatTime(when.time());
}

// Settings writes of the update must not end the sequence half-way: a failure is shown and
// the values in memory stay in force.
void editSettings(const QString& dir, const std::function<void(IniFile&)>& edit)
{
    try {
        SettingsFile(dir).EditSettings(edit);
    } catch (const KalventoError& e) {
        ShowMessage(MessageKind::Error, e.message());
    }
}

void removeQuietly(const QString& path)
{
    if (QFile::exists(path))
        QFile::remove(path);
}

// Sets the referenced bool for the lifetime of a scope and sets it to false on any exit, an
// exception included, so m_installing cannot stay set after InstallData leaves.
struct Flag
{
    bool& value;
    explicit Flag(bool& v) : value(v) { value = true; }
    ~Flag() { value = false; }
};

} // namespace

const QString UpdateSequence::kCaption = QStringLiteral("Kalvento-Update");

UpdateSequence::UpdateSequence(UpdateHost& host, const QString& programDir, std::function<QDateTime()> clock,
                               std::function<bool()> online)
    : m_host(host), m_dir(programDir.endsWith(u'/') ? programDir : programDir + u'/'),
      m_clock(std::move(clock)), m_online(std::move(online))
{
    // Until a first usable information file is processed, the check fetches from the address built
    // into the program.
    UpdateInfo.URLUpdate = QStringLiteral(KALVENTO_UPDATE_URL);
    // The lambdas capture this, and m_http, a member, is their context object, so the connections
    // end together with the sequence.
    QObject::connect(&m_http, &HttpGet::Progress, &m_http,
                     [this](qint64 t, qint64 r) { HTTPProgress(t, r); });
    QObject::connect(&m_http, &HttpGet::DoneFile, &m_http,
                     [this](const QString& f, qint64 s) { HTTPDoneFile(f, s); });
    QObject::connect(&m_http, &HttpGet::DoneString, &m_http,
                     [this](const QByteArray& t) { HTTPDoneString(t); });
    QObject::connect(&m_http, &HttpGet::Error, &m_http, [this] { HTTPError(); });
}

void UpdateSequence::setTimer(bool enabled)
{
    m_timerEnabled = enabled;
    m_host.setTimerEnabled(enabled);
}

void UpdateSequence::UpdateTick()
{
    // Going offline abandons any running check and resets the state. The next connection starts a
    // fresh count and may check again even after a failure.
    if (!m_online()) {
        dropCheck();
        UpdateFailed = false;
        InfoDone = false;
        Silent = false;
        OnlineSeconds = 0;
        return;
    }
    ++OnlineSeconds;
    // The connection must have been up for more than five ticks, that is six or more, before an
    // automatic check may start.
    if (OnlineSeconds <= 5)
        return;
    if (m_host.setupShowing() || Busy || InfoDone)
        return;
    bool start;
    // The daily setting starts a check when LastCheck lies on another calendar day than the clock.
    // Otherwise updateEvery starts one unless an earlier attempt failed. Only the timer is enabled
    // here; the fetch itself happens in TimerUpdateTimer.
    if (m_host.updateDaily() && LastCheck().date() != m_clock().date())
        start = true;
    else
        start = m_host.updateEvery() && !UpdateFailed;
    if (start) {
        setTimer(true);
        // Automatic checks are silent: the up-to-date box and the data news page are skipped
        // unless another window asks for them.
        Silent = true;
    }
}

void UpdateSequence::NewDayBegins()
{
    InfoDone = false;
}

void UpdateSequence::StartManualCheck()
{
    // A manual start clears an earlier failure, which would otherwise make TimerUpdateTimer return
    // at once.
    UpdateFailed = false;
    if (!m_online()) {
        ShowMessage(MessageKind::Information,
                    QStringLiteral("Bitte stellen Sie zuerst eine Internet-Verbindung her,\r\n"
                                   "damit die Update-Informationen von der Produkt-Homepage\r\n") +
                        QStringLiteral(KALVENTO_HOMEPAGE) + QStringLiteral("\r\nabgerufen werden können!"));
        return;
    }
    if (m_host.dialogShowing()) {
        ShowMessage(MessageKind::Plain, QStringLiteral("Die Update-Prüfung wurde bereits gestartet..."));
        return;
    }
    InfoDone = false;
    Busy = false;
    setTimer(true);
    // Five means the next online UpdateTick raises it to six, the value that mayLoad in
    // TimerUpdateTimer needs.
    OnlineSeconds = 5;
    m_host.setLabel1(QString());
    m_host.setLabel2(QString());
    Silent = false;
    m_host.showDialog();
}

bool UpdateSequence::Cancel()
{
    // An installation that lets events run in a wait cannot be interrupted; the caller learns this
    // from false.
    if (m_installing)
        return false;
    dropCheck();
    // Done for now: the automatic check does not start again before the next day or a manual start.
    InfoDone = true;
    UpdateFailed = false;
    return true;
}

void UpdateSequence::dropCheck()
{
    // A fetch still running belongs to the check given up here; its late answer must never be
    // taken for the answer to the next check's request.
    m_http.Abort(false);
    PendingRequest.clear();
    setTimer(false);
    Busy = false;
    m_host.hideDialog();
}

void UpdateSequence::fetch(const QString& url, const QString& fileName, bool binary, qint64 maxSize)
{
    // Only one request is ever outstanding: whatever still runs was given up.
    m_http.Abort(false);
    m_http.setUrl(url);
    m_http.setFileName(fileName);
    m_http.setBinary(binary);
    m_http.setMaxSize(maxSize);
    m_http.Get();
}

void UpdateSequence::TimerUpdateTimer()
{
    // UpdateFailed stops every step until StartManualCheck or going offline clears it.
    // m_installing covers the events that InstallData lets run.
    if (Busy || UpdateFailed || m_installing)
        return;
    const bool online = m_online();
    // Over successive ticks the steps go in order: fetch the update information, then send the
    // install notice, then report up to date or start a download.
    if (online && !InfoDone) {
        Busy = true;
        PendingRequest = QStringLiteral("ini");
        fetch(UpdateInfo.URLUpdate, verFile(), false, kMaxUpdateInfoBytes);
        m_host.setLabel1(QStringLiteral("Rufe Update-Informationen ab..."));
        m_host.setLabel2Visible(false);
        return;
    }
    // InstallVer differing from AppVersion means this version's installation has not been reported
    // yet. HTTPDoneString sets it, so the notice is sent once.
    if (online && InfoDone && InstallVer() != AppVersion() && !UpdateInfo.URLInstall.isEmpty()) {
        Busy = true;
        PendingRequest = QStringLiteral("install");
        fetch(InstallNoticeUrl(UpdateInfo.URLInstall, InstallID()), QString(), false, kMaxUpdateInfoBytes);
        return;
    }
    const bool softwareNewer = SoftwareIsNewer(UpdateInfo.PrgVer);
    const bool dataNewer = DataIsNewer();
    // Busy stays set after the box and the timer stops, so no further step runs for this check
    // until StartManualCheck or dropCheck clears Busy.
    if (InfoDone && online && !dataNewer && !softwareNewer) {
        setTimer(false);
        Busy = true;
        // A silent automatic check shows the box only while the settings dialog is open.
        if (!Silent || m_host.setupShowing()) {
            m_host.showBox(MessageKind::Information,
                           QStringLiteral("Software und Tarif-Daten sind auf dem neuesten Stand\r\nvom ") +
                               dateAndTime(LastCheck()) + QStringLiteral(" !"),
                           MessageButtons::Ok);
        }
        return;
    }
    // An empty PendingRequest and OnlineSeconds above 5 keep a download from starting while a
    // request is outstanding or before the connection settled. A newer program takes precedence
    // over newer data.
    const bool mayLoad = InfoDone && online && PendingRequest.isEmpty() && OnlineSeconds > 5;
    if (mayLoad && softwareNewer)
        SoftwareOffer();
    else if (mayLoad && dataNewer)
        DataDownload();
}

void UpdateSequence::HTTPProgress(qint64 total, qint64 received)
{
    m_host.setLabel2(QStringLiteral("%1 von %2 Bytes").arg(received).arg(total));
}

void UpdateSequence::HTTPDoneFile(const QString& fileName, qint64 size)
{
    (void)fileName;
    // An empty download counts as an error, whatever was requested.
    if (size < 1) {
        HTTPError();
        return;
    }
    if (PendingRequest == QLatin1String("ini")) {
        // An unusable information file leaves the dialog up with its error line. HTTPError is not
        // called, so UpdateFailed stays clear.
        if (!ProcessUpdateInfo())
            return;
    } else if (PendingRequest == QLatin1String("data")) {
        InstallData();
    }
#ifdef Q_OS_WIN
    else if (PendingRequest == QLatin1String("software")) {
        if (!InstallSoftware())
            return;
    }
#endif
    // After processed information the timer is still running, so the next TimerUpdateTimer tick
    // continues with the notice, the report or a download.
    m_host.hideDialog();
}

void UpdateSequence::HTTPDoneString(const QByteArray& text)
{
    Busy = false;
    // The version is marked as reported in memory whatever the answer, so the notice is not
    // repeated in this run. Only the answer "ok" stores it in the settings for later runs.
    SetInstallVer(AppVersion());
    PendingRequest.clear();
    if (text == "ok")
        editSettings(m_dir, [](IniFile& ini) {
            ini.writeString(kSettingsUpdateSection, QStringLiteral("InstallVer"), AppVersion());
        });
}

void UpdateSequence::showFailure() const
{
    m_host.bringToFront();
    m_host.showFailureBox(failureText(m_http.lastFailure()), kCaption);
}

void UpdateSequence::HTTPError()
{
    Busy = false;
    // InfoDone and UpdateFailed together stop TimerUpdateTimer and keep UpdateTick from
    // restarting. They last until NewDayBegins, going offline or a manual start clears them.
    InfoDone = true;
    UpdateFailed = true;
    m_http.Abort(false);
    // The failure box appears only while the settings dialog is open; otherwise the check fails
    // without a message.
    if (m_host.setupShowing())
        showFailure();
    m_host.hideDialog();
}

bool UpdateSequence::ProcessUpdateInfo()
{
    // The download is read into memory and removed at once; its plain text never touches the disk.
    QByteArray scrambled;
    try {
        // A missing or unreadable download continues with empty bytes, so the leftovers below are
        // still removed.
        if (QFile::exists(verFile()))
            scrambled = ReadFileBytes(verFile());
    } catch (const KalventoError&) {
        scrambled.clear();
    }
    // Both the download and a "_dec" file of the same name are removed whether or not reading
    // succeeded. If WipeAndDelete fails, a plain remove is tried.
    for (const QString& leftover : {verFile() + QStringLiteral("_dec"), verFile()}) {
        try {
            WipeAndDelete(leftover);
        } catch (const KalventoError&) {
            QFile::remove(leftover);
        }
    }

    const auto parsed = ReadUpdateInfo(scrambled, TrustedUpdateKeys(m_dir), UpdateInfo);
    m_lastInfoUnusable = !parsed;
    if (!parsed) {
        InfoDone = true;
        Busy = false;
        m_host.setLabel1(QStringLiteral("Update-Informationen nicht abrufbar?!"));
        m_host.setLabel2Visible(false);
        return false;
    }

    // Only a usable file replaces UpdateInfo, so after a rejected file the previous addresses stay
    // in force.
    UpdateInfo = parsed->info;
    SetServerDataDate(parsed->dataDate);
    // Flag S makes the rest of this check silent, even when it was started by hand.
    if (UpdateInfo.hasFlag(u'S'))
        Silent = true;
    ReadBannerSlots(parsed->ini, QStringLiteral("TargetURL"));
    SetLastCheck(m_clock());
    // URL.Update is stored, so later checks fetch from the address the last signed file named.
    editSettings(m_dir, [this](IniFile& ini) {
        ini.writeString(kSettingsUpdateSection, QStringLiteral("URL.Update"), UpdateInfo.URLUpdate);
        WriteBannerSlots(ini);
        ini.writeDateTime(kSettingsUpdateSection, QStringLiteral("LastCheck"), LastCheck());
    });
    m_host.setCaption(MainCaption(LastCheck()));
    m_host.prefetchBanner();
    m_host.hideBanner();
    InfoDone = true;
    Busy = false;
    PendingRequest.clear();
    return true;
}

void UpdateSequence::DataDownload()
{
    Busy = true;
    // Flag S silences the data download unless the settings dialog is open.
    if (UpdateInfo.hasFlag(u'S') && !m_host.setupShowing())
        Silent = true;
    // Flag N suppresses the data news page. It opens only on non-silent checks and is followed by
    // a wait that lets events run.
    if (!Silent && !UpdateInfo.hasFlag(u'N')) {
        m_host.openUrl(UpdateInfo.URLNewsData);
        m_host.waitWithMessages(m_newsWaitMs);
    }
    // The dialog is brought up for visible checks, or when another program window is showing
    // anyway.
    if (!Silent || m_host.setupShowing() || m_host.mainWindowShowing()) {
        if (!m_host.dialogShowing())
            m_host.showDialog();
        m_host.bringToFront();
    }
    m_host.setLabel1(QStringLiteral("Lade neue Tarif-Daten vom ") + dateAndTime(ServerDataDate()));
    m_host.setLabel2(QString());
    m_host.setLabel2Visible(true);
    m_host.repaintDialog();
    PendingRequest = QStringLiteral("data");
    // Any older package is removed first, so a download that is refused below leaves no earlier
    // file under this name.
    removeQuietly(packageFile());
    // Without a signed size and digest the package could never be checked: do not fetch it.
    if (UpdateInfo.SizeData < 1 || UpdateInfo.SHA256Data.isEmpty()) {
        HTTPError();
        return;
    }
    // The signed size also serves as the download's size limit.
    fetch(UpdateInfo.URLData, packageFile(), true, UpdateInfo.SizeData);
}

void UpdateSequence::InstallData()
{
    Flag installing(m_installing);
    // Flag C opens the software news address before a data installation.
    if (UpdateInfo.hasFlag(u'C'))
        m_host.openUrl(UpdateInfo.URLNewsSoftware);
    m_host.setLabel1(QStringLiteral("Das Tarif-Update wird installiert..."));
    m_host.waitWithMessages(m_installWaitMs);

    const QString dataDir = m_dir + QStringLiteral("data/de");
    // A package that is not exactly the one the signed information names is never unpacked.
    bool failed = !FileMatches(packageFile(), UpdateInfo.SizeData, UpdateInfo.SHA256Data);
    // The result starts as failed and is overwritten only by a completed InstallDataPackage call.
    // A mismatched package keeps it failed, with its reason.
    m_lastInstallFailed = true;
    m_lastInstallWhy =
        failed ? QStringLiteral("Das Datenpaket passt nicht zur Update-Information") : QString();
    if (!failed) {
        DataInstallHooks hooks;
        hooks.closeTables = [this] { m_host.closeTables(); };
        hooks.reopenTables = [this] { m_host.reopenTables(); };
        hooks.processMessages = [this] { m_host.processMessages(); };
        try {
            const DataInstallOutcome outcome = InstallDataPackage(packageFile(), m_dir, dataDir, hooks);
            // Only a rejected package takes the failure path. Other results that are not Installed
            // are recorded in m_lastInstallFailed without calling HTTPError.
            failed = outcome.result == DataInstallResult::Rejected;
            m_lastInstallFailed = outcome.result != DataInstallResult::Installed;
            m_lastInstallWhy = outcome.why;
        } catch (const std::exception& e) {
            // Even the old tables did not open again after the new ones were taken back: the
            // check still ends (package gone, dialog hidden), so the next one can repair things.
            failed = true;
            // A KalventoError's message is used as it is; any other exception gives its what()
            // text in the local 8-bit encoding.
            const auto* k = dynamic_cast<const KalventoError*>(&e);
            m_lastInstallWhy = k ? k->message() : QString::fromLocal8Bit(e.what());
        }
    }
    // Whatever happened, the package is removed and db.ini is read again from the data directory,
    // so the search runs on the tables now present.
    removeQuietly(packageFile());
    ReadDbIniFrom(dataDir + QStringLiteral("/db.ini"));
    m_host.repeatSearch();
    PendingRequest.clear();
    if (failed)
        HTTPError();
}

void UpdateSequence::SoftwareOffer()
{
    Busy = true;
    // The software news page opens for every offer, silent or not.
    m_host.openUrl(UpdateInfo.URLNewsSoftware);
    m_host.waitWithMessages(m_newsWaitMs);
    m_host.showMainWindow();
    if (!m_host.dialogShowing())
        m_host.showDialog();
    m_host.bringToFront();
#ifdef Q_OS_WIN
    const bool yes =
        m_host.showBox(MessageKind::Confirmation,
                       QStringLiteral("Es liegt eine neue Kalvento Software v") + UpdateInfo.PrgVer +
                           QStringLiteral(" inkl. aktueller Tarif-Daten vor,\r\n"
                                          "die nach dem Klick auf den Ja-Button zügig automatisch "
                                          "geladen und\r\n"
                                          "installiert werden kann!\r\n\r\n"
                                          "Möchten Sie das Update nun durchführen lassen?"),
                       MessageButtons::YesNo) == MessageAnswer::Yes;
    // Declining hides the dialog while Busy stays set, so this check offers nothing else.
    if (!yes) {
        m_host.hideDialog();
        return;
    }
    PendingRequest = QStringLiteral("software");
    removeQuietly(installerFile());
    // The older installer is removed before the size and digest test, so a refused offer leaves
    // none behind.
    if (UpdateInfo.SizeSoftware < 1 || UpdateInfo.SHA256Software.isEmpty()) {
        HTTPError();
        return;
    }
    fetch(UpdateInfo.URLSoftware, installerFile(), true, UpdateInfo.SizeSoftware);
    m_host.setLabel1(QStringLiteral("Lade neue Software-Version ") + UpdateInfo.PrgVer);
    m_host.setLabel2(QString());
    m_host.setLabel2Visible(true);
    m_host.repaintDialog();
#else
    // Here the program came from a package: the system's package management replaces it, so a
    // new version is only announced. Nothing is fetched or started beside the package manager;
    // the check goes on with the tariff data, which lie in the program directory.
    m_host.showBox(MessageKind::Information,
                   QStringLiteral("Es liegt eine neue Kalvento Software v") + UpdateInfo.PrgVer +
                       QStringLiteral(" vor.\r\n\r\n"
                                      "Sie erhalten sie über die Paketverwaltung Ihres Systems\r\n"
                                      "oder auf der Produkt-Homepage ") +
                       QStringLiteral(KALVENTO_HOMEPAGE) + QStringLiteral("."),
                   MessageButtons::Ok);
    // After the announcement the check goes on to newer data directly, without waiting for a timer
    // step.
    if (DataIsNewer()) {
        DataDownload();
    } else {
        m_host.hideDialog();
    }
#endif
}

#ifdef Q_OS_WIN
bool UpdateSequence::InstallSoftware()
{
    // Compares size and SHA-256 with the signed values. On a mismatch it removes the installer and
    // runs the failure path, which also hides the dialog.
    const auto verified = [this] {
        if (FileMatches(installerFile(), UpdateInfo.SizeSoftware, UpdateInfo.SHA256Software))
            return true;
        removeQuietly(installerFile());
        HTTPError();
        return false;
    };
    if (!verified())
        return false;
    m_host.showMainWindow();
    m_host.bringToFront();
    m_host.showBox(MessageKind::Information,
                   QStringLiteral("Der Download des Updates war erfolgreich!\r\n\r\n"
                                  "Nach Klick auf OK wird die Installation\r\n"
                                  "der neuen Kalvento Software-Version gestartet!"),
                   MessageButtons::Ok);
    m_host.saveSettings();
    // The owner gets execute permission so that runProgram can start the file.
    QFile::setPermissions(installerFile(), QFile::permissions(installerFile()) | QFileDevice::ExeOwner);
    // The file lay on disk while the box was open: check it again right before it starts.
    if (!verified())
        return false;
    m_host.runProgram(installerFile());
    // The sequence ends here with the program; returning true lets HTTPDoneFile hide the dialog.
    m_host.endProgram();
    return true;
}
#endif

void UpdateSequence::DeleteLeftoverDownloads()
{
    // Both removals are quiet: an absent file is not an error.
    removeQuietly(installerFile());
    removeQuietly(packageFile());
}
