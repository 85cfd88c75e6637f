// SPDX-License-Identifier: GPL-3.0-or-later
// The printed page checked where users see it: a real PDF read back with pdftotext -bbox, and
// the same painting rendered to a picture for the lines and grounds that carry no text.
#include "report/ReportPage.h"
#include "QtPrint.h"
#include "TestDb.h"
#include "report/ReportPrinting.h"
#include "report/TfrmReport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <gtest/gtest.h>
#include <optional>

namespace {

constexpr double kMmPerPt = 25.4 / 72.0;
constexpr double kTolerance = 0.5; // mm

struct Word
{
    QString text;
    double left, top, right, bottom; // mm from the paper's top left corner
};

std::vector<Word> wordsOf(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression re(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    std::vector<Word> out;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out.push_back({QTextDocumentFragment::fromHtml(m.captured(5)).toPlainText(),
                       m.captured(1).toDouble() * kMmPerPt, m.captured(2).toDouble() * kMmPerPt,
                       m.captured(3).toDouble() * kMmPerPt, m.captured(4).toDouble() * kMmPerPt});
    }
    return out;
}

// The extent of a phrase: consecutive words in reading order.
std::optional<Word> phrase(const std::vector<Word>& words, const QString& text)
{
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    for (size_t i = 0; i + parts.size() <= words.size(); ++i) {
        bool match = true;
        for (qsizetype j = 0; j < parts.size() && match; ++j)
            match = words[i + j].text == parts[j];
        if (match) {
            const Word& last = words[i + parts.size() - 1];
            return Word{text, words[i].left, words[i].top, last.right, last.bottom};
        }
    }
    return std::nullopt;
}

enum class Anchor { Left, Centre, Right };

struct Placed
{
    QString text;
    Anchor anchor;
    double x;   // the anchored edge or centre, mm on the paper
    double top; // top of the element's box, mm on the paper
};

// Where a text's top lands for a box top: pdftotext measures from the font's ascent above
// the baseline, and the page puts the first line's ascent at the box's top.
void expectPlaced(const std::vector<Word>& words, const Placed& e)
{
    SCOPED_TRACE(e.text.toStdString());
    const auto w = phrase(words, e.text);
    ASSERT_TRUE(w.has_value());
    const double x = e.anchor == Anchor::Left    ? w->left
                     : e.anchor == Anchor::Right ? w->right
                                                 : (w->left + w->right) / 2;
    EXPECT_NEAR(x, e.x, kTolerance);
    EXPECT_NEAR(w->top, e.top, kTolerance);
}

// Fifteen rows of texts that name their column and row, so every one can be found.
ReportPage samplePage()
{
    ReportPage page;
    for (int c = 0; c < 3; ++c) {
        for (int k = 0; k < 15; ++k) {
            tReportRec r;
            r.ID = k + 1;
            r.TimeIdx = k / 3 + 1;
            r.Tarifname = QStringLiteral("01%1%2").arg(c).arg(k, 2, 10, QChar(u'0'));
            r.CentMin = QStringLiteral("%1.%2").arg(c + 1).arg(k, 2, 10, QChar(u'0'));
            r.Takt = QStringLiteral("6%1/%2").arg(c).arg(k);
            r.Provider = QStringLiteral("Anbieter%1%2").arg(c).arg(k);
            r.FromTo = QStringLiteral("%1-%2 Mo-Fr").arg(c + 1).arg(k);
            page.Columns[c].push_back(r);
        }
    }
    page.Columns[0][1].Provider = QStringLiteral("Deutsche Wählnetzwerke"); // wider than its 36 mm box
    page.DurationText = QStringLiteral("ca. 15 Minuten");
    page.PrintedAt = QDateTime(QDate(2026, 12, 14), QTime(9, 5, 7));
    page.LastCheck = QDateTime(QDate(2026, 11, 30), QTime(18, 44, 2));
    page.BannerText = QStringLiteral("Jetzt zum Sparwahl-Tarif wechseln");
    return page;
}

double groupTop(int band)
{
    return 38.8 + band * (8.5 + 3 * 9.8);
}

double rowTop(int k)
{
    return groupTop(k / 3) + 8.5 + (k % 3) * 9.8;
}

class ReportPdf : public ::testing::Test
{
protected:
    QString write(const ReportPage& page)
    {
        const QString path = dir.filePath(QStringLiteral("page.pdf"));
        WriteReportPdf(path, page);
        return path;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(ReportPdf, TextsSitWhereTheLayoutPutsThem)
{
    const ReportPage page = samplePage();
    const auto words = wordsOf(write(page));
    ASSERT_FALSE(words.empty()) << "pdftotext gave nothing";

    std::vector<Placed> expected = {
        {QStringLiteral("RUND-UM-DIE-UHR TABELLE"), Anchor::Left, 12.9, 18.2},
        {QStringLiteral("Druck-Datum : 14.12.26 09:05:07"), Anchor::Right, 198.1, 21.4},
        {QStringLiteral("Daten-Basis : 30.11.26 18:44:02"), Anchor::Right, 198.1, 25.9},
        {QStringLiteral("für eine Gesprächsdauer von ca. 15 Minuten"), Anchor::Left, 12.9, 25.6},
        {QStringLiteral("ORTSNETZ"), Anchor::Left, 17.4, 33.0},
        {QStringLiteral("FERN"), Anchor::Left, 79.1, 33.0},
        {QStringLiteral("MOBIL"), Anchor::Left, 140.7, 33.0},
        {QStringLiteral("Jetzt zum Sparwahl-Tarif wechseln"), Anchor::Centre, 10.0 + 1.3 + 188.4 / 2, 268.5},
        {QStringLiteral("Quelle: www.kalvento.de"), Anchor::Left, 11.1, 275.3},
        {QStringLiteral("Bitte regelmäßig mit aktuellen Tarifen ausdrucken!"), Anchor::Right, 197.9, 275.3},
    };
    // The captions begin with a blank: 0.278 em of 11 point.
    const double blank = 0.2778 * 11 * kMmPerPt;
    const QStringList captions = {"Werktags 8 - 12 Uhr", "Werktags 12 - 18 Uhr", "Werktags 18 - 0 Uhr",
                                  "Werktags 0 - 8 Uhr", "Wochenende & Feiertage"};
    for (int band = 0; band < 5; ++band)
        expected.push_back({captions[band], Anchor::Left, 10.0 + blank, groupTop(band) + 2.6});

    const double nameLeft[3] = {6.1, 67.7, 129.4};
    const double centCentre[3] = {25.1 + 8.75, 86.8 + 8.75, 148.4 + 8.75};
    const double taktRight[3] = {44.7 + 17.2, 106.4 + 17.2, 168.0 + 17.2};
    const double fromToRight[3] = {44.2 + 18.3, 105.3 + 18.3, 167.0 + 18.3};
    for (int k : {0, 4, 14}) {
        for (int c = 0; c < 3; ++c) {
            const tReportRec& r = page.Columns[c][k];
            const double y = rowTop(k);
            expected.push_back({r.Tarifname, Anchor::Left, 10.0 + nameLeft[c], y + 0.5});
            expected.push_back({r.CentMin, Anchor::Centre, 10.0 + centCentre[c], y + 0.5});
            expected.push_back({r.Takt, Anchor::Right, 10.0 + taktRight[c], y + 0.5});
            expected.push_back({r.Provider, Anchor::Left, 10.0 + nameLeft[c], y + 4.8});
            expected.push_back({r.FromTo, Anchor::Right, 10.0 + fromToRight[c], y + 4.8});
        }
    }
    for (const Placed& e : expected)
        expectPlaced(words, e);

    // A provider name wider than its box wraps at the blank: the second word starts a new line
    // at the box's left edge.
    const auto first = phrase(words, QStringLiteral("Deutsche"));
    const auto second = phrase(words, QStringLiteral("Wählnetzwerke"));
    ASSERT_TRUE(first && second);
    EXPECT_NEAR(second->left, 16.1, kTolerance);
    EXPECT_GT(second->top, first->top + 3.0);
}

TEST_F(ReportPdf, EmptyTablesPrintAllGroupsAndTheJobTitle)
{
    ReportPage page = samplePage();
    for (auto& col : page.Columns) {
        for (auto& r : col) {
            tReportRec empty;
            empty.ID = r.ID;
            empty.TimeIdx = r.TimeIdx;
            r = empty;
        }
    }
    page.BannerText.clear();
    const QString path = write(page);
    // Between the title and the footer only the five captions are printed.
    QStringList body;
    for (const Word& w : wordsOf(path)) {
        if (w.top > 38.8 && w.top < 250.0)
            body << w.text;
    }
    EXPECT_EQ(body.join(u' '), QStringLiteral("Werktags 8 - 12 Uhr Werktags 12 - 18 Uhr Werktags 18 - 0 Uhr "
                                              "Werktags 0 - 8 Uhr Wochenende & Feiertage"));

    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QString out = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("Kalvento Tarif-Vergleich"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("Pages: +1\n")))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("(A4)"))) << out.toStdString();
}

