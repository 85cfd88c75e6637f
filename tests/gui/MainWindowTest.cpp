// SPDX-License-Identifier: GPL-3.0-or-later
#include "BuildConfig.h"
#include "UiFixture.h"
#include "core/Errors.h"
#include "core/IniFile.h"
#include "gui/Startup.h"
#include "gui/TUrlLabel.h"
#include "gui/TarifGrid.h"

#include <QLineEdit>
#include <QTimer>

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>

TEST_F(UiTest, MainWindowControls)
{
    // Each entry gives a child's object name, its expected rectangle and its text; the combo box
    // entries give their items separated by '|'.
    expectControls(
        main.get(),
        {
            {"Header", {9, 1, 468, 60}, QString()},
            {"BtnSetup", {9, 65, 106, 22}, QStringLiteral("EINSTELLUNGEN")},
            {"BtnInfo", {371, 65, 49, 22}, QStringLiteral("INFO")},
            {"BtnHelp", {430, 65, 49, 22}, QStringLiteral("HILFE")},
            {"TarifPanel", {9, 90, 470, 216}, QString()},
            {"cbTarget", {10, 35, 101, 21}, QStringLiteral("Ortsnetz|Ferngespräch|Mobilfunk")},
            {"cbDauer",
             {121, 35, 111, 21},
             QStringLiteral(
                 "ca. 1 Minute|ca. 3 Minuten|ca. 10 Minuten|ca. 15 Minuten|ca. 30 Minuten|ca. 1 Stunde")},
            {"cbZeit",
             {306, 35, 45, 21},
             QStringLiteral("0|1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16|17|18|19|20|21|22|23")},
            {"cbDayRange", {360, 35, 99, 21}, QStringLiteral("Mo. - Fr.|Wochenende|Feiertag")},
            {"TarifList", {10, 62, 449, 92}, QString()},
            {"CompareList", {10, 155, 434, 17}, QString()},
            {"cbIgnore0190", {9, 176, 185, 15}, QStringLiteral("0190 / 0900 Tarife ausblenden")},
            {"BottomLabel",
             {8, 310, 470, 39},
             QStringLiteral(
                 "Beim nächsten Telefon-Gespräch einfach eine\ngünstige Anbieter-Vorwahl + eigentliche "
                 "Rufnummer\nwählen und sofort Geld sparen!")},
            {"BannerPanel", {9, 309, 470, 62}, QString()},
            {"HomeLink", {8, 350, 470, 13}, QStringLiteral("www.kalvento.de")},
        });
    EXPECT_EQ(main->findChild<QLabel*>(QStringLiteral("Heading"))->text(),
              QStringLiteral("GÜNSTIGSTE CALL-BY-CALL ANBIETER"));
    EXPECT_EQ(main->findChild<QLabel*>(QStringLiteral("Disclaimer"))->text(),
              QStringLiteral("Alle Angaben ohne Gewähr!"));
    auto* support = main->findChild<TUrlLabel*>(QStringLiteral("SupportLink"));
    EXPECT_EQ(support->text(), QStringLiteral("support@kalvento.de"));
    EXPECT_EQ(support->address(), QStringLiteral("mailto:support@kalvento.de"));
    EXPECT_EQ(support->toolTip(), QStringLiteral("E-Mail senden"));
    EXPECT_EQ(main->findChild<TUrlLabel*>(QStringLiteral("HomeLink"))->toolTip(),
              QStringLiteral("Homepage im Internet-Browser aufrufen"));

    // The banner place hides until a banner shows; the bottom text shows meanwhile.
    EXPECT_TRUE(main->bannerPanel()->isHidden());
    EXPECT_FALSE(main->bottomLabel()->isHidden());
    EXPECT_TRUE(main->findChild<QLineEdit*>(QStringLiteral("EdAreaCode"))->isHidden());
    // The first target and the fourth duration (index 3, about 15 minutes) are preselected, and
    // the one-second main timer already runs after construction.
    EXPECT_EQ(main->cbTarget()->currentIndex(), 0);
    EXPECT_EQ(main->cbDauer()->currentIndex(), 3);
    EXPECT_EQ(main->mainTimer()->interval(), 1000);
    EXPECT_TRUE(main->mainTimer()->isActive());

    // The client area of a 498-pixel-wide dialog frame, 382 high plus the caption.
    EXPECT_EQ(main->size(), QSize(492, 376));

    // The settings have given the caption the data date.
    EXPECT_EQ(main->windowTitle(), QStringLiteral(KALVENTO_TITLE " mit Tarifen vom 14.12.26 10:15:00"));
    // A window built with only the clock, with no settings loaded into it, keeps the bare title
    // without the data date.
    TfrmMain fresh([this] { return now; });
    EXPECT_EQ(fresh.windowTitle(), QStringLiteral(KALVENTO_TITLE));
}

