// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ArtworkPainting.h"

#include "gui/UiStyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstring>

namespace {

// A teal tile with a white "K" and a yellow coin: readable down to 16 pixels.
void paintIcon(QPainter& p, const QRectF& r)
{
    // The painter's state is saved and restored because PaintKalventoLogo keeps drawing with the
    // same painter after the icon, and it must not inherit this function's pen, brush or font.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Every measure scales with the width, so the tile is drawn square; at 16 pixels, for example,
    // the corner radius is 16 * 0.18 = 2.88.
    const qreal s = r.width();
    QLinearGradient tile(r.topLeft(), r.bottomRight());
    tile.setColorAt(0, QColor(0, 150, 150));
    tile.setColorAt(1, QColor(0, 90, 96));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(r, s * 0.18, s * 0.18);

    QFont font(QStringLiteral("Verdana"));
    font.setBold(true);
    // The 8-pixel floor only matters below about 10 pixels: at 16 the letter gets int(12.48) = 12
    // pixels, at 8 it would get 6 and is raised to 8.
    font.setPixelSize(qMax(8, int(s * 0.78)));
    p.setFont(font);
    p.setPen(Qt::white);
    // Narrowing the box by 0.06 s on the left and 0.12 s on the right moves the centred letter
    // about 0.09 s to the left and 0.01 s up, making room for the coin.
    p.drawText(r.adjusted(-s * 0.06, -s * 0.02, -s * 0.12, 0), Qt::AlignCenter, QStringLiteral("K"));

    const qreal d = s * 0.42;
    // The coin is 0.42 s across and sits 0.04 s in from the right and bottom edges; at 48 pixels
    // it is 20.16 wide and its left edge is at 48 - 20.16 - 1.92 = 25.92.
    const QRectF coin(r.right() - d - s * 0.04, r.bottom() - d - s * 0.04, d, d);
    p.setBrush(KColor::Yellow);
    // The outline is s / 24 wide but at least one pixel, so it is 2 at 48 and stays 1 at 16 and
    // 24.
    p.setPen(QPen(QColor(150, 110, 0), qMax(1.0, s / 24)));
    p.drawEllipse(coin);
    // The euro sign is drawn only from 32 pixels up, where the coin is 13.44 across and the sign
    // gets int(13.44 * 0.7) = 9 pixels.
    if (s >= 32) {
        QFont euro(QStringLiteral("Verdana"));
        euro.setBold(true);
        euro.setPixelSize(int(d * 0.7));
        p.setFont(euro);
        p.setPen(QColor(120, 80, 0));
        p.drawText(coin, Qt::AlignCenter, QStringLiteral("€"));
    }
    p.restore();
}

} // namespace

// These are the sizes the build renders into the resources; any other size is painted when
// KalventoIconPixmap asks for it.
QList<int> KalventoIconSizes()
{
    return {16, 24, 32, 48, 64};
}

// The sizes are in device pixels, and KalventoLogo only finds a rendered logo when its pixel size
// matches one exactly; 468x60 takes the two-line layout, 147x22 the one-line layout.
QList<QSize> KalventoLogoSizes()
{
    return {QSize(468, 60), QSize(147, 22)};
}

QImage PaintKalventoIcon(int size)
{
    // The image starts with undefined pixels, so it is cleared to transparent, which leaves the
    // rounded corners see-through.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintIcon(p, QRectF(0, 0, size, size));
    return image;
}

QImage PaintKalventoLogo(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal h = size.height();
    const qreal w = size.width();

    // The gradient runs from left to right across the full width, from dark teal to a pale end
    // behind the text.
    QLinearGradient band(0, 0, w, 0);
    band.setColorAt(0, QColor(0, 96, 104));
    band.setColorAt(0.55, QColor(0, 140, 140));
    band.setColorAt(1, QColor(170, 220, 220));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRoundedRect(QRectF(0, 0, w, h), h * 0.18, h * 0.18);

    // The icon fills 80 % of the height with a 10 % margin; at a height of 60 it is 48 pixels
    // placed at (6, 6).
    const qreal iconSize = h * 0.8;
    paintIcon(p, QRectF(h * 0.1, h * 0.1, iconSize, iconSize));

    // The text starts a quarter of the height after the icon: 6 + 48 + 15 = 69 at a height of 60,
    // and 2.2 + 17.6 + 5.5 = 25.3 at 22.
    const qreal textLeft = h * 0.1 + iconSize + h * 0.25;
    QFont title(QStringLiteral("Verdana"));
    title.setBold(true);
    // Tall logos get a title of half the height (30 pixels at 60); short ones get 72 % because
    // they have no tagline (int(15.84) = 15 pixels at 22).
    title.setPixelSize(int(h * (h >= 40 ? 0.5 : 0.72)));
    p.setFont(title);
    p.setPen(Qt::white);
    // From 40 pixels up, the title sits on the bottom of the upper 62 % and the tagline hangs from
    // the top of the band below it; at 60 the tagline is 12 pixels high and starts at 37.2.
    if (h >= 40) {
        p.drawText(QRectF(textLeft, 0, w - textLeft, h * 0.62), Qt::AlignLeft | Qt::AlignBottom,
                   QStringLiteral("Kalvento"));
        QFont tag(QStringLiteral("Verdana"));
        tag.setBold(true);
        tag.setPixelSize(int(h * 0.2));
        p.setFont(tag);
        p.setPen(KColor::Yellow);
        p.drawText(QRectF(textLeft + 2, h * 0.62, w - textLeft, h * 0.34), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("Call-by-Call Tarif-Ratgeber"));
    } else {
        p.drawText(QRectF(textLeft, 0, w - textLeft, h), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Kalvento"));
    }
    // The painter is ended before the image is returned, so all drawing is finished in the pixels
    // handed back.
    p.end();
    return image;
}

QString KalventoIconFileName(int size)
{
    // ArtworkTool writes files under this name and Artwork.cpp reads them below ":/artwork/"; size
    // 16 gives "icon-16.argb".
    return QStringLiteral("icon-%1.argb").arg(size);
}

QString KalventoLogoFileName(const QSize& size)
{
    // The 468x60 logo gives "logo-468x60.argb".
    return QStringLiteral("logo-%1x%2.argb").arg(size.width()).arg(size.height());
}

QByteArray ArtworkBytes(const QImage& image)
{
    // Converting first means the bytes are premultiplied ARGB32 whatever format the image had;
    // rows are then appended one by one, width * 4 bytes each, so any padding at a row's end is
    // left out.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray bytes;
    bytes.reserve(qsizetype(pixels.width()) * pixels.height() * 4);
    for (int y = 0; y < pixels.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), qsizetype(pixels.width()) * 4);
    return bytes;
}

