// SPDX-License-Identifier: GPL-3.0-or-later
#include "BuildConfig.h"
#include "UiFixture.h"
#include "core/Formats.h"
#include "core/IniFile.h"
#include "gui/TUrlLabel.h"
#include "gui/TfrmInfo.h"
#include "settings/PlainSettingsHolder.h"
#include "shell/ShellHooks.h"
#include "tariffdb/DbIni.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The file the tests look at to see whether the dialog wrote or removed the autostart entry: an
// autostart folder inside the test data's program directory.
QString autostartEntry(const TestDataDir& d)
{
    return d.programDir() + QStringLiteral("autostart/Kalvento.desktop");
}

} // namespace

// Checks the settings dialog's title, fixed size, and each control's name, rectangle and caption
// through expectControls. It then checks the option values a first start shows.
TEST_F(UiTest, SettingsDialogControls)
{
    EXPECT_EQ(setup->windowTitle(), QStringLiteral("Kalvento Einstellungen"));
    EXPECT_EQ(setup->size(), QSize(434, 329));
    expectControls(
        setup.get(),
        {
            {"GroupBox3", {5, 8, 424, 69}, QStringLiteral(" Start-Verhalten")},
            {"cbAutostart", {13, 19, 324, 17}, QStringLiteral("Beim Anmelden automatisch starten")},
            {"MinToTrayOnStart",
             {13, 41, 372, 17},
             QStringLiteral("Beim Start nur im Infobereich der Kontrollleiste anzeigen")},
            {"GroupBox4", {5, 87, 424, 68}, QStringLiteral(" Beim Schließen des Hauptfensters ... ")},
            {"QuitOnClose", {12, 20, 390, 17}, QStringLiteral("Software beenden")},
            {"MinToTray",
             {12, 42, 390, 17},
             QStringLiteral("Als Symbol im Infobereich der Kontrollleiste anzeigen")},
            {"GroupBox2", {5, 163, 424, 67}, QStringLiteral(" Tarif- und Software-Aktualisierung ")},
            {"UpdateEvery", {12, 18, 241, 17}, QStringLiteral("bei jeder Online-Verbindung prüfen")},
            {"UpdateDaily", {12, 40, 241, 17}, QStringLiteral("nur einmal pro Tag prüfen")},
            {"BtnCheckUpd", {261, 28, 151, 22}, QStringLiteral("Jetzt auf Update prüfen")},
            {"BtnSaveSetup", {6, 301, 175, 22}, QStringLiteral("Einstellungen speichern")},
            {"cbDefaults", {253, 301, 175, 22}, QStringLiteral("Empfohlene Voreinstellung")},
        });
    // Defaults of a first start.
    EXPECT_FALSE(setup->autorun());
    EXPECT_FALSE(setup->minToTrayOnStart());
    EXPECT_TRUE(setup->updateEvery());
    EXPECT_FALSE(setup->updateDaily());
    EXPECT_FALSE(setup->quitOnClose());
    EXPECT_TRUE(setup->minToTray());
    // Building the windows read the stored settings exactly once.
    EXPECT_EQ(loads, 1);
}