TEST_F(UiTest, TrayIconAndMenu)
{
    QStringList entries;
    // Separators are recorded as "-", so the whole menu compares as one list.
    for (QAction* a : main->trayMenu()->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("Kalvento anzeigen"), QStringLiteral("Einstellungen"),
                                    QStringLiteral("-"), QStringLiteral("Beenden")}));
    // Present under MinToTray (the default) or MinToTrayOnStart, else gone.
    EXPECT_TRUE(main->trayIconShown());
    settle();
    ASSERT_NE(main->trayIcon(), nullptr);
    EXPECT_EQ(main->trayIcon()->toolTip(), QStringLiteral("Kalvento"));
    // Saving and reloading QuitOnClose removes the tray icon; MinToTrayOnStart brings it back,
    // though QuitOnClose is still set.
    setup->setQuitOnClose(true);
    setup->SaveSettings();
    setup->LoadSettings();
    EXPECT_FALSE(main->trayIconShown());
    setup->setMinToTrayOnStart(true);
    setup->SaveSettings();
    setup->LoadSettings();
    EXPECT_TRUE(main->trayIconShown());
}

TEST_F(UiTest, GridsShowTheRankedResult)
{
    main->ListTarifs();
    QTableWidget* list = main->tarifList();
    // column(0) reads the prefix column from top to bottom: the fixture's data ranks 01012 first
    // and the 0900 number last.
    EXPECT_EQ(column(0),
              (QStringList{QStringLiteral("01012"), QStringLiteral("01013"), QStringLiteral("01010"),
                           QStringLiteral("01033"), QStringLiteral("09001234")}));
    QStringList headers;
    for (int c = 0; c < 7; ++c)
        headers << list->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{QStringLiteral("Vorwahl"), QStringLiteral("Anbieter"),
                                    QStringLiteral("von-bis"), QStringLiteral("Einwahl"),
                                    QStringLiteral("Cent"), QStringLiteral("Takt"), QStringLiteral("€")}));
    // Ten columns are checked, though only seven have headers. Columns 3, 8 and 9 are hidden in
    // both grids; cells are centred only in columns 4 to 6, and headers from column 2 on.
    for (int c = 0; c < 10; ++c) {
        SCOPED_TRACE(c);
        const bool hidden = c == 3 || c >= 8;
        EXPECT_EQ(list->isColumnHidden(c), hidden);
        EXPECT_EQ(main->compareList()->isColumnHidden(c), hidden);
        const Qt::Alignment cell = Qt::Alignment(list->item(0, c)->textAlignment());
        EXPECT_EQ(cell.testFlag(Qt::AlignHCenter), c >= 4 && c <= 6);
        const Qt::Alignment head = Qt::Alignment(list->horizontalHeaderItem(c)->textAlignment());
        EXPECT_EQ(head.testFlag(Qt::AlignHCenter), c >= 2);
    }
    // The shown columns keep their design widths; column 7 lies partly beyond the grid.
    const std::pair<int, int> widths[] = {{0, 72}, {1, 144}, {2, 82}, {4, 43}, {5, 51}, {6, 41}, {7, 44}};
    for (const auto& [c, width] : widths)
        EXPECT_EQ(list->columnWidth(c), width);
    // Hidden columns keep their texts.
    EXPECT_EQ(list->item(0, 9)->text(), QStringLiteral("12"));
    // The remark is the provider cell's pop-up.
    EXPECT_EQ(list->item(rowOf(QStringLiteral("01010")), 1)->toolTip(),
              QStringLiteral("Mindestumsatz 1 Euro "));
    // A provider without a remark gets no tooltip at all.
    EXPECT_TRUE(list->item(rowOf(QStringLiteral("01033")), 1)->toolTip().isEmpty());
    // First row selected after a ranking.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(list->item(0, 0)->isSelected());

    QTableWidget* compare = main->compareList();
    // The comparison grid holds a single row, labelled in column 0; its price in column 6 equals
    // the price of the 01033 row in the result list.
    EXPECT_EQ(compare->rowCount(), 1);
    EXPECT_EQ(compare->item(0, 0)->text(), QStringLiteral("VERGLEICH"));
    EXPECT_EQ(compare->item(0, 1)->text(), QStringLiteral("Deutsche Telekom"));
    EXPECT_EQ(compare->item(0, 6)->text(), list->item(rowOf(QStringLiteral("01033")), 6)->text());

    // The duration alone ranks again: one hour costs more than fifteen minutes.
    const QString quarter = list->item(0, 6)->text();
    // Index 5 is about one hour; choosing it reruns the search by itself, so the first row's price
    // changes.
    choose(main->cbDauer(), 5);
    EXPECT_NE(list->item(0, 6)->text(), quarter);
}