QImage ArtworkImage(const QByteArray& bytes, const QSize& size)
{
    // The length must be exactly width * height * 4, so a 16x16 icon needs 1024 bytes; an empty
    // size or any other length gives a null image, and rendered in Artwork.cpp then paints the
    // picture instead.
    if (size.isEmpty() || bytes.size() != qsizetype(size.width()) * size.height() * 4)
        return {};
    // Rows are copied one by one into scanLine so that the image's own row stride is honoured.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        memcpy(image.scanLine(y), bytes.constData() + qsizetype(y) * size.width() * 4,
               size_t(size.width()) * 4);
    return image;
}

QList<int> DesktopIconSizes()
{
    // The PNG sizes include 22, 128 and 256, which are not in the resources; ArtworkTool paints
    // each of them directly.
    return {16, 22, 24, 32, 48, 64, 128, 256};
}

namespace {

// The outline of a text centred on (x, baseline) as SVG path data.
QByteArray svgPathOf(const QString& text, const QFont& font, qreal x, qreal baseline)
{
    // addText places the baseline at y = 0, so after translating, the baseline lands on the given
    // value and the box's horizontal centre lands on x.
    QPainterPath path;
    path.addText(0, 0, font, text);
    path.translate(x - path.boundingRect().center().x(), baseline);
    QByteArray d;
    // Coordinates are written with two fixed decimals.
    const auto num = [](qreal v) { return QByteArray::number(v, 'f', 2); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // Only move, line and curve elements start a command; a curve's two following data
        // elements are consumed with it.
        if (e.isMoveTo()) {
            d += "M" + num(e.x) + ' ' + num(e.y);
        } else if (e.isLineTo()) {
            d += "L" + num(e.x) + ' ' + num(e.y);
        } else if (e.isCurveTo()) {
            // A curve element is followed by its two further points.
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            d += "C" + num(e.x) + ' ' + num(e.y) + ' ' + num(c2.x) + ' ' + num(c2.y) + ' ' + num(end.x) +
                 ' ' + num(end.y);
            i += 2;
        }
    }
    return d + 'Z';
}

} // namespace

// The SVG redraws paintIcon's design on a 128-unit square with the same tile colours, #009696
// being (0, 150, 150) and #005a60 being (0, 90, 96); the letters become outlines through
// svgPathOf.
QByteArray KalventoIconSvg()
{
    QFont k(QStringLiteral("Verdana"));
    k.setBold(true);
    k.setPixelSize(96);
    QFont euro(QStringLiteral("Verdana"));
    euro.setBold(true);
    euro.setPixelSize(34);
    QByteArray svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 128 128\">\n"
           "  <defs>\n"
           "    <linearGradient id=\"tile\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">\n"
           "      <stop offset=\"0\" stop-color=\"#009696\"/>\n"
           "      <stop offset=\"1\" stop-color=\"#005a60\"/>\n"
           "    </linearGradient>\n"
           "  </defs>\n"
           "  <rect x=\"0\" y=\"0\" width=\"128\" height=\"128\" rx=\"23\" ry=\"23\" fill=\"url(#tile)\"/>\n";
    // The K is centred on 54, left of the tile's middle at 64, just as the painted icon shifts it
    // left for the coin.
    svg += "  <path fill=\"#ffffff\" d=\"" + svgPathOf(QStringLiteral("K"), k, 54, 94) + "\"/>\n";
    svg +=
        "  <circle cx=\"98\" cy=\"98\" r=\"26\" fill=\"#ffff00\" stroke=\"#966e00\" stroke-width=\"5\"/>\n";
    // The euro sign is centred on the coin's x of 98, with its baseline 12 units below the coin's
    // centre.
    svg += "  <path fill=\"#785000\" d=\"" + svgPathOf(QStringLiteral("€"), euro, 98, 110) + "\"/>\n";
    svg += "</svg>\n";
    return svg;
}
