// SPDX-License-Identifier: GPL-3.0-or-later
// The own area code of the settings dialog and the number field of the main window: the target
// taken from a number, the digits to dial for the selected row, and regional tariffs.
#include "NumberCases.h"
#include "UiFixture.h"
#include "core/Formats.h"
#include "core/IniFile.h"
#include "tariffdb/Schema.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>

namespace {

class DialUi : public UiTest
{
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The open tables are locked: the rows go in while they are closed.
        setup.reset();
        main.reset();
        engine.reset();
        db.reset();
        d.tarif(20, 2, QStringLiteral("01020"), QStringLiteral("Ortsnetz, Fern"), QStringLiteral("0, 1"));
        d.period(20, QStringLiteral("2.0"), QStringLiteral("60"), QStringLiteral("60"));
        d.tarif(21, 3, QStringLiteral("01021"), QStringLiteral("Ortsnetz, Mobil"), QStringLiteral("0, 1"));
        d.period(21, QStringLiteral("9.0"), QStringLiteral("60"), QStringLiteral("60"));
        // A regional tariff for Berlin's area, cheaper than every other.
        d.tarif(22, 2, QStringLiteral("01022"), QStringLiteral("Bundesweit, AreaSheme"),
                QStringLiteral("0, 7"));
        d.period(22, QStringLiteral("0.5"), QStringLiteral("60"), QStringLiteral("60"));
        // A premium-rate dial-in number, never the cheapest here.
        d.tarif(23, 3, QStringLiteral("01909"), QStringLiteral("Fern, Mobil"), QStringLiteral("1, 1"));
        d.period(23, QStringLiteral("50.0"), QStringLiteral("60"), QStringLiteral("60"));
        d.exec(AreaCodeTableDef(),
               QStringLiteral("INSERT INTO areacode (ShemeID, AreaCode) VALUES (7, '030')"));
        createWindows();
        main->show();
        settle();
    }
    // Enters the own area code in the dialog and closes it the way the user does.
    void storeAreaCode(const QString& code)
    {
        setup->ShowDialog();
        setup->edAreaCode()->setText(code);
        QTest::mouseClick(setup->findChild<QPushButton*>(QStringLiteral("BtnSaveSetup")), Qt::LeftButton);
    }
    void type(const QString& number)
    {
        main->edNumber()->clear();
        QTest::keyClicks(main->edNumber(), number);
    }
};

} // namespace

TEST_F(DialUi, TheOwnAreaCodeListsTheRegionalTariffsThatCoverIt)
{
    EXPECT_EQ(rowOf(QStringLiteral("01022")), -1);
    storeAreaCode(QStringLiteral("030"));
    EXPECT_FALSE(setup->isVisible());
    EXPECT_EQ(main->query().CallerAreaCode, QStringLiteral("030")); // the round-the-clock table's too
    EXPECT_EQ(rowOf(QStringLiteral("01022")), 0);
    EXPECT_EQ(
        settingsFile->readPlain().readString(QStringLiteral("Settings"), QStringLiteral("AreaCode"), {}),
        QStringLiteral("030"));
    storeAreaCode(QStringLiteral("089"));
    EXPECT_EQ(rowOf(QStringLiteral("01022")), -1);
    // Emptied: today's search exactly, and no key left behind.
    storeAreaCode(QString());
    EXPECT_TRUE(main->query().CallerAreaCode.isEmpty());
    EXPECT_FALSE(settingsFile->readPlain().hasKey(QStringLiteral("Settings"), QStringLiteral("AreaCode")));
}

TEST_F(DialUi, AMalformedAreaCodeIsRefusedInTheDialogAndNeverStored)
{
    storeAreaCode(QStringLiteral("0331"));
    const int s = saves;
    storeAreaCode(QStringLiteral("331"));
    // The dialog stays open with its reason; nothing is saved.
    EXPECT_TRUE(setup->isVisible());
    EXPECT_EQ(setup->areaCodeMessage()->text(), AreaCodeRefusal());
    EXPECT_TRUE(setup->areaCodeMessage()->isVisible());
    EXPECT_EQ(saves, s);
    QTest::keyClick(setup.get(), Qt::Key_Escape);
    EXPECT_TRUE(setup->isVisible());
    EXPECT_EQ(main->query().CallerAreaCode, QStringLiteral("0331"));
    setup->edAreaCode()->setText(QStringLiteral("0331"));
    EXPECT_TRUE(setup->areaCodeMessage()->text().isEmpty());
    QTest::keyClick(setup.get(), Qt::Key_Escape);
    EXPECT_FALSE(setup->isVisible());
    EXPECT_EQ(saves, s + 1);
}

