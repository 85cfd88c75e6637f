// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "banner/BannerDisplay.h"
#include "shell/ShellHooks.h"
#include "update/HttpGet.h"

#include <QObject>
#include <functional>

class QFrame;
class QLabel;
class QMovie;
class QWidget;

// The banner in the main window: fills the window's banner place (BannerPanel) with the
// animated-GIF control AdAnimator and the still-picture control BannerJPG, owns the banner's
// HTTP client HTTPBan, and gives the BannerDisplay rules their widgets and the system. Installed
// as the program's BannerHooks, so the main timer and the update check reach it.
class TMainBanner : public QObject, public BannerHost, public BannerHooks
{
    Q_OBJECT
public:
    // panel: the window's 470 x 62 banner place; bottomLabel: the text it covers.
    TMainBanner(QWidget* panel, QLabel* bottomLabel, const QString& dataDir, QObject* parent = nullptr);
    ~TMainBanner() override;

    // Whether the update check has processed its update information; false until set.
    void setInfoDone(std::function<bool()> infoDone) { m_infoDone = std::move(infoDone); }

    BannerDisplay& display() { return m_display; }
    HttpGet& HTTPBan() { return m_http; }
    QWidget* BannerPanel() const { return m_panel; }
    QLabel* AdAnimator() const { return m_animator; }
    QLabel* BannerJPG() const { return m_picture; }
    // The running animation, or null.
    QMovie* movie() const { return m_movie; }

    // BannerHooks
    void BannerTick() override { m_display.BannerTick(); }
    void ClearDownloadRunning() override { m_display.BannerDownloadRunning = false; }
    void PrefetchBanner() override { m_display.PrefetchBanner(); }
    void HideBanner() override;

    // BannerHost
    bool online() const override;
    bool infoDone() const override { return m_infoDone && m_infoDone(); }
    void openUrl(const QString& address) override;
    bool panelVisible() const override;
    void ShowAnimatedBanner(const QString& file, const QString& options, const QString& hint) override;
    void ShowPictureBanner(const QString& file, const QString& options, const QString& hint) override;
    bool fetchRunning() const override { return m_http.busy(); }
    void startFetch(const QString& agent, const QString& url, const QString& file) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopMovie();
    void showPanel();

    QWidget* m_panel;
    QLabel* m_bottomLabel;
    QFrame* m_bevel;
    QLabel* m_animator;
    QLabel* m_picture;
    QMovie* m_movie = nullptr;
    HttpGet m_http;
    BannerDisplay m_display;
    std::function<bool()> m_infoDone;
};
