// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "settings/SettingsHolder.h"

#include <QString>

// The holder without windows (command line, tests): plain values with the radio-group rules.
// The fields start at the settings' defaults; assigning a field directly bypasses the rules.
class PlainSettingsHolder : public SettingsHolder
{
public:
    // "Ortsnetz", "Ferngespräch", "Mobilfunk" and abroad: kept as stored, so that a save without
    // windows gives back a destination the window chose.
    static constexpr int kTargetCount = 4;
    static constexpr int kDurationCount = 6; // "ca. 1 Minute" .. "ca. 1 Stunde"

    bool Autorun = false;
    bool MinToTrayOnStart = false;
    bool Ignore0190 = false;
    bool UpdateEvery = true;
    bool UpdateDaily = false;
    bool QuitOnClose = false;
    bool MinToTray = true;
    int TarifTarget = 0;
    int TarifDauer = 3;
    QString TarifZiel;
    QString CallerAreaCode;
    QString UrlUpdate;
    QString Caption;
    bool TrayIcon = false;

    bool autorun() const override { return Autorun; }
    void setAutorun(bool on) override { Autorun = on; }
    bool minToTrayOnStart() const override { return MinToTrayOnStart; }
    void setMinToTrayOnStart(bool on) override { MinToTrayOnStart = on; }
    bool ignore0190() const override { return Ignore0190; }
    void setIgnore0190(bool on) override { Ignore0190 = on; }
    bool updateEvery() const override { return UpdateEvery; }
    void setUpdateEvery(bool on) override;
    bool updateDaily() const override { return UpdateDaily; }
    void setUpdateDaily(bool on) override;
    bool quitOnClose() const override { return QuitOnClose; }
    void setQuitOnClose(bool on) override;
    bool minToTray() const override { return MinToTray; }
    void setMinToTray(bool on) override;
    int tarifTarget() const override { return TarifTarget; }
    void setTarifTarget(int index) override;
    QString tarifZiel() const override { return TarifZiel; }
    void setTarifZiel(const QString& ziel) override { TarifZiel = ziel; }
    int tarifDauer() const override { return TarifDauer; }
    void setTarifDauer(int index) override;
    QString callerAreaCode() const override { return CallerAreaCode; }
    void setCallerAreaCode(const QString& code) override { CallerAreaCode = code; }
    QString urlUpdate() const override { return UrlUpdate; }
    void setUrlUpdate(const QString& url) override { UrlUpdate = url; }
    void setCaption(const QString& caption) override { Caption = caption; }
    void setTrayIcon(bool shown) override { TrayIcon = shown; }
};