TEST(ReportPicture, LinesGroundsAndBanner)
{
    constexpr double ppm = 10.0; // pixels per mm
    ReportPage page = samplePage();
    QImage banner(468, 60, QImage::Format_RGB32);
    banner.fill(QColor(0, 0, 255));
    page.BannerImage = banner;
    const QImage withBanner = RenderReportPage(page, ppm);
    page.BannerImage = QImage();
    const QImage without = RenderReportPage(page, ppm);

    const auto at = [&](const QImage& img, double xMm, double yMm) {
        return img.pixelColor(static_cast<int>(xMm * ppm), static_cast<int>(yMm * ppm));
    };
    const auto dark = [](const QColor& c) { return c.lightness() < 100; };
    EXPECT_EQ(withBanner.size(), QSize(2100, 2970));

    EXPECT_TRUE(dark(at(without, 100.0, 32.4)));                            // the rule under the title
    EXPECT_TRUE(dark(at(without, 10.0, 20.0)));                             // the title band's frame
    EXPECT_TRUE(dark(at(without, 76.85, 35.0)));                            // the separator before FERN
    EXPECT_EQ(at(without, 70.0, groupTop(0) + 6.5), QColor(225, 225, 225)); // the group header's ground
    EXPECT_TRUE(dark(at(without, 10.0, groupTop(0) + 5.0)));                // its frame
    EXPECT_TRUE(dark(at(without, 15.0, rowTop(0) + 5.0)));                  // the outline of an Ortsnetz box
    EXPECT_TRUE(dark(at(without, 100.0, 251.8 + 22.5)));                    // the footer box
    EXPECT_EQ(at(withBanner, 105.0, 251.8 + 8.7), QColor(0, 0, 255));       // the banner, centred in its box
    EXPECT_EQ(at(without, 105.0, 251.8 + 8.7), QColor(Qt::white));
    EXPECT_TRUE(dark(at(withBanner, 42.8, 251.8 + 8.7)));  // the banner's frame: left edge
    EXPECT_TRUE(dark(at(withBanner, 45.0, 251.8 + 16.9))); // and bottom edge, above the hint's ground
}