TEST_F(DialUi, ANumberSwitchesTheTargetAndShowsTheDigitsToDial)
{
    storeAreaCode(QStringLiteral("030"));
    const QRect list = main->tarifList()->geometry();
    QWidget* dialRow = main->dialLabel()->parentWidget();
    EXPECT_TRUE(dialRow->isHidden());

    main->cbTarget()->setCurrentIndex(1);
    type(QStringLiteral("030 123 45 67"));
    EXPECT_EQ(main->cbTarget()->currentIndex(), 0);
    EXPECT_FALSE(dialRow->isHidden());
    EXPECT_EQ(main->dialLabel()->text(), QStringLiteral("Wählen: 01022 030 1234567"));
    EXPECT_EQ(main->dialDigits(), QStringLiteral("010220301234567"));
    // The list gives the row its room; nothing overlaps.
    EXPECT_LT(main->tarifList()->geometry().bottom(), main->compareList()->geometry().top());
    EXPECT_LT(main->compareList()->geometry().bottom(), dialRow->geometry().top());
    EXPECT_LT(dialRow->geometry().bottom(), main->cbIgnore0190()->geometry().top());

    // Another row selected: its prefix.
    main->tarifList()->setCurrentCell(rowOf(QStringLiteral("01013")), 0);
    EXPECT_EQ(main->dialDigits(), QStringLiteral("010130301234567"));

    type(QStringLiteral("+49 171 1234567"));
    EXPECT_EQ(main->cbTarget()->currentIndex(), 2);
    EXPECT_EQ(main->dialLabel()->text(), QStringLiteral("Wählen: 01021 0171 1234567"));

    // The button and Ctrl+C copy the digits alone.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(main->btnCopyDial(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0102101711234567"));
    QGuiApplication::clipboard()->clear();
    main->activateWindow();
    main->tarifList()->setFocus();
    QTest::keyClick(main->tarifList(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0102101711234567"));

    // A refused number says why and leaves the search as it was.
    const QStringList before = column(0);
    type(QStringLiteral("0800 1234567"));
    EXPECT_EQ(main->cbTarget()->currentIndex(), 2);
    EXPECT_EQ(column(0), before);
    EXPECT_TRUE(main->dialLabel()->text().contains(QStringLiteral("kostenlos")));
    EXPECT_TRUE(main->btnCopyDial()->isHidden());
    EXPECT_TRUE(main->dialDigits().isEmpty());

    // Emptied: the window as it was, the target kept.
    main->edNumber()->clear();
    EXPECT_TRUE(dialRow->isHidden());
    EXPECT_EQ(main->tarifList()->geometry(), list);
    EXPECT_EQ(main->cbTarget()->currentIndex(), 2);
}

// A 0190/0900 row is a premium-rate dial-in number, not a carrier prefix: selected, the dial line
// says that no number is dialled through it, and there is nothing to copy.
TEST_F(DialUi, NoNumberIsDialledThroughAPremiumDialIn)
{
    storeAreaCode(QStringLiteral("030"));
    type(QStringLiteral("030 1234567"));
    const int premium = rowOf(QStringLiteral("01909"));
    ASSERT_GE(premium, 0);
    main->tarifList()->setCurrentCell(premium, 0);
    EXPECT_EQ(main->dialLabel()->text(),
              QStringLiteral("Über eine 0190/0900-Einwahlnummer wird keine Rufnummer gewählt."));
    EXPECT_TRUE(main->dialDigits().isEmpty());
    EXPECT_TRUE(main->btnCopyDial()->isHidden());
    main->tarifList()->setCurrentCell(0, 0);
    EXPECT_EQ(main->dialLabel()->text(), QStringLiteral("Wählen: 01022 030 1234567"));
    EXPECT_FALSE(main->btnCopyDial()->isHidden());
}

// Ctrl+C with the focus still in the number field copies the digits to dial, unless text is
// selected there: then the selection, as in any field.
TEST_F(DialUi, CtrlCInTheNumberFieldCopiesTheDigits)
{
    storeAreaCode(QStringLiteral("030"));
    main->activateWindow();
    type(QStringLiteral("030 1234567"));
    main->edNumber()->setFocus();
    main->edNumber()->deselect();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(main->edNumber(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("010220301234567"));
    main->edNumber()->setSelection(0, 3);
    QTest::keyClick(main->edNumber(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("030"));
}

TEST_F(DialUi, TheWindowReadsEveryNumberAsTheRuleDoes)
{
    storeAreaCode(QString::fromLatin1(kOwnAreaCode));
    for (const NumberCase& c : NumberCases()) {
        SCOPED_TRACE(c.text);
        const int targetBefore = main->cbTarget()->currentIndex();
        // Pasted whole: typed, a refused number's valid beginning would already have searched.
        main->edNumber()->setText(QString::fromUtf8(c.text));
        if (c.target < 0) {
            EXPECT_EQ(main->cbTarget()->currentIndex(), targetBefore);
            EXPECT_TRUE(main->dialLabel()->text().contains(QString::fromUtf8(c.national)));
            EXPECT_TRUE(main->dialDigits().isEmpty());
            continue;
        }
        EXPECT_EQ(main->cbTarget()->currentIndex(), c.target);
        const TarifResult& r = main->result();
        if (r.Rows.empty()) {
            EXPECT_TRUE(main->dialDigits().isEmpty());
            continue;
        }
        EXPECT_EQ(main->dialDigits(), r.Rows.front().Vorwahl + QString::fromLatin1(c.national));
    }
}