TEST_F(UiTest, EmptyResultLeavesOneEmptyRow)
{
    // A search that returns nothing still leaves one row of empty cells in both grids, not zero
    // rows.
    main->setSearch([](const TarifQuery&, const QDate&) { return TarifResult{}; });
    main->ListTarifs();
    ASSERT_EQ(main->tarifList()->rowCount(), 1);
    EXPECT_TRUE(main->tarifList()->item(0, 0)->text().isEmpty());
    EXPECT_TRUE(main->compareList()->item(0, 0)->text().isEmpty());
}

TEST(GridLook, ColourAndFontRules)
{
    const QColor pink(240, 225, 239), plain(242, 243, 249), red(255, 0, 0);
    struct Case
    {
        const char* name;
        TarifGridKind kind;
        int row, column;
        const char* text;
        const char* anbieter;
        int dpi;
        bool focused;
        int points;
        bool bold;
        QColor textColour;
        std::optional<QColor> background;
    };
    // LookOf maps grid kind, cell position, text, provider, screen dpi and focus to a point size,
    // bold, text colour and an optional background. Row -1 is the header. The provider match is
    // case-sensitive. Only "90" in column 5 of the list turns bold and red. A focused cell turns
    // bold. At 120 dpi the size drops to 6 points. Comparison cells get no background, and their
    // first column is bold at 7 points.
    const Case cases[] = {
        {"telekom row", TarifGridKind::List, 2, 0, "01033", "Deutsche Telekom", 96, false, 8, false,
         Qt::black, pink},
        {"other row", TarifGridKind::List, 0, 0, "01010", "Sparwahl", 96, false, 8, false, Qt::black, plain},
        {"provider in other letter case", TarifGridKind::List, 0, 1, "x", "deutsche telekom", 96, false, 8,
         false, Qt::black, plain},
        {"increment 90", TarifGridKind::List, 0, 5, "90", "Sparwahl", 96, false, 8, true, red, plain},
        {"increment 60", TarifGridKind::List, 0, 5, "60", "Sparwahl", 96, false, 8, false, Qt::black, plain},
        {"two increments", TarifGridKind::List, 0, 5, "90/90", "Sparwahl", 96, false, 8, false, Qt::black,
         plain},
        {"unknown increments", TarifGridKind::List, 0, 5, "?/?", "Sparwahl", 96, false, 8, false, Qt::black,
         plain},
        {"90 outside the increment column", TarifGridKind::List, 0, 4, "90", "Sparwahl", 96, false, 8, false,
         Qt::black, plain},
        {"focused cell", TarifGridKind::List, 0, 2, "8-18", "Sparwahl", 96, true, 8, true, Qt::black, plain},
        {"fine screen", TarifGridKind::List, 0, 0, "01010", "Sparwahl", 120, false, 6, false, Qt::black,
         plain},
        {"header", TarifGridKind::List, -1, 5, "Takt", "", 96, false, 8, false, Qt::black, std::nullopt},
        {"comparison first column", TarifGridKind::Compare, 0, 0, "VERGLEICH", "Deutsche Telekom", 96, false,
         7, true, Qt::black, std::nullopt},
        {"comparison other column", TarifGridKind::Compare, 0, 5, "90", "Deutsche Telekom", 96, false, 8,
         false, Qt::black, std::nullopt},
        {"comparison fine screen", TarifGridKind::Compare, 0, 0, "VERGLEICH", "", 120, false, 6, true,
         Qt::black, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CellLook look = LookOf(c.kind, c.row, c.column, QString::fromUtf8(c.text),
                                     QString::fromUtf8(c.anbieter), c.dpi, c.focused);
        EXPECT_EQ(look.pointSize, c.points);
        EXPECT_EQ(look.bold, c.bold);
        EXPECT_EQ(look.text, c.textColour);
        EXPECT_EQ(look.background, c.background);
    }
}

TEST_F(UiTest, TelekomRowIsDrawnPink)
{
    main->show();
    settle();
    QTableWidget* list = main->tarifList();
    const int telekom = rowOf(QStringLiteral("01033"));
    const int other = rowOf(QStringLiteral("01010"));
    // Requiring rows above 0 keeps both samples off the first row, which a ranking selects.
    ASSERT_GT(telekom, 0);
    ASSERT_GT(other, 0);
    const QImage image = list->viewport()->grab().toImage();
    const auto sample = [&](int row) {
        const QRect cell = list->visualRect(list->model()->index(row, 1));
        // The pixel is taken 4 pixels inside the provider cell's right edge, away from its text,
        // so it shows the background LookOf gives.
        return image.pixelColor(cell.right() - 4, cell.center().y());
    };
    EXPECT_EQ(sample(telekom), QColor(240, 225, 239));
    EXPECT_EQ(sample(other), QColor(242, 243, 249));
}

TEST_F(UiTest, Warning0190OnlyOnceAndNeverOnChecking)
{
    main->show();
    settle();
    const auto warnings = [&] {
        return std::count_if(messages.boxes.begin(), messages.boxes.end(),
                             [](const RecordedBox& b) { return b.text == Warning0190Text(); });
    };
    QCheckBox* box = main->cbIgnore0190();
    // Checking the box hides the 0190/0900 tariff without a warning; the first uncheck warns once
    // and brings it back; later unchecks never warn again, and warned0190 records this.
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(warnings(), 0);
    EXPECT_EQ(rowOf(QStringLiteral("09001234")), -1); // each change searches again

    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(messages.boxes.back().kind, MessageKind::Warning);
    EXPECT_GE(rowOf(QStringLiteral("09001234")), 0);

    QTest::mouseClick(box, Qt::LeftButton);
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_EQ(warnings(), 1);
    EXPECT_TRUE(main->warned0190());
}

TEST_F(UiTest, Warning0190NotWhileHidden)
{
    // With the window never shown, toggling the setting shows no warning.
    main->setIgnore0190(true);
    main->setIgnore0190(false);
    EXPECT_TRUE(messages.boxes.empty());
}

TEST_F(UiTest, CloseHidesUnlessQuitOnClose)
{
    QSignalSpy ended(main.get(), &TfrmMain::terminationRequested);
    main->show();
    settle();
    const int before = saves;
    // By default close only hides into the tray: close returns false, settings are saved once, no
    // termination is requested and nothing is asked.
    EXPECT_FALSE(main->close());
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(saves, before + 1);
    EXPECT_EQ(messages.count(MessageKind::Confirmation), 0);
}

TEST_F(UiTest, QuitOnCloseAsksAndNoStillSaves)
{
    QSignalSpy ended(main.get(), &TfrmMain::terminationRequested);
    setup->setQuitOnClose(true);
    main->show();
    settle();
    const int before = saves;

    // answers queues the recorder's replies to the next confirmation boxes.
    messages.answers = {MessageAnswer::No};
    // Answering No keeps the window open, but the settings are still saved.
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(saves, before + 1);
    ASSERT_EQ(messages.count(MessageKind::Confirmation), 1);
    EXPECT_EQ(messages.boxes.back().text, QStringLiteral("Wollen Sie Kalvento wirklich beenden?"));
    EXPECT_EQ(messages.boxes.back().buttons, MessageButtons::YesNo);
    // What was saved is what the dialog shows.
    EXPECT_TRUE(
        settingsFile->readPlain().readBool(QStringLiteral("Settings"), QStringLiteral("QuitOnClose"), false));

    messages.answers = {MessageAnswer::Yes};
    // Answering Yes closes the window, requests termination and saves a second time.
    EXPECT_TRUE(main->close());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(saves, before + 2);
}

TEST_F(UiTest, CloseWithoutNotificationAreaMinimises)
{
    QSignalSpy ended(main.get(), &TfrmMain::terminationRequested);
    main->show();
    settle();
    // Without a notification area, close minimises instead of hiding, so the window stays
    // reachable from the task bar.
    trayAvailable = false;
    const int before = saves;
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(main->isMinimized());
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(saves, before + 1);
    EXPECT_EQ(messages.count(MessageKind::Confirmation), 0);

    // The notification area is asked again at each close.
    main->ShowFromTray();
    trayAvailable = true;
    EXPECT_FALSE(main->close());
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(ended.count(), 0);
}

TEST(StartRule, IntoTheTrayOnlyWhereThereIsOne)
{
    // The main window stays hidden at start only when both arguments are true; the other three
    // combinations show it.
    EXPECT_TRUE(ShowMainWindowAtStart(false, true));
    EXPECT_TRUE(ShowMainWindowAtStart(false, false));
    EXPECT_FALSE(ShowMainWindowAtStart(true, true));
    EXPECT_TRUE(ShowMainWindowAtStart(true, false));
}

TEST_F(UiTest, MinimisedWindowComesBackEveryWay)
{
    main->show();
    settle();
    ASSERT_NE(main->trayIcon(), nullptr);
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"tray icon click", [&] { Q_EMIT main->trayIcon()->activated(QSystemTrayIcon::Trigger); }},
        {"tray icon double click", [&] { Q_EMIT main->trayIcon()->activated(QSystemTrayIcon::DoubleClick); }},
        {"Kalvento anzeigen", [&] { main->trayMenu()->actions().at(0)->trigger(); }},
        {"second start", [&] { EXPECT_TRUE(main->ShowForSecondStart()); }},
    };
    // Each of the four ways must turn a minimised window into a visible, restored and active one.
    for (const auto& [name, bringBack] : ways) {
        SCOPED_TRACE(name);
        main->showMinimized();
        settle();
        ASSERT_TRUE(main->isMinimized());
        bringBack();
        settle();
        EXPECT_TRUE(main->isVisible());
        EXPECT_FALSE(main->isMinimized());
        EXPECT_TRUE(main->isActiveWindow());
    }
}

