// SPDX-License-Identifier: GPL-3.0-or-later
// Every text of every window fits its control with the fonts in use: at the scale factor the test
// runs at (ctest runs it at 1, 1.5 and 2) and under a dark theme's larger default font.
#include "UiFixture.h"
#include "gui/TfrmInfo.h"
#include "gui/TfrmReportPreview.h"
#include "gui/TfrmUpdate.h"
#include "gui/UiStyle.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>

namespace {

int widestLine(const QFontMetrics& fm, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(u'\n'))
        widest = qMax(widest, fm.horizontalAdvance(line));
    return widest;
}

// Each control whose text is cut: "name: text needs N of M pixels".
QStringList cutTexts(QWidget* window)
{
    QStringList cut;
    const auto check = [&](QWidget* w, const QString& text, int room, int roomHeight, int lines) {
        const QFontMetrics fm(w->font());
        const int need = widestLine(fm, text);
        const int needHeight = lines * fm.height() - (lines - 1) * qMax(0, fm.height() - fm.lineSpacing());
        if (need > room || needHeight > roomHeight)
            cut << QStringLiteral("%1 '%2': %3x%4 in %5x%6")
                       .arg(w->objectName(), text)
                       .arg(need)
                       .arg(needHeight)
                       .arg(room)
                       .arg(roomHeight);
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->window() != window)
            continue;
        QStyle* style = w->style();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || label->wordWrap())
                continue;
            const QRect r = label->contentsRect();
            check(w, label->text(), r.width() - 2 * label->margin(), r.height(),
                  int(label->text().count(u'\n')) + 1);
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
                                  style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
            check(w, box->text(), w->width() - indicator, w->height(), 1);
        } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
            const int indicator = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
                                  style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w);
            check(w, radio->text(), w->width() - indicator, w->height(), 1);
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            // Inside the two-pixel raised edge.
            check(w, button->text(), w->width() - 4, w->height() - 4, 1);
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            check(w, group->title(), w->width() - 8, w->height(), 1);
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            const int arrow = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, w) + 6;
            for (int i = 0; i < combo->count(); ++i)
                check(w, combo->itemText(i), w->width() - arrow, w->height(), 1);
        }
    }
    return cut;
}

class Fit : public UiTest
{
protected:
    void expectAllFit()
    {
        main->show();
        settle();
        setup->ShowDialog();
        TfrmInfo info(main.get());
        info.show();
        TfrmUpdate update(*main, db.get());
        update.setLabel1(QStringLiteral("Rufe Update-Informationen ab..."));
        update.show();
        TfrmReportPreview preview(main.get());
        preview.show();
        settle();
        for (QWidget* window :
             std::initializer_list<QWidget*>{main.get(), setup.get(), &info, &update, &preview}) {
            SCOPED_TRACE(window->objectName().toStdString());
            const QStringList cut = cutTexts(window);
            EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
            // The window lies on the screen, its caption reachable.
            const QRect available = window->screen()->availableGeometry();
            const QRect frame = window->geometry().marginsAdded(ExpectedFrameMargins(window));
            EXPECT_TRUE(available.contains(frame.topLeft())) << frame.x() << "," << frame.y();
        }
        // The preview, which may shrink, fits the screen whole with its caption (the page
        // scrolls); the main window keeps its fixed size whatever the screen, so a window
        // manager offers no maximising, and it has no such button.
        const QRect frame = preview.geometry().marginsAdded(ExpectedFrameMargins(&preview));
        EXPECT_TRUE(preview.screen()->availableGeometry().contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_EQ(main->minimumSize(), main->maximumSize());
        EXPECT_FALSE(main->windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(main->windowFlags() & Qt::CustomizeWindowHint);
    }
};

} // namespace

TEST_F(Fit, EveryTextFitsItsControl)
{
    expectAllFit();
}

// A dark desktop theme's default font, larger than the usual one, in force before the windows
// exist.
class LargeFontFit : public Fit
{
protected:
    void SetUp() override
    {
        QFont large(QStringLiteral("DejaVu Sans"));
        large.setPointSize(13);
        QApplication::setFont(large);
        Fit::SetUp();
    }
    void TearDown() override
    {
        Fit::TearDown();
        QApplication::setFont(m_before);
    }

private:
    QFont m_before = QApplication::font();
};

TEST_F(LargeFontFit, EveryTextFitsUnderADarkThemesLargerFont)
{
    expectAllFit();
}

TEST(FittedFrame, MovesAndShrinksIntoTheAvailableArea)
{
    const QRect screen(0, 24, 1280, 776);
    const struct
    {
        QRect frame, fitted;
    } cases[] = {
        {{100, 100, 600, 500}, {100, 100, 600, 500}}, // inside: unchanged
        {{900, 500, 600, 500}, {680, 300, 600, 500}}, // over the right and bottom edges
        {{-50, -80, 600, 500}, {0, 24, 600, 500}},    // above the top: the caption comes down
        {{10, 10, 1180, 1100}, {10, 24, 1180, 776}},  // taller than the screen: cut to it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.x() << "," << c.frame.y());
        EXPECT_EQ(FittedFrame(c.frame, screen), c.fitted);
    }
}

TEST_F(Fit, AWindowNotYetFramedExpectsACaption)
{
    // Before the window manager frames a window its frame is unknown: fitting it as if it had
    // none put its caption above the screen. Its owner's frame, or the style's caption, stands in.
    QWidget alone(nullptr, Qt::Window);
    const QMargins estimate = ExpectedFrameMargins(&alone);
    EXPECT_GT(estimate.top(), estimate.bottom());
    EXPECT_GT(estimate.bottom(), 0);
    main->show();
    settle();
    const QRect outer = main->frameGeometry();
    const QRect inner = main->geometry();
    const QMargins own(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
    QWidget owned(main.get(), Qt::Window);
    EXPECT_EQ(ExpectedFrameMargins(&owned), own.isNull() ? estimate : own);
}
