// SPDX-License-Identifier: GPL-3.0-or-later
// Calls abroad in the main window on the demo data set: the target "Ausland" with its "Land"
// selector, and the stored destination.
#include "ForeignNumberCases.h"
#include "UiFixture.h"
#include "core/IniFile.h"
#include "tariffdb/CsvImport.h"
#include "tariffdb/Schema.h"

#include <QAccessible>
#include <QLineEdit>

namespace {

class AbroadUi : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The open tables are locked: the demo set goes in while they are closed.
        closeWindows();
        ImportCsv(QStringLiteral(KALVENTO_SOURCE_DIR "/data/de"), d.dataDir());
        // A destination without any offer.
        d.exec(ZieleTableDef(), QStringLiteral("INSERT INTO Ziele (Ziel, Name) VALUES ('353', 'Irland')"));
        createWindows();
        main->show();
        settle();
    }
    void closeWindows()
    {
        setup.reset();
        main.reset();
        engine.reset();
        db.reset();
    }
    // The engine's answer to the same question, by the window's other selectors.
    TarifResult engineAnswer(const QString& destination) const
    {
        TarifQuery q = main->query();
        q.Target = kTargetAbroad;
        q.Destination = destination;
        return engine->ListTarifs(q, now.date());
    }
    static QStringList prefixes(const TarifResult& r)
    {
        QStringList out;
        for (const TarifRow& row : r.Rows)
            out << row.Vorwahl;
        return out;
    }
    QString numberLine() const { return main->findChild<QLabel*>(QStringLiteral("NumberText"))->text(); }
    QStringList landEntries() const
    {
        QStringList out;
        for (int i = 0; i < main->cbLand()->count(); ++i)
            out << main->cbLand()->itemText(i);
        return out;
    }
    void chooseLand(const QString& name)
    {
        const int i = main->cbLand()->findText(name);
        ASSERT_GE(i, 0) << name.toStdString();
        main->cbLand()->setCurrentIndex(i);
    }
};

} // namespace

TEST_F(AbroadUi, AuslandChosenListsTheDestinationsOffers)
{
    QComboBox* target = main->cbTarget();
    ASSERT_EQ(target->count(), 4);
    EXPECT_EQ(target->itemText(3), QStringLiteral("Ausland"));
    EXPECT_TRUE(main->cbLand()->isHidden());
    // The domestic selectors keep their places.
    EXPECT_EQ(target->geometry(), QRect(10, 35, 101, 21));
    EXPECT_EQ(main->cbDauer()->geometry(), QRect(121, 35, 111, 21));

    choose(target, 3);
    EXPECT_FALSE(main->cbLand()->isHidden());
    EXPECT_TRUE(main->result().Rows.empty()); // no destination chosen yet
    EXPECT_EQ(landEntries(), QStringList({"Frankreich", "Großbritannien", "Irland", "Italien", "Niederlande",
                                          "Österreich", "Polen", "Schweiz", "Spanien", "Tschechien", "Türkei",
                                          "Türkei Mobilfunk", "USA/Kanada"}));
    EXPECT_TRUE(main->cbLand()->isEditable());
    // Read by its label, and reached by Tab right after the target.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(main->cbLand())->text(QAccessible::Name),
              QStringLiteral("Land"));
    main->activateWindow();
    main->cbTarget()->setFocus();
    QTest::keyClick(main->cbTarget(), Qt::Key_Tab);
    EXPECT_TRUE(main->cbLand()->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == main->cbLand());

    for (const auto& [name, ziel] :
         {std::pair{"Türkei", "90"}, std::pair{"Türkei Mobilfunk", "905"}, std::pair{"USA/Kanada", "1"}}) {
        SCOPED_TRACE(name);
        chooseLand(QString::fromUtf8(name));
        EXPECT_EQ(main->query().Target, kTargetAbroad);
        EXPECT_EQ(main->query().Destination, QLatin1String(ziel));
        const TarifResult expected = engineAnswer(QLatin1String(ziel));
        ASSERT_FALSE(expected.Rows.empty());
        EXPECT_EQ(column(0), prefixes(expected));
        EXPECT_EQ(main->result().Comparison.has_value(), expected.Comparison.has_value());
    }

    // A typed name chooses its destination whatever its letter case; another text is given back.
    main->cbLand()->setEditText(QStringLiteral("österreich"));
    Q_EMIT main->cbLand()->lineEdit()->editingFinished();
    EXPECT_EQ(main->query().Destination, QStringLiteral("43"));
    EXPECT_EQ(main->cbLand()->currentText(), QStringLiteral("Österreich"));
    main->cbLand()->setEditText(QStringLiteral("Atlantis"));
    Q_EMIT main->cbLand()->lineEdit()->editingFinished();
    EXPECT_EQ(main->cbLand()->currentText(), QStringLiteral("Österreich"));

    // Back home: the selector goes, the destination is kept for the next time.
    choose(target, 1);
    EXPECT_TRUE(main->cbLand()->isHidden());
    EXPECT_TRUE(main->query().Destination.isEmpty());
    choose(target, 3);
    EXPECT_EQ(main->query().Destination, QStringLiteral("43"));
}