TEST_F(UiTest, TabLeavesTheGridAndWalksInReadingOrder)
{
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    settle();
    ASSERT_GT(main->tarifList()->rowCount(), 2);
    // The grid holds focus at start. Tab leaves it in one step instead of moving from cell to
    // cell, and the cycle ends back at TarifList.
    EXPECT_EQ(QApplication::focusWidget(), main->tarifList());
    const QStringList forward = {"cbIgnore0190", "BtnReport",  "SupportLink", "HomeLink", "BtnSetup",
                                 "EdNumber",     "BtnInfo",    "BtnHelp",     "cbTarget", "cbDauer",
                                 "cbZeit",       "cbDayRange", "TarifList"};
    const auto walk = [](Qt::KeyboardModifiers modifiers, qsizetype steps) {
        QStringList seen;
        for (qsizetype i = 0; i < steps; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            seen << QApplication::focusWidget()->objectName();
        }
        return seen;
    };
    EXPECT_EQ(walk(Qt::NoModifier, forward.size()), forward);
    // Shift+Tab from TarifList walks the forward order in reverse, from cbDayRange to
    // cbIgnore0190, and then wraps to TarifList.
    QStringList backward(forward.rbegin() + 1, forward.rend());
    backward << forward.last();
    EXPECT_EQ(walk(Qt::ShiftModifier, forward.size()), backward);
}

