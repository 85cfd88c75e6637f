// SPDX-License-Identifier: GPL-3.0-or-later
#include "banner/BannerDisplay.h"

#include "BuildConfig.h"
#include "core/MessageService.h"

#include <QFile>
#include <QFileInfo>

// kAgent is sent as the user agent of every banner fetch, and kOfflineMessage is the text shown
// when the banner is clicked while offline.
const QString BannerDisplay::kAgent = QStringLiteral(KALVENTO_TITLE);
const QString BannerDisplay::kOfflineMessage =
    QStringLiteral("Bitte zunächst eine Online-Verbindung herstellen,\r\num die Homepage aufzurufen!");

// The host is held by reference, so it must outlive this object; dataDir is joined with a bare
// file name, so it should not end in a separator.
BannerDisplay::BannerDisplay(BannerHost& host, const QString& dataDir) : m_host(host), m_dataDir(dataDir) {}

QString BannerDisplay::imageFile(const tBannerRec& record) const
{
    // Records are filled through the checked name already; checked again because the slots are
    // process-wide and this name becomes a path.
    if (!IsSafeBannerFilename(record.Filename))
        return QString();
    return m_dataDir + u'/' + record.Filename;
}

bool BannerDisplay::imagePresent(const tBannerRec& record, const QString& file) const
{
    // An image counts as present only when a regular file of exactly the expected size exists, so
    // a partial download or a file of another size is fetched again.
    const QFileInfo info(file);
    return info.isFile() && info.size() == record.Filesize;
}

void BannerDisplay::BannerTick()
{
    // The counter counts calls, so it measures seconds only when ticked once a second; with
    // DisplayDelay 5, slot 1 first shows on tick 6, and again on each later tick while the panel
    // stays hidden.
    ++SecondsSinceStart;
    tBannerRec& slot1 = BannerSlots()[1];
    if (SecondsSinceStart > slot1.DisplayDelay && !m_host.panelVisible() && slot1.Active)
        ShowBanner(slot1);
}

void BannerDisplay::ShowBanner(tBannerRec& record)
{
    const QString file = imageFile(record);
    // A running download also hides the banner here; its completion calls ShowBanner again for the
    // tagged slot.
    if (record.BannerURL.isEmpty() || BannerDownloadRunning || file.isEmpty() || record.Filesize < 0 ||
        record.Filesize > kMaxBannerBytes) {
        m_host.HideBanner();
        return;
    }
    if (imagePresent(record, file)) {
        record.Shown = true;
        // Case-sensitive and anywhere in the path: "AD.GIF" is a still picture.
        if (file.contains(QStringLiteral(".gif")))
            m_host.ShowAnimatedBanner(file, record.Options, record.Hint);
        else
            m_host.ShowPictureBanner(file, record.Options, record.Hint);
        return;
    }
    if (!m_host.online() || !m_host.infoDone()) {
        // Off until the record is filled again (the next update information or start).
        record.Active = false;
        m_host.HideBanner();
        return;
    }
    // Once the tries are used up, the banner is left as it is, neither shown nor hidden.
    if (record.DownloadTries >= kMaxDownloadTries)
        return;
    // Set even when fetch finds the client busy and starts nothing; the tag still becomes 1, so
    // the running fetch's completion shows slot 1.
    BannerDownloadRunning = true;
    fetch(record, file, 1);
}

void BannerDisplay::PrefetchBanner()
{
    tBannerRec& slot0 = BannerSlots()[0];
    if (!slot0.Active || slot0.BannerURL.isEmpty())
        return;
    const QString file = imageFile(slot0);
    if (file.isEmpty() || slot0.Filesize < 0 || slot0.Filesize > kMaxBannerBytes || imagePresent(slot0, file))
        return;
    if (slot0.DownloadTries >= kMaxDownloadTries)
        return;
    // Tag 0 makes the completion show nothing; it also replaces a pending tag 1.
    fetch(slot0, file, 0);
}

void BannerDisplay::fetch(tBannerRec& record, const QString& file, int tag)
{
    m_tag = tag;
    if (m_host.fetchRunning())
        return;
    // Removed only when this fetch really starts: a running fetch may be writing the same name.
    if (QFileInfo::exists(file))
        QFile::remove(file);
    // Counted only when a fetch really starts; both callers stop at kMaxDownloadTries, so the
    // 8-bit counter cannot wrap.
    ++record.DownloadTries;
    m_host.startFetch(kAgent, record.BannerURL, file);
}

void BannerDisplay::HTTPBanDoneFile()
{
    BannerDownloadRunning = false;
    // ShowBanner checks the size again, so a short download is fetched once more while tries
    // remain.
    if (m_tag > 0 && m_tag < kBannerSlotCount)
        ShowBanner(BannerSlots()[m_tag]);
}

void BannerDisplay::HTTPBanError()
{
    BannerDownloadRunning = false;
    // The next BannerTick may call ShowBanner again, which fetches again until the tries are used
    // up.
    m_host.HideBanner();
}

void BannerDisplay::AdAnimatorClick()
{
    if (!m_host.online()) {
        ShowMessage(MessageKind::Information, kOfflineMessage);
        return;
    }
    const tBannerRec& slot1 = BannerSlots()[1];
    // The click opens an address of slot 1, the slot that is shown, and RedirUrl wins when it is
    // set.
    m_host.openUrl(slot1.RedirUrl.isEmpty() ? slot1.TargetURL : slot1.RedirUrl);
}