TEST_F(AbroadUi, TheStoredDestinationComesBackAndReadsAsOrtsnetzWithoutIt)
{
    choose(main->cbTarget(), 3);
    chooseLand(QStringLiteral("Türkei Mobilfunk"));
    setup->SaveSettings();
    const IniFile stored = settingsFile->readPlain();
    EXPECT_EQ(stored.readInteger(QStringLiteral("Settings"), QStringLiteral("TarifTarget"), -1), 3);
    EXPECT_EQ(stored.readString(QStringLiteral("Settings"), QStringLiteral("TarifZiel"), {}),
              QStringLiteral("905"));

    closeWindows();
    createWindows();
    EXPECT_EQ(main->cbTarget()->currentIndex(), 3);
    EXPECT_EQ(main->query().Destination, QStringLiteral("905"));
    main->show();
    settle();
    EXPECT_FALSE(main->cbLand()->isHidden());
    EXPECT_EQ(main->cbLand()->currentText(), QStringLiteral("Türkei Mobilfunk"));
    EXPECT_EQ(main->result().Rows.size(), engineAnswer(QStringLiteral("905")).Rows.size());

    // A Ziel the data set does not know: "Ortsnetz".
    settingsFile->EditSettings([](IniFile& ini) {
        ini.writeString(QStringLiteral("Settings"), QStringLiteral("TarifZiel"), QStringLiteral("999"));
    });
    closeWindows();
    createWindows();
    EXPECT_EQ(main->cbTarget()->currentIndex(), 0);
    EXPECT_TRUE(main->cbLand()->isHidden());
}

// A data set without destinations: three targets, and a stored destination reads as "Ortsnetz".
TEST_F(UiTest, WithoutDestinationsTheTargetAbroadReadsAsOrtsnetz)
{
    settingsFile->EditSettings([](IniFile& ini) {
        ini.writeInteger(QStringLiteral("Settings"), QStringLiteral("TarifTarget"), 3);
        ini.writeString(QStringLiteral("Settings"), QStringLiteral("TarifZiel"), QStringLiteral("90"));
    });
    setup.reset();
    main.reset();
    createWindows();
    EXPECT_EQ(main->cbTarget()->count(), 3);
    EXPECT_EQ(main->cbTarget()->currentIndex(), 0);
    EXPECT_TRUE(main->cbLand()->isHidden());
}

// The table of foreign numbers pasted into "Rufnummer": the destination, the digits and the first
// offer as the engine gives them for the same question; a refusal leaves the search as it was,
// and a number without offers (no Ziel of the data set begins it, or its destination has none)
// says so with the grids empty.
TEST_F(AbroadUi, EveryForeignNumberGivesWhatTheEngineAnswers)
{
    for (const ForeignNumberCase& c : ForeignNumberCases()) {
        SCOPED_TRACE(c.text);
        const QStringList before = column(0);
        const int targetBefore = main->cbTarget()->currentIndex();
        main->edNumber()->setText(QString::fromUtf8(c.text));
        if (!c.international) {
            EXPECT_EQ(main->cbTarget()->currentIndex(), targetBefore);
            EXPECT_EQ(column(0), before);
            EXPECT_TRUE(main->dialLabel()->text().contains(QString::fromUtf8(c.groupsOrRefusal)))
                << main->dialLabel()->text().toStdString();
            EXPECT_TRUE(main->dialDigits().isEmpty());
            continue;
        }
        const QString international = QString::fromLatin1(c.international);
        EXPECT_EQ(numberLine(), QString::fromUtf8(c.shown));
        const std::optional<Destination> destination = engine->FindDestination(international);
        if (!destination) {
            EXPECT_EQ(main->cbTarget()->currentIndex(), targetBefore);
            EXPECT_TRUE(main->result().Rows.empty());
            EXPECT_EQ(main->dialLabel()->text(),
                      QStringLiteral("Für %1 sind keine Tarife bekannt").arg(QString::fromUtf8(c.country)));
            continue;
        }
        EXPECT_EQ(main->cbTarget()->currentIndex(), kTargetAbroad);
        EXPECT_EQ(main->cbLand()->currentText(), destination->Name);
        EXPECT_EQ(main->query().Destination, international);
        const TarifResult expected = engineAnswer(international);
        EXPECT_EQ(prefixes(main->result()), prefixes(expected));
        if (expected.Rows.empty()) {
            EXPECT_EQ(main->dialLabel()->text(),
                      QStringLiteral("Für %1 sind keine Tarife bekannt").arg(destination->Name));
            EXPECT_TRUE(main->dialDigits().isEmpty());
            continue;
        }
        const QString groups = QString::fromUtf8(c.groupsOrRefusal);
        const QString& prefix = expected.Rows.front().Vorwahl;
        EXPECT_EQ(main->dialLabel()->text(), QStringLiteral("Wählen: ") + prefix + u' ' + groups);
        EXPECT_EQ(main->dialDigits(), prefix + QString(groups).remove(u' '));
    }
}

