// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Artwork.h"

#include "gui/ArtworkPainting.h"

#include <QResource>

#include <utility>

namespace {

// The rendered picture from the resources, or a fresh drawing when the size was not rendered.
template <typename Paint> QPixmap rendered(const QString& fileName, const QSize& size, Paint&& paint)
{
    const QResource resource(QStringLiteral(":/artwork/") + fileName);
    QImage image = resource.isValid() ? ArtworkImage(resource.uncompressedData(), size) : QImage();
    if (image.isNull())
        image = paint();
    // Handed over, so the pixmap can keep the pixels instead of copying them.
    return QPixmap::fromImage(std::move(image));
}

} // namespace

QPixmap KalventoIconPixmap(int size)
{
    return rendered(KalventoIconFileName(size), QSize(size, size),
                    [size] { return PaintKalventoIcon(size); });
}

QIcon KalventoIcon()
{
    QIcon icon;
    for (int size : KalventoIconSizes())
        icon.addPixmap(KalventoIconPixmap(size));
    return icon;
}

QPixmap KalventoLogo(const QSize& size, qreal devicePixelRatio)
{
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    QPixmap logo =
        rendered(KalventoLogoFileName(pixels), pixels, [&pixels] { return PaintKalventoLogo(pixels); });
    logo.setDevicePixelRatio(devicePixelRatio);
    return logo;
}
