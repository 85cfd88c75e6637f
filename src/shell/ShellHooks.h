// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window gives the update and banner subsystems their turn through these interfaces.
// Until a subsystem installs its implementation, a no-op stands in, so the shell runs alone.
class UpdateHooks
{
public:
    virtual ~UpdateHooks() = default;
    // A new day of the month has begun: the daily update check may run again.
    virtual void NewDayBegins() {}
    // Once per main-timer tick, after the banner's turn.
    virtual void UpdateTick() {}
    // The settings dialog's "Jetzt auf Update prüfen".
    virtual void StartManualCheck() {}
    // At the main window's creation: leftovers of earlier downloads go.
    virtual void DeleteLeftoverDownloads() {}
};

class BannerHooks
{
public:
    virtual ~BannerHooks() = default;
    // Once per main-timer tick, before the update's turn.
    virtual void BannerTick() {}
    // Every handled start-up message (each showing of the main window) ends a banner download
    // that was marked as running.
    virtual void ClearDownloadRunning() {}
    // After every processing of the update information: the printed table's banner image is
    // fetched in advance, and the shown banner hidden so the next tick shows the new one.
    virtual void PrefetchBanner() {}
    virtual void HideBanner() {}
};

// The implementations in force; never null.
UpdateHooks& Updates();
BannerHooks& Banners();
// nullptr restores the no-op.
void SetUpdateHooks(UpdateHooks* hooks);
void SetBannerHooks(BannerHooks* hooks);
