// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ShellHooks.h"

namespace {

// No-op hooks in static storage, so Updates() and Banners() can hand out a reference before
// anything is installed.
UpdateHooks g_noUpdates;
BannerHooks g_noBanners;
UpdateHooks* g_updates = &g_noUpdates;
BannerHooks* g_banners = &g_noBanners;

} // namespace

UpdateHooks& Updates()
{
    return *g_updates;
}

BannerHooks& Banners()
{
    return *g_banners;
}

void SetUpdateHooks(UpdateHooks* hooks)
{
    // Only the pointer is kept, so an installed object must stay alive until it is replaced or
    // reset with nullptr.
    g_updates = hooks ? hooks : &g_noUpdates;
}

void SetBannerHooks(BannerHooks* hooks)
{
    g_banners = hooks ? hooks : &g_noBanners;
}