TEST_F(UiTest, LinksOpenByKeyboard)
{
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    // Return, Space and keypad Enter each open the focused link's address exactly once; opened
    // records what would be launched.
    const std::pair<const char*, Qt::Key> cases[] = {
        {"SupportLink", Qt::Key_Return}, {"HomeLink", Qt::Key_Space}, {"HomeLink", Qt::Key_Enter}};
    for (const auto& [name, key] : cases) {
        SCOPED_TRACE(name);
        auto* link = main->findChild<TUrlLabel*>(QString::fromLatin1(name));
        opened.clear();
        link->setFocus(Qt::TabFocusReason);
        QTest::keyClick(link, key);
        EXPECT_EQ(opened, QStringList{link->address()});
    }
}

TEST_F(UiTest, EveryCellTextFitsItsColumn)
{
    // The engine goes before the database because it was built on *db; the tables are then
    // extended with a long provider name and prices such as 12.34 with increments 240/240, which
    // widen the cells.
    engine.reset();
    db.reset();
    d.provider(4, QStringLiteral("Mitteldeutsche Telefon"));
    d.tarif(20, 4, QStringLiteral("010088"));
    d.period(20, QStringLiteral("12.34"), QStringLiteral("240"), QStringLiteral("240"));
    d.tarif(21, 4, QStringLiteral("010099"));
    d.period(21, QStringLiteral("0.99"), QStringLiteral("180"), QStringLiteral("180"));
    // A fresh database and engine pick up the added rows; the window shown next ranks with them.
    db = std::make_unique<TariffDatabase>(d.programDir(), d.dataDir());
    db->OpenTariffDatabase();
    engine = std::make_unique<TarifEngine>(*db);
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    settle();
    ASSERT_GE(rowOf(QStringLiteral("010088")), 0);
    EXPECT_TRUE(column(5).contains(QStringLiteral("240/240")));

    for (QTableWidget* grid : {main->tarifList(), main->compareList()}) {
        auto* cells = dynamic_cast<TarifCellDelegate*>(grid->itemDelegate());
        ASSERT_NE(cells, nullptr);
        for (int r = 0; r < grid->rowCount(); ++r) {
            // Only columns 0 to 7 are checked, and hidden ones are skipped; shownText returns the
            // text as the delegate would draw it, so any shortening shows as a mismatch.
            for (int c = 0; c < 8; ++c) {
                if (grid->isColumnHidden(c))
                    continue;
                const QModelIndex index = grid->model()->index(r, c);
                SCOPED_TRACE(index.data().toString().toStdString());
                // Drawn focused, a cell is bold: the widest way it is drawn.
                EXPECT_EQ(cells->shownText(index, grid->columnWidth(c), grid, true), index.data().toString());
            }
        }
    }
}