// The digits to dial belong to the number's own target and destination: another one chosen by
// hand lists its offers but dials nothing.
TEST_F(AbroadUi, ADestinationChosenByHandDialsNotTheNumber)
{
    main->edNumber()->setText(QStringLiteral("+90 532 123 45 67"));
    EXPECT_EQ(main->cbLand()->currentText(), QStringLiteral("Türkei Mobilfunk"));
    EXPECT_FALSE(main->dialDigits().isEmpty());

    chooseLand(QStringLiteral("Türkei"));
    EXPECT_EQ(main->query().Destination, QStringLiteral("90"));
    EXPECT_EQ(column(0), prefixes(engineAnswer(QStringLiteral("90"))));
    EXPECT_TRUE(main->dialDigits().isEmpty());
    EXPECT_EQ(main->dialLabel()->text(),
              QStringLiteral("Die Rufnummer gehört nicht zu diesem Gesprächsziel."));
    choose(main->cbTarget(), 0);
    EXPECT_TRUE(main->dialDigits().isEmpty());

    // The number typed again: its destination again, and its digits.
    main->edNumber()->setText(QStringLiteral("+90 532 123 45 68"));
    EXPECT_EQ(main->cbTarget()->currentIndex(), kTargetAbroad);
    EXPECT_EQ(main->query().Destination, QStringLiteral("905321234568"));
    EXPECT_TRUE(main->dialDigits().endsWith(QStringLiteral("00905321234568")));
}

// After a number abroad that emptied the grids, the next number of the same target, or an
// emptied field, lists the selectors' offers again.
TEST_F(AbroadUi, TheListComesBackAfterANumberWithoutOffers)
{
    main->edNumber()->setText(QStringLiteral("0171 1234567"));
    const QStringList mobile = column(0);
    ASSERT_FALSE(main->result().Rows.empty());
    main->edNumber()->setText(QStringLiteral("+32 2 123 45 67"));
    EXPECT_TRUE(main->result().Rows.empty());
    EXPECT_EQ(main->cbTarget()->currentIndex(), 2);
    main->edNumber()->setText(QStringLiteral("0171 7654321"));
    EXPECT_EQ(column(0), mobile);

    main->edNumber()->setText(QStringLiteral("+32 2 123 45 67"));
    main->edNumber()->clear();
    EXPECT_EQ(column(0), mobile);

    // The hour's search leaves the number without offers as it is.
    now = QDateTime(now.date(), QTime(10, 59, 59));
    main->MainTimerTimer();
    main->edNumber()->setText(QStringLiteral("+32 2 123 45 67"));
    ASSERT_TRUE(main->result().Rows.empty());
    now = now.addSecs(1);
    main->MainTimerTimer();
    EXPECT_TRUE(main->result().Rows.empty());
}

// An installed data set brings destinations, or takes them away: "Ausland" comes and goes with
// them, and a destination the new set lacks leaves "Ortsnetz".
TEST_F(UiTest, AnInstalledDataSetBringsOrTakesTheDestinations)
{
    std::vector<Destination> destinations;
    main->setDestinationSource([&] { return destinations; });
    EXPECT_EQ(main->cbTarget()->count(), 3);

    destinations = {{QStringLiteral("90"), QStringLiteral("Türkei"), 0},
                    {QStringLiteral("43"), QStringLiteral("Österreich"), 0}};
    main->ReloadDestinations();
    ASSERT_EQ(main->cbTarget()->count(), 4);
    main->setTarifZiel(QStringLiteral("90"));
    main->setTarifTarget(kTargetAbroad);
    EXPECT_EQ(main->cbLand()->currentText(), QStringLiteral("Türkei"));

    destinations.pop_back();
    main->ReloadDestinations();
    EXPECT_EQ(main->cbTarget()->currentIndex(), kTargetAbroad); // its destination is still there
    destinations = {{QStringLiteral("43"), QStringLiteral("Österreich"), 0}};
    main->ReloadDestinations();
    EXPECT_EQ(main->cbTarget()->currentIndex(), 0);
    EXPECT_TRUE(main->tarifZiel().isEmpty());
    destinations.clear();
    main->ReloadDestinations();
    EXPECT_EQ(main->cbTarget()->count(), 3);
}