// The command line runs the whole path: settings, tables, collection and the PDF file.
TEST(ReportCommand, WritesThePdfOfTheDataInItsHome)
{
    TestDataDir d;
    d.provider(2, QStringLiteral("Sparwahl"));
    d.tarif(10, 2, QStringLiteral("01010"));
    d.period(10, QStringLiteral("1.0"), QStringLiteral("60"), QStringLiteral("60"));
    const QString pdf = d.programDir() + QStringLiteral("table.pdf");

    QProcess cli;
    cli.start(QStringLiteral(KALVENTO_BIN_DIR "/kalvento-cli"),
              {QStringLiteral("report"), QStringLiteral("--home"), d.programDir(), QStringLiteral("--pdf"),
               pdf, QStringLiteral("--today"), QStringLiteral("2026-12-14")});
    ASSERT_TRUE(cli.waitForFinished(60000)) << cli.errorString().toStdString();
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const auto words = wordsOf(pdf);
    // The one local offer leads each of the five bands.
    int prefixes = 0, prices = 0;
    for (const Word& w : words) {
        prefixes += w.text == u"01010";
        prices += w.text == u"1.00";
    }
    EXPECT_EQ(prefixes, 5);
    EXPECT_EQ(prices, 5);
    EXPECT_TRUE(phrase(words, QStringLiteral("für eine Gesprächsdauer von ca. 15 Minuten")).has_value());

    QProcess bad;
    bad.start(QStringLiteral(KALVENTO_BIN_DIR "/kalvento-cli"),
              {QStringLiteral("report"), QStringLiteral("--home"), d.programDir()});
    ASSERT_TRUE(bad.waitForFinished(60000));
    EXPECT_EQ(bad.exitCode(), 2);
}