TEST_F(UiTest, BeendenQuitsWithoutAQuestion)
{
    QSignalSpy ended(main.get(), &TfrmMain::terminationRequested);
    setup->setQuitOnClose(true);
    main->show();
    settle();
    const int before = saves;
    // Beenden ends the program at once even under QuitOnClose: one termination, one save, no
    // question.
    main->Beenden();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(saves, before + 1);
    EXPECT_EQ(messages.count(MessageKind::Confirmation), 0);
}

TEST_F(UiTest, ShowFromTrayStartsFromThePresentMoment)
{
    // At 9:00 on a weekday, showing the window sets the hour and day selectors to that moment.
    now = QDateTime(QDate(2026, 12, 14), QTime(9, 0)); // Monday
    main->show();
    settle();
    EXPECT_EQ(main->cbZeit()->currentText(), QStringLiteral("9"));
    EXPECT_EQ(main->cbDayRange()->currentText(), QStringLiteral("Mo. - Fr."));
    main->close(); // into the tray

    now = QDateTime(QDate(2026, 12, 19), QTime(23, 10)); // Saturday
    // A later showing from the tray takes the new moment, 23:10 on a Saturday, into both the
    // selectors and the query.
    main->ShowFromTray();
    settle();
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->cbZeit()->currentText(), QStringLiteral("23"));
    EXPECT_EQ(main->cbDayRange()->currentText(), QStringLiteral("Wochenende"));
    EXPECT_EQ(main->query().Hour, 23);
    EXPECT_EQ(main->size(), QSize(492, 376)); // the layout's client area, whatever the frame

    // Showing a window that shows already resets nothing.
    main->cbZeit()->setCurrentIndex(5);
    main->ShowFromTray();
    settle();
    EXPECT_EQ(main->cbZeit()->currentIndex(), 5);
    EXPECT_EQ(main->size(), QSize(492, 376));
}

