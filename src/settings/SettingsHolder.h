// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

// Whatever shows a setting and lets the user change it: the windows' controls, or a plain
// record without windows. LoadSettings sets the values in the order of the settings file and
// SaveSettings reads them back.
//
// Radio groups: UpdateEvery/UpdateDaily and QuitOnClose/MinToTray are each one group.
// Checking one member clears the other; clearing one leaves the other unchanged. Because
// LoadSettings sets them in file order, the second member wins when both are stored as true,
// and both end clear when both are stored as false.
class SettingsHolder
{
public:
    virtual ~SettingsHolder() = default;

    virtual bool autorun() const = 0;
    virtual void setAutorun(bool on) = 0;
    virtual bool minToTrayOnStart() const = 0;
    virtual void setMinToTrayOnStart(bool on) = 0;
    virtual bool ignore0190() const = 0;
    // A change runs the window's reaction (a new tariff search); setting the same state does not.
    virtual void setIgnore0190(bool on) = 0;
    virtual bool updateEvery() const = 0;
    virtual void setUpdateEvery(bool on) = 0;
    virtual bool updateDaily() const = 0;
    virtual void setUpdateDaily(bool on) = 0;
    virtual bool quitOnClose() const = 0;
    virtual void setQuitOnClose(bool on) = 0;
    virtual bool minToTray() const = 0;
    virtual void setMinToTray(bool on) = 0;

    // Item indexes of the call-target (0..2, 3 abroad) and duration (0..5) selectors; -1 when
    // nothing is selected. An index outside the list leaves the selector without a selection.
    // Setting an index does not start a tariff search.
    virtual int tarifTarget() const = 0;
    virtual void setTarifTarget(int index) = 0;
    // The destination abroad chosen with target 3: its Ziel (1 to 15 digits), empty for none.
    // The load sets it before the target, so that a holder can tell whether target 3 is usable.
    virtual QString tarifZiel() const = 0;
    virtual void setTarifZiel(const QString& ziel) = 0;
    virtual int tarifDauer() const = 0;
    virtual void setTarifDauer(int index) = 0;

    // The caller's own area code ("030"), empty for none; what the holder shows may be malformed
    // while the user types, and is then never saved.
    virtual QString callerAreaCode() const = 0;
    virtual void setCallerAreaCode(const QString& code) = 0;

    // The update information address the update dialog fetches.
    virtual QString urlUpdate() const = 0;
    virtual void setUrlUpdate(const QString& url) = 0;

    // The main window's caption.
    virtual void setCaption(const QString& caption) = 0;
    // Enables and shows, or disables and hides, the main window's tray icon.
    virtual void setTrayIcon(bool shown) = 0;
};
