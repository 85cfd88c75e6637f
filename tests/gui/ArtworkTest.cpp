// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Artwork.h"
#include "gui/ArtworkPainting.h"

#include <QResource>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

// The build's pictures are in the resources at every listed size and read back as the same
// pixels the drawing gives (same fonts here as where the build drew them).
TEST(Artwork, RenderedPicturesMatchTheDrawing)
{
    for (int size : KalventoIconSizes()) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(QResource(QStringLiteral(":/artwork/") + KalventoIconFileName(size)).isValid());
        EXPECT_EQ(KalventoIconPixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  PaintKalventoIcon(size));
    }
    for (const QSize& size : KalventoLogoSizes()) {
        SCOPED_TRACE(size.width());
        ASSERT_TRUE(QResource(QStringLiteral(":/artwork/") + KalventoLogoFileName(size)).isValid());
        EXPECT_EQ(KalventoLogo(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  PaintKalventoLogo(size));
    }
    // For a screen of two device pixels to each pixel the logo is drawn at twice the size, not
    // enlarged from the small picture.
    for (const QSize& size : KalventoLogoSizes()) {
        SCOPED_TRACE(size.width());
        const QPixmap sharp = KalventoLogo(size, 2.0);
        EXPECT_EQ(sharp.deviceIndependentSize().toSize(), size);
        EXPECT_EQ(sharp.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  PaintKalventoLogo(size * 2));
    }
    // A size the build did not draw is drawn on the spot.
    EXPECT_EQ(KalventoIconPixmap(20).size(), QSize(20, 20));
    // Pixels of the wrong length give no picture.
    const QImage icon = PaintKalventoIcon(16);
    EXPECT_EQ(ArtworkImage(ArtworkBytes(icon), QSize(16, 16)), icon);
    EXPECT_TRUE(ArtworkImage(ArtworkBytes(icon).chopped(1), QSize(16, 16)).isNull());
}

// The desktop's scalable icon draws its letters as outlines: no font is needed where it shows.
TEST(Artwork, ScalableIconNeedsNoFont)
{
    QXmlStreamReader svg(KalventoIconSvg());
    int paths = 0;
    while (!svg.atEnd()) {
        if (svg.readNext() != QXmlStreamReader::StartElement)
            continue;
        EXPECT_NE(svg.name(), u"text");
        if (svg.name() == u"path") {
            ++paths;
            EXPECT_GT(svg.attributes().value(QLatin1String("d")).size(), 20);
        }
    }
    EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
    EXPECT_EQ(paths, 2); // the "K" and the euro sign
}