// Checks that every group box frame lies above the controls it holds and within the caption's text
// height.
TEST_F(UiTest, GroupFramesCrossNoControl)
{
    for (QGroupBox* box : setup->findChildren<QGroupBox*>()) {
        SCOPED_TRACE(box->objectName().toStdString());
        const QImage image = box->grab().toImage();
        // The frame's top line: the first row off the dialog's face where no caption covers it.
        const QColor face = box->palette().color(QPalette::Window);
        // -1 until a frame row is found. The column six pixels in from the right edge lies past
        // the caption, so the first pixel there that differs from the window colour is the frame's
        // top line.
        int line = -1;
        for (int y = 0; y < image.height() && line < 0; ++y) {
            if (image.pixelColor(box->width() - 6, y) != face)
                line = y;
        }
        ASSERT_GE(line, 0);
        // The frame runs through the caption's band, so it must start within one font height of
        // the top.
        EXPECT_LT(line, QFontMetrics(box->font()).height());
        // Every control must start at least two pixels below the line: with the line at row 7, a
        // control at y 8 fails and one at y 9 passes.
        for (QWidget* control : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_GT(control->y(), line + 1) << control->objectName().toStdString();
    }
}

// Every button of both windows must be one flat colour just inside its edge, with no bevel or
// gradient.
TEST_F(UiTest, ButtonFacesAreFlat)
{
    QList<QPushButton*> buttons = main->findChildren<QPushButton*>();
    buttons += setup->findChildren<QPushButton*>();
    // A lower count would mean the search found too few buttons and the check proves little.
    ASSERT_GE(buttons.size(), 7);
    for (QPushButton* button : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        const QImage image = button->grab().toImage();
        const QColor face = button->palette().color(QPalette::Button);
        // The rows just inside the edge, above and below the caption.
        for (const int y : {2, image.height() - 3}) {
            int off = 0;
            for (int x = 2; x < image.width() - 2; ++x)
                off += image.pixelColor(x, y) != face;
            EXPECT_EQ(off, 0) << "row " << y;
        }
    }
}

// Checks that the two update options behave as a pair when clicked, and what the setters leave
// checked.
TEST_F(UiTest, RadioPairs)
{
    auto* every = setup->findChild<QRadioButton*>(QStringLiteral("UpdateEvery"));
    auto* daily = setup->findChild<QRadioButton*>(QStringLiteral("UpdateDaily"));
    // Shown so the mouse clicks reach the buttons.
    setup->show();
    QTest::mouseClick(daily, Qt::LeftButton);
    EXPECT_TRUE(daily->isChecked());
    EXPECT_FALSE(every->isChecked());
    QTest::mouseClick(daily, Qt::LeftButton); // a click on the checked one keeps it
    EXPECT_TRUE(daily->isChecked());
    // Both stored as off stay off; both stored as on: the later one wins.
    setup->setUpdateDaily(false);
    EXPECT_FALSE(every->isChecked());
    EXPECT_FALSE(daily->isChecked());
    setup->setUpdateEvery(true);
    setup->setUpdateDaily(true);
    EXPECT_FALSE(every->isChecked());
    EXPECT_TRUE(daily->isChecked());
    setup->hide();
}

// Checks that every way of closing the settings dialog saves, reloads and searches again, and that
// the choice reaches the settings file.
TEST_F(UiTest, EveryCloseSavesLoadsAndSearches)
{
    setup->ShowDialog();
    settle();
    setup->setUpdateDaily(true);
    // Emptied so that a filled first cell afterwards can only come from a new search.
    main->tarifList()->clearContents();
    // Baselines taken here: each close below adds exactly one save and one load, so three closes
    // end at l + 3 and s + 3.
    const int l = loads, s = saves;
    setup->close();
    EXPECT_FALSE(setup->isVisible());
    EXPECT_EQ(loads, l + 1);
    EXPECT_EQ(saves, s + 1);
    EXPECT_NE(main->tarifList()->item(0, 0), nullptr); // searched again
    EXPECT_TRUE(
        settingsFile->readPlain().readBool(QStringLiteral("Settings"), QStringLiteral("UpdateDaily"), false));

    // Escape and "Einstellungen speichern" close the same way.
    setup->ShowDialog();
    QTest::keyClick(setup.get(), Qt::Key_Escape);
    EXPECT_FALSE(setup->isVisible());
    EXPECT_EQ(saves, s + 2);
    setup->ShowDialog();
    QTest::mouseClick(setup->findChild<QPushButton*>(QStringLiteral("BtnSaveSetup")), Qt::LeftButton);
    EXPECT_FALSE(setup->isVisible());
    EXPECT_EQ(saves, s + 3);
    EXPECT_EQ(loads, l + 3);
}

// Checks that the defaults button resets every changed option, removes the autostart entry,
// confirms once, closes the dialog and stores the result.
TEST_F(UiTest, RecommendedDefaults)
{
    setup->setAutorun(true);
    setup->setMinToTrayOnStart(true);
    setup->setUpdateDaily(true);
    setup->setQuitOnClose(true);
    main->setIgnore0190(true);
    // The entry must exist first, so its removal by the button can be seen.
    ASSERT_TRUE(QFile::exists(autostartEntry(d)));
    main->show();
    setup->ShowDialog();
    settle();
    // Cleared so only boxes from the click are counted.
    messages.boxes.clear();
    const int l = loads, s = saves;

    QTest::mouseClick(setup->findChild<QPushButton*>(QStringLiteral("cbDefaults")), Qt::LeftButton);

    // The one click costs two save-and-load rounds.
    EXPECT_EQ(loads, l + 2);
    EXPECT_EQ(saves, s + 2);
    EXPECT_FALSE(setup->isVisible());
    const auto done = std::count_if(messages.boxes.begin(), messages.boxes.end(), [](const RecordedBox& b) {
        return b.text == QStringLiteral("Die empfohlenen Voreinstellungen wurden gesetzt!") &&
               b.kind == MessageKind::Plain;
    });
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(setup->autorun());
    EXPECT_FALSE(QFile::exists(autostartEntry(d)));
    EXPECT_FALSE(setup->minToTrayOnStart());
    EXPECT_FALSE(main->ignore0190());
    EXPECT_TRUE(setup->updateEvery());
    EXPECT_FALSE(setup->updateDaily());
    EXPECT_TRUE(setup->minToTray());
    EXPECT_FALSE(setup->quitOnClose());

    // Read back through a separate SettingsFile, so the check covers what was written to disk and
    // not only what the dialog shows.
    PlainSettingsHolder stored;
    SettingsFile(d.programDir()).LoadSettings(stored);
    EXPECT_TRUE(stored.UpdateEvery);
    EXPECT_TRUE(stored.MinToTray);
    EXPECT_FALSE(stored.Autorun);
    EXPECT_FALSE(stored.Ignore0190);
}

// Checks that ticking and unticking the autostart box writes and removes the entry, and that a
// later start rewrites a missing entry from the stored setting.
TEST_F(UiTest, AutostartFollowsTheBoxAndTheStoredSetting)
{
    setup->ShowDialog();
    QCheckBox* box = setup->cbAutostart();
    QTest::mouseClick(box, Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(autostartEntry(d)));
    QFile entry(autostartEntry(d));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    // The Exec line must name the running test program in quotes, as a whole line between
    // newlines.
    EXPECT_TRUE(
        entry.readAll().contains("\nExec=\"" + QCoreApplication::applicationFilePath().toUtf8() + "\"\n"));
    entry.close();
    setup->close(); // stores Autorun=1

    // Removed by another tool: the next start writes it again from the stored setting.
    QFile::remove(autostartEntry(d));
    // Rebuilding the windows loads the stored Autorun=1 again, which writes the removed entry
    // anew.
    setup.reset();
    main.reset();
    createWindows();
    EXPECT_TRUE(setup->autorun());
    EXPECT_TRUE(QFile::exists(autostartEntry(d)));

    setup->ShowDialog();
    QTest::mouseClick(setup->cbAutostart(), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(autostartEntry(d)));
    setup->close();
}

TEST_F(UiTest, StoredAutorunOffLeavesAnExistingEntry)
{
    // An entry for another program path is written first, while the stored setting says off.
    XdgAutostartStore store(d.programDir() + QStringLiteral("autostart"));
    ASSERT_TRUE(store.write(QStringLiteral("Kalvento"), QStringLiteral("/old/place/kalvento")));
    setup->LoadSettings();
    EXPECT_FALSE(setup->autorun());
    EXPECT_TRUE(QFile::exists(autostartEntry(d)));
    // Ticking the box cannot replace an entry for another path; the box keeps the user's choice.
    setup->cbAutostart()->setChecked(true);
    EXPECT_TRUE(setup->autorun());
    QFile entry(autostartEntry(d));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("/old/place/kalvento"));
}

