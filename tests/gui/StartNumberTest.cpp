// SPDX-License-Identifier: GPL-3.0-or-later
// A number handed to the program at its start or by a later start (a tel: link, --number): the
// arguments that carry one, and the window taking it as if typed.
#include "UiFixture.h"
#include "gui/Startup.h"

#include <QLineEdit>

TEST(StartArgumentsTest, TakeOneNumberAndRefuseEverythingElseWithALine)
{
    const QString tooLong(201, u'1');
    const struct
    {
        QStringList arguments;
        const char* number;
        const char* error; // part of the line
    } cases[] = {
        {{}, "", nullptr},
        {{"tel:+49-30-1234567"}, "tel:+49-30-1234567", nullptr},
        {{"TEL:+4930%201234567"}, "TEL:+4930%201234567", nullptr},
        {{"tel:+44-20-7946-0018;ext=12"}, "tel:+44-20-7946-0018;ext=12", nullptr}, // the field refuses it
        {{"tel:"}, "tel:", nullptr},
        {{"--number", " 030 1234567 "}, "030 1234567", nullptr},
        {{"--number=0171/1234567"}, "0171/1234567", nullptr},
        {{"--number"}, nullptr, "Nach --number fehlt die Rufnummer."},
        {{"--number="}, nullptr, "Nach --number fehlt die Rufnummer."},
        {{"--number", tooLong}, nullptr, "länger als 200 Zeichen"},
        {{"030 1234567"}, nullptr, "Unbekanntes Argument \"030 1234567\""},
        {{"--nummer", "030"}, nullptr, "Unbekanntes Argument \"--nummer\""},
        {{"tel:030", "--number", "040"}, nullptr, "nur eine Rufnummer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const StartArguments got = ReadStartArguments(c.arguments);
        if (c.error) {
            EXPECT_TRUE(got.error.contains(QString::fromUtf8(c.error))) << got.error.toStdString();
            EXPECT_TRUE(got.number.isEmpty());
        } else {
            EXPECT_EQ(got.error, QString());
            EXPECT_EQ(got.number, QString::fromUtf8(c.number));
        }
    }
}

TEST_F(UiTest, ANumberHandedOverGoesIntoTheFieldAndBringsTheWindowBack)
{
    main->show();
    settle();
    main->cbTarget()->setCurrentIndex(0);
    main->hide(); // in the tray

    main->takeNumber(QStringLiteral("0171 1234567"));
    settle();
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->edNumber()->text(), QStringLiteral("0171 1234567"));
    // Read as typed: the target follows the number.
    EXPECT_EQ(main->cbTarget()->currentIndex(), 2);

    // Minimised: restored.
    main->showMinimized();
    settle();
    main->takeNumber(QStringLiteral("030 1234567"));
    settle();
    EXPECT_FALSE(main->isMinimized());
    EXPECT_EQ(main->edNumber()->text(), QStringLiteral("030 1234567"));
    EXPECT_EQ(main->cbTarget()->currentIndex(), 1);
}