TEST_F(UiTest, HolidayDayRange)
{
    // A holiday on a weekday selects the third day range, index 2, in place of Mo. - Fr.
    d.writeFile(QStringLiteral("db.ini"), QByteArray("[Holiday]\r\nDay1=24.12.26\r\n"));
    setup->LoadSettings();                              // reads db.ini again
    now = QDateTime(QDate(2026, 12, 24), QTime(12, 0)); // a Thursday
    main->show();
    settle();
    EXPECT_EQ(main->cbDayRange()->currentIndex(), 2);
}

TEST_F(UiTest, SecondStartShowsOnlyAFinishedStart)
{
    // ShowForSecondStart shows the window, and returns true, only when the caption carries the
    // data-date suffix a finished start sets; the bare title or a differently cased product word
    // leave it hidden.
    main->setCaption(QStringLiteral(KALVENTO_TITLE));
    EXPECT_FALSE(main->ShowForSecondStart());
    EXPECT_FALSE(main->isVisible());
    main->setCaption(QStringLiteral("KALVENTO v" KALVENTO_VERSION " mit Tarifen vom 14.12.26 10:15:00"));
    EXPECT_FALSE(main->ShowForSecondStart()); // the product word is matched in its own letter case
    main->setCaption(QStringLiteral(KALVENTO_TITLE " mit Tarifen vom 14.12.26 10:15:00"));
    EXPECT_TRUE(main->ShowForSecondStart());
    EXPECT_TRUE(main->isVisible());
}

TEST_F(UiTest, TypedKeysChangeNoSelector)
{
    main->show();
    settle();
    for (QComboBox* box : {main->cbTarget(), main->cbDauer(), main->cbZeit(), main->cbDayRange()}) {
        SCOPED_TRACE(box->objectName().toStdString());
        const int before = box->currentIndex();
        QSignalSpy activated(box, &QComboBox::activated);
        box->setFocus();
        // Letters, digits and a space typed into a selector neither move its selection nor emit
        // activated, whether the list is closed or open.
        QTest::keyClicks(box, QStringLiteral("mFw1 5"));
        EXPECT_EQ(box->currentIndex(), before);
        EXPECT_EQ(activated.count(), 0);
        // Nor with the list open: the highlighted entry stays where it was.
        box->showPopup();
        QTest::keyClicks(box->view(), QStringLiteral("mFw1 5"));
        EXPECT_EQ(box->view()->currentIndex().row(), before);
        box->hidePopup();
        EXPECT_EQ(box->currentIndex(), before);
    }
}

TEST_F(UiTest, SelectorsMakeTheQuery)
{
    main->show();
    settle();
    choose(main->cbTarget(), 2);
    choose(main->cbZeit(), 20);
    choose(main->cbDayRange(), 1);
    main->setIgnore0190(true);
    // The query takes each selector's index; the duration keeps its default 3, and the caller area
    // code stays empty.
    const TarifQuery q = main->query();
    EXPECT_EQ(q.Target, 2);
    EXPECT_EQ(q.DurationIndex, 3);
    EXPECT_EQ(q.Hour, 20);
    EXPECT_EQ(q.DayRange, 1);
    EXPECT_TRUE(q.Exclude0190);
    EXPECT_TRUE(q.CallerAreaCode.isEmpty());
    // 7 lies beyond the three target entries, so no entry is selected and the query's Target reads
    // -1.
    main->setTarifTarget(7); // outside the list: no selection
    EXPECT_EQ(main->query().Target, -1);
}

