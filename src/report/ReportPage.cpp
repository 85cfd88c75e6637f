// SPDX-License-Identifier: GPL-3.0-or-later
#include "report/ReportPage.h"

#include "BuildConfig.h"
#include "core/Formats.h"
#include "engine/TarifQuery.h"

#include <QFont>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QUrl>

namespace {

// All positions below are millimetres from the top left corner of the band that holds them.
constexpr double kBandWidth = 190.0;
constexpr double kTitleTop = ReportPaper::MarginTop;
constexpr double kTitleHeight = 28.8;
constexpr double kGroupHeight = 8.5;
constexpr double kDetailHeight = 9.8;
constexpr double kFooterHeight = 30.2;
constexpr double kFooterTop = ReportPaper::Height - ReportPaper::MarginBottom - kFooterHeight;

constexpr double kThinLine = 0.2;   // frames and outlines
constexpr double kTitleFrame = 0.5; // the title band's frame
constexpr double kScreenDpi = 96.0; // a bitmap "at its own size" is measured at this resolution

enum class Align { Left, Centre, Right };

int alignFlag(Align a)
{
    return a == Align::Left ? Qt::AlignLeft : a == Align::Right ? Qt::AlignRight : Qt::AlignHCenter;
}

struct FontSpec
{
    double points;
    bool bold = false;
    bool italic = false;
};

QFont reportFont(const FontSpec& font)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(font.points);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    return f;
}

// Converts millimetres into device pixels of the painter's device.
class MmPainter
{
public:
    explicit MmPainter(QPainter& p) : m_p(p), m_k(p.device()->logicalDpiX() / 25.4) {}

    QRectF rect(double x, double y, double w, double h) const
    {
        return QRectF(x * m_k, y * m_k, w * m_k, h * m_k);
    }

    void fill(double x, double y, double w, double h, const QColor& colour)
    {
        m_p.fillRect(rect(x, y, w, h), colour);
    }

