// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "banner/BannerSlots.h"

#include <QString>
#include <cstdint>

// What the banner step needs of the rest of the program: the online state and the update
// check, the browser, the banner place of the main window and the banner's HTTP client.
// The desktop implements it with its widgets and HttpGet, tests with recorders.
class BannerHost
{
public:
    virtual ~BannerHost() = default;

    virtual bool online() const = 0;
    // The update information was processed in the current update check.
    virtual bool infoDone() const = 0;
    virtual void openUrl(const QString& address) = 0;

    // The banner place: while the panel is hidden the bottom text shows, and the other way round.
    virtual bool panelVisible() const = 0;
    virtual void HideBanner() = 0;
    // Show one image file with the display options; a file that cannot be loaded hides the banner.
    virtual void ShowAnimatedBanner(const QString& file, const QString& options, const QString& hint) = 0;
    virtual void ShowPictureBanner(const QString& file, const QString& options, const QString& hint) = 0;

    // The banner's HTTP client: one fetch at a time; a request while one runs is not started.
    virtual bool fetchRunning() const = 0;
    virtual void startFetch(const QString& agent, const QString& url, const QString& file) = 0;
};

// The banner of the main window: the once-per-second step, which slot shows, when an image is
// fetched and how often, and the click. Slot 1 is shown; the image of slot 0 is only fetched in
// advance for the printed table. Acts on the world only through its host.
//
// A banner image lies in dataDir under the slot's checked Filename; a slot without one, or
// whose Filesize exceeds kMaxBannerBytes, has no banner.
class BannerDisplay
{
public:
    static constexpr std::int32_t kMaxBannerBytes = 1024 * 1024;
    // Fetches of one slot before it is filled again (the record's DownloadTries counts them).
    static constexpr int kMaxDownloadTries = 3;
    static const QString kAgent;          // KALVENTO_TITLE, as the update client sends
    static const QString kOfflineMessage; // the click's information while offline

    BannerDisplay(BannerHost& host, const QString& dataDir);

    // The main timer's banner turn: counts the second and shows slot 1 once its delay has
    // passed while the panel is hidden.
    void BannerTick();
    void ShowBanner(tBannerRec& record);
    void HideBanner() { m_host.HideBanner(); }
    // Fetches the image of slot 0 unless it is already there; after every update information.
    void PrefetchBanner();
    // Completion and failure of the banner's HTTP client.
    void HTTPBanDoneFile();
    void HTTPBanError();
    // The animated banner was clicked.
    void AdAnimatorClick();

    // The image file of a record: dataDir/Filename, or empty when the record names none.
    QString imageFile(const tBannerRec& record) const;

    // Set while a fetch asked for by ShowBanner runs; every showing of the main window clears it.
    bool BannerDownloadRunning = false;
    // Banner ticks since the main window was created.
    int SecondsSinceStart = 0;
    // The slot whose ShowBanner follows the next completed fetch; 0 shows nothing.
    int tag() const { return m_tag; }

private:
    bool imagePresent(const tBannerRec& record, const QString& file) const;
    // Starts the fetch of a record's image unless its tries are used up or the client is busy;
    // the tag is set either way, so a running fetch completes into the newer request.
    void fetch(tBannerRec& record, const QString& file, int tag);

    BannerHost& m_host;
    QString m_dataDir;
    int m_tag = 0;
};