TEST_F(UiTest, HourChangeRunsTheSearchAgain)
{
    now = QDateTime(QDate(2026, 12, 14), QTime(10, 59, 58));
    main->show();
    settle();
    // The clock starts at 10:59:58. The first tick only records the day; the tick at 10:59:59 runs
    // no search, so the newly added 01015 tariff is still missing.
    main->MainTimerTimer(); // the first tick: a new day, no new hour
    // New data arrives while the program runs (the tables are locked while open).
    engine.reset();
    db.reset();
    d.tarif(15, 2, QStringLiteral("01015"));
    d.period(15, QStringLiteral("0.5"), QStringLiteral("60"), QStringLiteral("60"));
    db = std::make_unique<TariffDatabase>(d.programDir(), d.dataDir());
    db->OpenTariffDatabase();
    engine = std::make_unique<TarifEngine>(*db);

    now = now.addSecs(1);
    main->MainTimerTimer();
    EXPECT_EQ(rowOf(QStringLiteral("01015")), -1);

    now = now.addSecs(1); // 11:00:00
    // At 11:00:00 the hour changes and the search runs again; the cheap 01015 tariff ranks first,
    // but the hour selector keeps its earlier index 10.
    main->MainTimerTimer();
    EXPECT_EQ(rowOf(QStringLiteral("01015")), 0);
    // The hour selector stays as it was.
    EXPECT_EQ(main->cbZeit()->currentIndex(), 10);
}

TEST_F(UiTest, StaleDataMessageBeyondThirtyDays)
{
    struct Case
    {
        qint64 secondsAgo;
        int boxes;
    };
    // Exactly 30 days since the last check gives no box; one second more gives one, shown only at
    // the first showing. Thirty days before 14.12.26 is the 14.11.26 in the text.
    for (const Case c : {Case{30LL * 86400, 0}, Case{30LL * 86400 + 1, 1}}) {
        SCOPED_TRACE(c.secondsAgo);
        messages.boxes.clear();
        TfrmMain window([this] { return now; });
        SetLastCheck(now.addSecs(-c.secondsAgo));
        window.show();
        settle();
        window.hide();
        window.show(); // a later showing never warns
        settle();
        ASSERT_EQ(int(messages.boxes.size()), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(messages.boxes[0].caption, QStringLiteral("Kalvento-Hinweis"));
            EXPECT_EQ(messages.boxes[0].kind, MessageKind::Plain);
            EXPECT_TRUE(messages.boxes[0].text.startsWith(
                QStringLiteral("Die Tarifdaten konnten seit dem 14.11.26 nicht")));
        }
    }
}

TEST_F(UiTest, HelpAndHomeLinkWhenOffline)
{
    const QString offline = QStringLiteral(
        "Bitte zunächst eine Online-Verbindung herstellen,\r\num die Produkt-Homepage aufzurufen!");
    online = false;
    // When offline, help opens nothing and explains why; the home link shows the same box and
    // opens the page anyway; when online, help opens without a box.
    main->BtnHelpClick();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_EQ(messages.boxes[0].text, offline);
    EXPECT_EQ(messages.boxes[0].kind, MessageKind::Information);

    // The link tells why the page may not load, and opens it all the same.
    main->findChild<TUrlLabel*>(QStringLiteral("HomeLink"))->click();
    EXPECT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://www.kalvento.de")});

    online = true;
    main->BtnHelpClick();
    EXPECT_EQ(messages.boxes.size(), 2u);
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(UiTest, ErrorInAnEventHandlerIsShownAndTheProgramGoesOn)
{
    // The search throws the program's error type. Shown as one error box, its text proves the
    // handler caught it: the grids keep a single row, and the help button still works afterwards.
    main->setSearch([](const TarifQuery&, const QDate&) -> TarifResult {
        throw KalventoError(QStringLiteral("Tabelle fehlt"));
    });
    main->show();
    settle(); // the start-up message's search fails
    ASSERT_EQ(messages.count(MessageKind::Error), 1);
    EXPECT_EQ(messages.boxes.back().text, QStringLiteral("Tabelle fehlt"));
    EXPECT_EQ(main->tarifList()->rowCount(), 1); // the grids stay empty
    QTest::mouseClick(main->findChild<QPushButton*>(QStringLiteral("BtnHelp")), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1);
}
