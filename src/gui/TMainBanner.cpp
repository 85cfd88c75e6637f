// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TMainBanner.h"

#include "gui/UiStyle.h"
#include "shell/Desktop.h"

#include <QFileInfo>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <memory>

namespace {

const QColor kPanelColour(197, 226, 226);
// Inside the panel's one-pixel bevel.
const QRect kAnimatorPlace(1, 1, 468, 60);
const QRect kPicturePlace(1, 3, 100, 54);

// The options are tested as substrings of the record's lower-case Options.
bool has(const QString& options, const char* option)
{
    return options.contains(QLatin1String(option));
}

// Sets what the animated and the still control share: scaling, size, centring, background.
// autosize is applied by the caller once the image's size is known.
void applyOptions(QLabel* control, const QRect& place, const QString& options)
{
    control->setGeometry(place);
    control->setScaledContents(has(options, "stretch"));
    control->setAlignment(has(options, "nocenter") ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignCenter);
    // Opaque controls paint their own face under the image's transparent pixels; transparent
    // ones let the panel show through.
    control->setAutoFillBackground(!has(options, "transparent"));
}

// Still pictures are read in the format their file name's extension names.
QByteArray formatOfName(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == u"gif" || suffix == u"png")
        return suffix.toLatin1();
    if (suffix == u"jpg" || suffix == u"jpeg" || suffix == u"jpe")
        return "jpeg";
    return QByteArray();
}

} // namespace

TMainBanner::TMainBanner(QWidget* panel, QLabel* bottomLabel, const QString& dataDir, QObject* parent)
    : QObject(parent), m_panel(panel), m_bottomLabel(bottomLabel), m_bevel(new QFrame(panel)),
      m_animator(new QLabel(panel)), m_picture(new QLabel(panel)), m_display(*this, dataDir)
{
    m_bevel->setObjectName(QStringLiteral("BannerBevel"));
    m_bevel->setGeometry(0, 0, panel->width(), panel->height());
    m_bevel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_bevel->setLineWidth(1);
    SetBackground(m_bevel, kPanelColour);
    m_bevel->setAutoFillBackground(true);

    for (QLabel* control : {m_animator, m_picture}) {
        QPalette p = control->palette();
        p.setColor(QPalette::Window, KColor::ButtonFace);
        control->setPalette(p);
        control->hide();
    }
    m_animator->setObjectName(QStringLiteral("AdAnimator"));
    m_animator->setGeometry(kAnimatorPlace);
    m_animator->setAlignment(Qt::AlignCenter);
    m_animator->setCursor(Qt::PointingHandCursor);
    m_animator->installEventFilter(this);
    m_picture->setObjectName(QStringLiteral("BannerJPG"));
    m_picture->setGeometry(kPicturePlace);

    m_http.setObjectName(QStringLiteral("HTTPBan"));
    m_http.setBinary(true);
    // Larger images are refused while they arrive; the rules refuse larger Filesize values.
    m_http.setMaxSize(BannerDisplay::kMaxBannerBytes);
    connect(&m_http, &HttpGet::DoneFile, this, [this] { m_display.HTTPBanDoneFile(); });
    connect(&m_http, &HttpGet::Error, this, [this] { m_display.HTTPBanError(); });
}

TMainBanner::~TMainBanner()
{
    if (&Banners() == this)
        SetBannerHooks(nullptr);
    // The panel and its controls belong to the window, which may outlive this object.
    stopMovie();
    m_http.Abort(false);
}

bool TMainBanner::online() const
{
    return IsOnline();
}

void TMainBanner::openUrl(const QString& address)
{
    OpenUrl(address);
}

bool TMainBanner::panelVisible() const
{
    return !m_panel->isHidden();
}

void TMainBanner::HideBanner()
{
    stopMovie();
    m_panel->hide();
    m_bottomLabel->show();
}

void TMainBanner::showPanel()
{
    m_panel->show();
    m_panel->raise();
    m_bottomLabel->hide();
}

void TMainBanner::stopMovie()
{
    if (!m_movie)
        return;
    m_animator->setMovie(nullptr);
    delete m_movie;
    m_movie = nullptr;
}

void TMainBanner::ShowAnimatedBanner(const QString& file, const QString& options, const QString& hint)
{
    m_picture->hide();
    m_animator->show();
    stopMovie();
    m_animator->clear();
    m_animator->setToolTip(hint);
    applyOptions(m_animator, kAnimatorPlace, options);

    auto movie = std::make_unique<QMovie>(file, QByteArray("gif"));
    // Every frame is decoded once and kept; a frame that cannot be decoded stops the animation
    // before it (the movie reports an error and stays on the last good frame).
    movie->setCacheMode(QMovie::CacheAll);
    if (!QFileInfo::exists(file) || !movie->isValid() || !movie->jumpToFrame(0)) {
        HideBanner();
        return;
    }
    if (has(options, "autosize"))
        m_animator->resize(movie->currentImage().size());
    if (has(options, "noloop")) {
        QMovie* m = movie.get();
        connect(m, &QMovie::frameChanged, m, [m](int frame) {
            if (m->frameCount() > 0 && frame >= m->frameCount() - 1)
                m->setPaused(true);
        });
    }
    m_movie = movie.release();
    m_animator->setMovie(m_movie);
    m_movie->start();
    showPanel();
}

void TMainBanner::ShowPictureBanner(const QString& file, const QString& options, const QString& hint)
{
    stopMovie();
    m_animator->hide();
    m_picture->show();
    m_picture->setToolTip(hint);
    applyOptions(m_picture, kPicturePlace, options);

    const QByteArray format = formatOfName(file);
    QImage image;
    if (!format.isEmpty()) {
        QImageReader reader(file, format);
        reader.setDecideFormatFromContent(false);
        image = reader.read();
    }
    if (image.isNull()) {
        m_picture->clear();
        HideBanner();
        return;
    }
    if (has(options, "autosize"))
        m_picture->resize(image.size());
    m_picture->setPixmap(QPixmap::fromImage(image));
    showPanel();
}

void TMainBanner::startFetch(const QString& agent, const QString& url, const QString& file)
{
    m_http.setAgent(agent);
    m_http.setUrl(url);
    m_http.setFileName(file);
    m_http.Get();
}

bool TMainBanner::eventFilter(QObject* watched, QEvent* event)
{
    // A click is a left-button release over the control that was pressed.
    if (watched == m_animator && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_animator->rect().contains(mouse->position().toPoint()))
            m_display.AdAnimatorClick();
    }
    return QObject::eventFilter(watched, event);
}