// Checks that the update button calls StartManualCheck on the installed update hooks exactly once.
TEST_F(UiTest, CheckUpdateButtonStartsTheManualCheck)
{
    struct Spy : UpdateHooks
    {
        int manual = 0;
        void StartManualCheck() override { ++manual; }
    } spy;
    SetUpdateHooks(&spy);
    setup->ShowDialog();
    QTest::mouseClick(setup->findChild<QPushButton*>(QStringLiteral("BtnCheckUpd")), Qt::LeftButton);
    // Unset right after the click, so the hooks never point at the spy once this stack frame ends,
    // even if an expectation below fails.
    SetUpdateHooks(nullptr);
    EXPECT_EQ(spy.manual, 1);
    setup->close();
}

TEST_F(UiTest, InfoDialog)
{
    // A fixed last-check time makes the DataDate text predictable; it shows as
    // day.month.two-digit-year and time.
    SetLastCheck(QDateTime(QDate(2026, 11, 3), QTime(7, 5, 9)));
    TfrmInfo info(main.get());
    EXPECT_EQ(info.windowTitle(), QStringLiteral("Kalvento Software-Info"));
    EXPECT_EQ(info.size(), QSize(300, 291));
    expectControls(
        &info, {
                   {"Title", {}, QStringLiteral("Telefon Call-by-Call \nTarif-Ratgeber")},
                   {"Version", {}, QStringLiteral("Software-Version " KALVENTO_VERSION)},
                   {"DataDate", {}, QStringLiteral("Tarif-Daten vom 03.11.26 07:05:09")},
                   {"LocalDataDate", {}, QStringLiteral("Datenstand ") + FormatDate(LocalDataDate().date())},
                   {"MailLink", {}, QStringLiteral("support@kalvento.de")},
                   {"HomeLink", {}, QStringLiteral("www.kalvento.de")},
                   {"MakerLink", {}, QStringLiteral("www.ostrawin.de")},
                   {"BtnOK", {125, 262, 49, 22}, QStringLiteral("OK")},
               });
    // Each named widget's top edge, checked apart from the other control checks.
    const std::pair<const char*, int> tops[] = {
        {"Logo", 8},       {"Title", 33},     {"Version", 63}, {"DataDate", 77}, {"LocalDataDate", 90},
        {"MailLink", 109}, {"HomeLink", 124}, {"Note", 150},   {"Address", 186}, {"MakerLink", 238}};
    for (const auto& [name, top] : tops) {
        SCOPED_TRACE(name);
        EXPECT_EQ(info.findChild<QWidget*>(QString::fromLatin1(name))->y(), top);
    }
    EXPECT_EQ(info.mailLink()->toolTip(), QStringLiteral("E-Mail senden"));
    EXPECT_EQ(info.homeLink()->toolTip(), QStringLiteral("Homepage im Internet-Browser aufrufen"));
    EXPECT_EQ(info.makerLink()->toolTip(), QStringLiteral("Homepage im Internet-Browser aufrufen"));
}