    void frame(double x, double y, double w, double h, double lineMm)
    {
        m_p.save();
        m_p.setPen(QPen(Qt::black, lineMm * m_k, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        m_p.setBrush(Qt::NoBrush);
        m_p.drawRect(rect(x, y, w, h));
        m_p.restore();
    }

    // A text in a fixed box on a white ground, from the box's top, wrapped at word boundaries
    // and cut at the box's edges (the detail texts).
    void text(double x, double y, double w, double h, const QString& s, const FontSpec& font, Align align)
    {
        const QRectF r = rect(x, y, w, h);
        m_p.fillRect(r, Qt::white);
        if (s.isEmpty())
            return;
        m_p.save();
        m_p.setClipRect(r);
        m_p.setFont(reportFont(font));
        m_p.setPen(Qt::black);
        m_p.drawText(r, Qt::AlignTop | Qt::TextWordWrap | alignFlag(align), s);
        m_p.restore();
    }

    // A one-line label: its box is the given one or, for a longer text, grows away from the
    // aligned edge (to the right of a left-aligned text, to both sides of a centred one).
    void label(double x, double y, double w, double h, const QString& s, const FontSpec& font, Align align,
               const QColor& ground = Qt::white)
    {
        const QFont f = reportFont(font);
        QRectF r = rect(x, y, w, h);
        const double need = QFontMetricsF(f, m_p.device()).horizontalAdvance(s);
        if (need > r.width()) {
            const double grow = need - r.width();
            if (align == Align::Left)
                r.setRight(r.right() + grow);
            else if (align == Align::Right)
                r.setLeft(r.left() - grow);
            else
                r.adjust(-grow / 2, 0, grow / 2, 0);
        }
        m_p.fillRect(r, ground);
        m_p.save();
        m_p.setFont(f);
        m_p.setPen(Qt::black);
        m_p.drawText(r, Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip | alignFlag(align), s);
        m_p.restore();
    }

    // The image at its own size, scaled down only when it is larger than the box, centred.
    void image(double x, double y, double w, double h, const QImage& img)
    {
        double iw = img.width() * 25.4 / kScreenDpi;
        double ih = img.height() * 25.4 / kScreenDpi;
        const double shrink = std::min({1.0, w / iw, h / ih});
        iw *= shrink;
        ih *= shrink;
        m_p.save();
        m_p.setRenderHint(QPainter::SmoothPixmapTransform);
        m_p.drawImage(rect(x + (w - iw) / 2, y + (h - ih) / 2, iw, ih), img);
        m_p.restore();
    }

    QPainter& painter() { return m_p; }
    double k() const { return m_k; }

private:
    QPainter& m_p;
    double m_k;
};

// The product mark as the windows show it (a teal band with the "K" tile and its coin, and the
// name), drawn at the page's resolution in the logo's 38.9 x 5.8 mm, which is 147 x 22 pixels
// at 96 pixels per inch.
void paintLogo(MmPainter& mm, double x, double y)
{
    constexpr double w = 38.9;
    constexpr double h = 5.8;
    QPainter& p = mm.painter();
    const QRectF band = mm.rect(x, y, w, h);
    const double px = band.height(); // device pixels per logo height
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QLinearGradient fill(band.topLeft(), band.topRight());
    fill.setColorAt(0, QColor(0, 96, 104));
    fill.setColorAt(0.55, QColor(0, 140, 140));
    fill.setColorAt(1, QColor(170, 220, 220));
    p.setBrush(fill);
    p.drawRoundedRect(band, px * 0.18, px * 0.18);

    const QRectF tile(band.left() + px * 0.1, band.top() + px * 0.1, px * 0.8, px * 0.8);
    const double s = tile.width();
    QLinearGradient tileFill(tile.topLeft(), tile.bottomRight());
    tileFill.setColorAt(0, QColor(0, 150, 150));
    tileFill.setColorAt(1, QColor(0, 90, 96));
    p.setBrush(tileFill);
    p.setPen(QPen(QColor(255, 255, 255, 90), px * 0.03));
    p.drawRoundedRect(tile, s * 0.18, s * 0.18);
    QFont k(QStringLiteral("Verdana"));
    k.setBold(true);
    k.setPixelSize(std::max(1, int(s * 0.78)));
    p.setFont(k);
    p.setPen(Qt::white);
    p.drawText(tile.adjusted(-s * 0.06, -s * 0.02, -s * 0.12, 0), Qt::AlignCenter, QStringLiteral("K"));
    const double d = s * 0.42;
    p.setBrush(QColor(255, 255, 0));
    p.setPen(QPen(QColor(150, 110, 0), s / 24));
    p.drawEllipse(QRectF(tile.right() - d - s * 0.04, tile.bottom() - d - s * 0.04, d, d));

    const double textLeft = tile.right() + px * 0.25;
    QFont name(QStringLiteral("Verdana"));
    name.setBold(true);
    name.setPixelSize(std::max(1, int(px * 0.72)));
    p.setFont(name);
    p.setPen(Qt::white);
    p.drawText(QRectF(textLeft, band.top(), band.right() - textLeft, band.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kalvento"));
    p.restore();
}

void paintTitleBand(MmPainter& mm, const ReportPage& page)
{
    const double X = ReportPaper::MarginLeft;
    const double Y = kTitleTop;
    paintLogo(mm, X + 2.9, Y + 2.4);
    mm.label(X + 2.9, Y + 8.2, 88.9, 7.9, QStringLiteral("RUND-UM-DIE-UHR TABELLE"), {18, true, true},
             Align::Left);
    mm.label(X + 188.1, Y + 11.4, 0.0, 4.8, QStringLiteral("Druck-Datum : ") + FormatDateTime(page.PrintedAt),
             {10}, Align::Right);
    mm.label(X + 117.2, Y + 15.9, 70.9, 4.8,
             QStringLiteral("Daten-Basis : ") + FormatDate(page.LastCheck.date()) + u' ' +
                 FormatTime(page.LastCheck.time()),
             {10}, Align::Right);
    mm.label(X + 2.9, Y + 15.6, 109.8, 6.3,
             QStringLiteral("für eine Gesprächsdauer von ") + page.DurationText, {12, true, true},
             Align::Left);
    mm.fill(X + 0.3, Y + 22.0, 189.7, 0.8, Qt::black);
    mm.label(X + 7.4, Y + 23.0, 22.5, 4.5, QStringLiteral("ORTSNETZ"), {10, true}, Align::Left);
    mm.label(X + 69.1, Y + 23.0, 22.5, 4.5, QStringLiteral("FERN"), {10, true}, Align::Left);
    mm.label(X + 130.7, Y + 23.0, 22.5, 4.5, QStringLiteral("MOBIL"), {10, true}, Align::Left);
    mm.fill(X + 5.0, Y + 22.8, 0.3, 6.1, Qt::black);
    mm.fill(X + 66.7, Y + 22.5, 0.3, 6.1, Qt::black);
    mm.fill(X + 128.3, Y + 22.5, 0.3, 6.1, Qt::black);
    // The frame last, so no text ground covers it.
    mm.frame(X, Y, kBandWidth, kTitleHeight, kTitleFrame);
}

void paintGroupHeader(MmPainter& mm, double y, const QString& caption)
{
    const double X = ReportPaper::MarginLeft;
    mm.label(X, y + 2.6, 63.0, 5.0, caption, {11, true}, Align::Left, QColor(225, 225, 225));
    mm.frame(X, y + 2.6, 63.0, 5.0, kThinLine);
}

void paintDetail(MmPainter& mm, double y, const std::array<const tReportRec*, 3>& recs)
{
    static constexpr double boxLeft[3] = {5.0, 66.7, 128.3};
    static constexpr double nameLeft[3] = {6.1, 67.7, 129.4};
    static constexpr double centLeft[3] = {25.1, 86.8, 148.4};
    static constexpr double taktLeft[3] = {44.7, 106.4, 168.0};
    static constexpr double fromToLeft[3] = {44.2, 105.3, 167.0};
    const double X = ReportPaper::MarginLeft;
    for (int c = 0; c < 3; ++c) {
        const tReportRec empty;
        const tReportRec& r = recs[c] ? *recs[c] : empty;
        mm.text(X + nameLeft[c], y + 0.5, 17.2, 4.5, r.Tarifname, {10, true}, Align::Left);
        mm.text(X + centLeft[c], y + 0.5, 17.5, 4.5, r.CentMin, {10}, Align::Centre);
        mm.text(X + taktLeft[c], y + 0.5, 17.2, 4.2, r.Takt, {8}, Align::Right);
        mm.text(X + nameLeft[c], y + 4.8, 36.0, 4.5, r.Provider, {10}, Align::Left);
        mm.text(X + fromToLeft[c], y + 4.8, 18.3, 4.2, r.FromTo, {8}, Align::Right);
        // The outline after the texts, so that no text ground nibbles at it on a coarse screen.
        mm.frame(X + boxLeft[c], y, 57.9, 9.5, kThinLine);
    }
}

// The home page as the source line shows it: without the scheme, so it fits its box.
QString sourceAddress()
{
    const QUrl url(QStringLiteral(KALVENTO_HOMEPAGE));
    QString shown = url.host() + url.path();
    if (shown.endsWith(u'/'))
        shown.chop(1);
    return shown.isEmpty() ? QStringLiteral(KALVENTO_HOMEPAGE) : shown;
}

void paintFooter(MmPainter& mm, const ReportPage& page)
{
    const double X = ReportPaper::MarginLeft;
    const double Y = kFooterTop;
    if (!page.BannerImage.isNull())
        mm.image(X + 32.8, Y + 0.5, 124.4, 16.4, page.BannerImage);
    // The hint comes from the server; a long one is shortened to its box rather than run off the page.
    const QString hint = QFontMetricsF(reportFont({10}), mm.painter().device())
                             .elidedText(page.BannerText, Qt::ElideRight, mm.rect(0, 0, 188.4, 0).width());
    mm.label(X + 1.3, Y + 16.7, 188.4, 4.8, hint, {10}, Align::Centre);
    // The picture's frame after the hint: the hint's white ground starts above its bottom edge.
    if (!page.BannerImage.isNull())
        mm.frame(X + 32.8, Y + 0.5, 124.4, 16.4, kThinLine);
    mm.frame(X, Y + 22.5, 189.7, 7.1, kThinLine);
    mm.label(X + 1.1, Y + 23.5, 58.5, 5.3, QStringLiteral("Quelle: ") + sourceAddress(), {12, true, true},
             Align::Left);
    mm.label(X + 85.5, Y + 23.5, 102.4, 5.3,
             QStringLiteral("Bitte regelmäßig mit aktuellen Tarifen ausdrucken!"), {12, true, true},
             Align::Right);
}

} // namespace

QString DurationPresetText(int durationIndex)
{
    return DurationTexts().value(durationIndex);
}

QString ReportPageText(const ReportPage& page)
{
    static const QString kColumnNames[3] = {QStringLiteral("ORTSNETZ"), QStringLiteral("FERN"),
                                            QStringLiteral("MOBIL")};
    QStringList lines;
    lines << QStringLiteral("RUND-UM-DIE-UHR TABELLE")
          << QStringLiteral("für eine Gesprächsdauer von ") + page.DurationText
          << QStringLiteral("Druck-Datum : ") + FormatDateTime(page.PrintedAt)
          << QStringLiteral("Daten-Basis : ") + FormatDate(page.LastCheck.date()) + u' ' +
                 FormatTime(page.LastCheck.time());
    const auto& ortsnetz = page.Columns[0];
    int lastBand = -1;
    for (size_t k = 0; k < ortsnetz.size(); ++k) {
        if (ortsnetz[k].TimeIdx != lastBand) {
            lastBand = ortsnetz[k].TimeIdx;
            lines << CalcTimeScale(lastBand).trimmed();
        }
        QStringList cells;
        for (int c = 0; c < 3; ++c) {
            if (k >= page.Columns[c].size())
                continue;
            const tReportRec& r = page.Columns[c][k];
            QStringList parts;
            for (const QString& part :
                 {r.Tarifname + u' ' + r.Provider, r.CentMin + QStringLiteral(" Cent"), r.Takt, r.FromTo}) {
                if (!part.trimmed().isEmpty() && part.trimmed() != u"Cent")
                    parts << part.trimmed();
            }
            cells << kColumnNames[c] + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
        }
        lines << cells.join(QStringLiteral(" | "));
    }
    if (!page.BannerText.isEmpty())
        lines << page.BannerText;
    lines << QStringLiteral("Quelle: ") + sourceAddress()
          << QStringLiteral("Bitte regelmäßig mit aktuellen Tarifen ausdrucken!");
    return lines.join(u'\n');
}

void PaintReportPage(QPainter& painter, const ReportPage& page)
{
    MmPainter mm(painter);
    paintTitleBand(mm, page);

    // A group header whenever the band of the Ortsnetz record changes; the Fern and Mobil
    // records of the same record number share its row. Fifteen records in five bands fill
    // 189.5 mm and so always end above the footer.
    const auto& ortsnetz = page.Columns[0];
    double y = kTitleTop + kTitleHeight;
    int lastBand = -1;
    for (size_t k = 0; k < ortsnetz.size(); ++k) {
        if (ortsnetz[k].TimeIdx != lastBand) {
            lastBand = ortsnetz[k].TimeIdx;
            paintGroupHeader(mm, y, CalcTimeScale(lastBand));
            y += kGroupHeight;
        }
        std::array<const tReportRec*, 3> recs{};
        for (int c = 0; c < 3; ++c)
            recs[c] = k < page.Columns[c].size() ? &page.Columns[c][k] : nullptr;
        paintDetail(mm, y, recs);
        y += kDetailHeight;
    }
    paintFooter(mm, page);
}
