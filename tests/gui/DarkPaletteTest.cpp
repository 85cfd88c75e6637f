// SPDX-License-Identifier: GPL-3.0-or-later
// Under a dark system palette every text the program draws on a colour it fixes stays readable.
#include "UiFixture.h"
#include "gui/TfrmInfo.h"
#include "gui/TfrmReportPreview.h"
#include "gui/TfrmUpdate.h"

#include <QAbstractItemView>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>

namespace {

// Converts an 8-bit sRGB channel to linear light in 0..1. Dark values lie on a straight line and
// the rest on the 2.4 power curve. For example, 0 gives 0, 255 gives 1, and 10 (0.039) still falls
// on the straight part.
double linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance, with the linearised channels weighted for the eye (green most). White gives
// 1 and black gives 0.
double luminance(const QColor& c)
{
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette darkPalette()
{
    QPalette p;
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 30);
    const QColor text(235, 235, 235);
    // The active and inactive groups get the same colours, so a window that loses the focus is
    // checked against the same dark ground.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, window);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(group, QPalette::HighlightedText, Qt::black);
        p.setColor(group, QPalette::Light, QColor(80, 80, 80));
        p.setColor(group, QPalette::Midlight, QColor(70, 70, 70));
        p.setColor(group, QPalette::Mid, QColor(40, 40, 40));
        p.setColor(group, QPalette::Dark, QColor(20, 20, 20));
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    return p;
}

// The colour a label-like widget is drawn on: the window colour of the nearest widget that fills
// its background (or of the window).
QColor groundOf(QWidget* w)
{
    // The walk ends at the latest at the top-level widget, which is a window; w must not be null.
    while (!w->isWindow() && !w->autoFillBackground())
        w = w->parentWidget();
    return w->palette().color(QPalette::Window);
}

// One text to check: a name for the failure trace, its colour, the colour under it, and whether
// its control is enabled. Only push buttons and combo boxes fill in enabled, so every other text
// keeps true and needs the full 4.5 : 1.
struct TextOnGround
{
    QString what;
    QColor text;
    QColor ground;
    bool enabled = true;
};

// Every pair of text and background colour the widgets' palettes give their shown texts.
std::vector<TextOnGround> textsOf(QWidget* window)
{
    std::vector<TextOnGround> out;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren leaves the window itself out, so it goes first. The order of out follows this
    // list, which the second test relies on when it compares two runs element by element.
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        // isVisibleTo counts a widget that would show together with window. Other top-level
        // widgets, such as dialogs parented to this window, are left to their own pass.
        if (!w->isVisibleTo(window) || (w->isWindow() && w != window))
            continue;
        const QPalette& p = w->palette();
        // An unnamed widget is traced by its class name.
        const QString name =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        if (qobject_cast<QPushButton*>(w) || qobject_cast<QComboBox*>(w)) {
            out.push_back({name, p.color(QPalette::ButtonText), p.color(QPalette::Button), w->isEnabled()});
        } else if (qobject_cast<QAbstractItemView*>(w)) {
            out.push_back({name, p.color(QPalette::Text), p.color(QPalette::Base)});
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            // A check or radio box gives two pairs: its caption on the surrounding ground, and its
            // indicator, which is checked as Text on Base.
            out.push_back({name, p.color(QPalette::WindowText), groundOf(w)});
            out.push_back({name + QStringLiteral(" mark"), p.color(QPalette::Text), p.color(QPalette::Base)});
        } else if (qobject_cast<QGroupBox*>(w) ||
                   (qobject_cast<QLabel*>(w) && !qobject_cast<QLabel*>(w)->text().isEmpty())) {
            // Group boxes and labels that carry text. Empty labels, such as pictures, draw no text
            // and are skipped.
            out.push_back({name, p.color(QPalette::WindowText), groundOf(w)});
        }
    }
    return out;
}

// Texts of the main window that lie on the gradient the window paints itself in fixed colours:
// their ground is no palette colour, and no palette reaches them.
const QStringList kOnGradient = {QStringLiteral("BottomLabel"), QStringLiteral("HomeLink")};

class DarkPalette : public UiTest
{
protected:
    void SetUp() override
    {
        // Kept before anything changes, so TearDown can hand the following tests the palette they
        // would have had.
        m_saved = QApplication::palette();
        // Set before UiTest::SetUp, so the windows that fixture builds start under the dark
        // palette.
        QApplication::setPalette(darkPalette());
        UiTest::SetUp();
    }
    void TearDown() override
    {
        UiTest::TearDown();
        // Restored only after the base tear-down, so the test's windows are gone before the
        // palette changes back.
        QApplication::setPalette(m_saved);
    }

    QPalette m_saved;
};

} // namespace

TEST_F(DarkPalette, EveryTextStaysReadable)
{
    TfrmInfo info(main.get());
    TfrmReportPreview preview;
    TfrmUpdate update(*main, db.get());
    // Shown and settled so the main window's widgets are in their shown state when their palettes
    // are read.
    main->show();
    settle();
    const std::pair<const char*, QWidget*> windows[] = {{"main", main.get()},
                                                        {"settings", setup.get()},
                                                        {"info", &info},
                                                        {"preview", &preview},
                                                        {"update", &update}};
    for (const auto& [title, window] : windows) {
        for (const TextOnGround& t : textsOf(window)) {
            SCOPED_TRACE(std::string(title) + " " + t.what.toStdString());
            // Only the main window's gradient texts are skipped; a widget of the same name in
            // another window, such as HomeLink in the info dialog, is still checked.
            if (window == main.get() && kOnGradient.contains(t.what))
                continue;
            // A disabled control's text is meant to look faded; it still reads at 3 : 1.
            EXPECT_GE(contrast(t.text, t.ground), t.enabled ? 4.5 : 3.0)
                << t.text.name().toStdString() << " on " << t.ground.name().toStdString();
        }
    }
}

// The main window must report the same colour pairs under the dark palette and under the saved
// one, so none of its texts or grounds follows the application palette.
TEST_F(DarkPalette, FixedColoursDoNotFollowThePalette)
{
    main->show();
    settle();
    const std::vector<TextOnGround> dark = textsOf(main.get());
    // Switched back within the test; TearDown sets the same palette again afterwards.
    QApplication::setPalette(m_saved);
    const std::vector<TextOnGround> light = textsOf(main.get());
    // The widget tree has not changed between the two calls, so both lists hold the same widgets
    // in the same order and line up index by index.
    ASSERT_EQ(dark.size(), light.size());
    for (size_t i = 0; i < dark.size(); ++i) {
        SCOPED_TRACE(dark[i].what.toStdString());
        EXPECT_EQ(dark[i].text, light[i].text);
        EXPECT_EQ(dark[i].ground, light[i].ground);
    }
}