// Checks that the info and settings dialogs open centred on the main window.
TEST_F(UiTest, DialogsOpenCentredOnTheMainWindow)
{
    // Moved off the origin so that a dialog centred on the screen would not pass by chance.
    main->move(40, 30);
    main->show();
    settle();
    const auto expectCentred = [&](QWidget& dialog) {
        const QPoint off = dialog.frameGeometry().center() - main->frameGeometry().center();
        // Sizes of odd and even pixels put the centres at most one pixel apart.
        EXPECT_LE(std::abs(off.x()), 1) << off.x();
        EXPECT_LE(std::abs(off.y()), 1) << off.y();
    };
    {
        SCOPED_TRACE("info");
        TfrmInfo info(main.get());
        info.show();
        settle();
        expectCentred(info);
    }
    {
        SCOPED_TRACE("settings, first and later showings");
        setup->ShowDialog();
        settle();
        expectCentred(*setup);
        setup->close();
        // After the main window moves, the next showing must centre again rather than keep its
        // first position.
        main->move(200, 120);
        settle();
        setup->ShowDialog();
        settle();
        expectCentred(*setup);
    }
}

// Checks that the info links open their addresses whether or not the program is online, and which
// of them add an offline note.
TEST_F(UiTest, InfoLinksOpenTheirAddresses)
{
    const QString offline = QStringLiteral(
        "Bitte stellen Sie zunächst eine Online-Verbindung\r\nher, um die Website aufzurufen!");
    TfrmInfo info(main.get());
    online = false;
    info.homeLink()->click();
    info.makerLink()->click();
    // Offline, the two web links still open, but each adds an information box. So there are two
    // boxes, and the first is that note.
    info.mailLink()->click(); // the mail link has no offline note
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://www.kalvento.de"),
                                   QStringLiteral("https://www.ostrawin.de"),
                                   QStringLiteral("mailto:support@kalvento.de")}));
    ASSERT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(messages.boxes[0].text, offline);
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Information);

    online = true;
    info.homeLink()->click();
    // Online, a click adds no box.
    EXPECT_EQ(messages.boxes.size(), 2u);
}

// Checks the mail link's cursor, underline and colours, that releasing a click opens it, and its
// copy menu.
TEST_F(UiTest, LinkLabelLookAndCopy)
{
    TfrmInfo info(main.get());
    info.show();
    TUrlLabel* mail = info.mailLink();
    EXPECT_EQ(mail->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(mail->font().underline());
    EXPECT_EQ(mail->shownColour(), QColor(0, 0, 255));
    // Blue at rest, purple while pressed, and blue again on release, which is when the link opens.
    QTest::mousePress(mail, Qt::LeftButton);
    EXPECT_EQ(mail->shownColour(), QColor(128, 0, 128));
    QTest::mouseRelease(mail, Qt::LeftButton);
    EXPECT_EQ(mail->shownColour(), QColor(0, 0, 255));
    EXPECT_EQ(opened, QStringList{QStringLiteral("mailto:support@kalvento.de")});

    // The menu is owned by the test and freed at scope end. Its only action copies the bare mail
    // address to the clipboard.
    std::unique_ptr<QMenu> menu(mail->createContextMenu());
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Copy"));
    menu->actions()[0]->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("support@kalvento.de"));
}

// Uses no fixture: the standard buttons must carry German captions. The & marking a shortcut
// letter is removed first, so its position does not matter.
TEST(GermanTexts, StandardButtons)
{
    QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text().remove(u'&'), QStringLiteral("Ja"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::No)->text().remove(u'&'), QStringLiteral("Nein"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&'), QStringLiteral("Abbrechen"));
}
