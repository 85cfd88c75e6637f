// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A main window and settings dialog on a small real tariff data set in a temporary program
// directory, with recorded message boxes, a settable clock and answers, and recorded addresses.
#include "QtPrint.h"
#include "TestDb.h"
#include "core/MessageService.h"
#include "core/ProgramDir.h"
#include "engine/TarifEngine.h"
#include "gui/TfrmMain.h"
#include "gui/TfrmSetup.h"
#include "settings/SettingsFile.h"
#include "shell/Desktop.h"
#include "tariffdb/TariffDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

// One call to the message service as it arrived, kept in call order in boxes so a test can check
// both what was shown and in which sequence.
struct RecordedBox
{
    MessageKind kind;
    QString text;
    MessageButtons buttons;
    QString caption;
};

class RecordingMessages : public MessageService
{
public:
    std::vector<RecordedBox> boxes;
    std::deque<MessageAnswer> answers; // next answers; empty: Ok / Yes

    // Records the box before answering, so it is counted even when a queued answer is used. Queued
    // answers are taken first in, first out. Once the queue is empty, a YesNo box gets Yes and any
    // other button set gets Ok. For example, queuing Yes and then No answers the first two
    // questions that way, and any later question gets the default again.
    MessageAnswer show(MessageKind kind, const QString& text, MessageButtons buttons,
                       const QString& caption) override
    {
        boxes.push_back({kind, text, buttons, caption});
        if (!answers.empty()) {
            const MessageAnswer a = answers.front();
            answers.pop_front();
            return a;
        }
        return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
    // Counts every box of one kind recorded since the fixture was built. The list is never cleared
    // between steps of a test.
    int count(MessageKind kind) const
    {
        return int(
            std::count_if(boxes.begin(), boxes.end(), [&](const RecordedBox& b) { return b.kind == kind; }));
    }
};

// Handles posted events (the window's deferred messages) until none are left.
inline void settle()
{
    // Makes a fixed five passes instead of checking whether events are still pending.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class UiTest : public ::testing::Test
{
protected:
    // A Monday morning.
    QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(10, 15, 0));
    // Read by the online probe on every call, so a test can change it partway through and the next
    // probe sees the new value.
    bool online = true;
    bool trayAvailable = true; // whether the desktop has a notification area
    QStringList opened;
    RecordingMessages messages;
    // Counted by the load and save callbacks handed to TfrmSetup in createWindows.
    int loads = 0;
    int saves = 0;

    // Declared before the objects built on its directories, so members are destroyed in reverse
    // order and it outlives all of them, including settingsFile, which TearDown does not reset.
    TestDataDir d;
    std::unique_ptr<SettingsFile> settingsFile;
    std::unique_ptr<TariffDatabase> db;
    std::unique_ptr<TarifEngine> engine;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<TfrmSetup> setup;

    void SetUp() override
    {
        // The program-wide hooks are installed before any data is written or any window exists, so
        // every construction already uses the recorder, the probe and the opener.
        SetProgramDir(d.programDir());
        SetMessageService(&messages);
        SetOnlineProbe([this] { return online; });
        SetUrlOpener([this](const QUrl& url) { opened << url.toString(); });
        d.provider(1, QStringLiteral("Deutsche Telekom"));
        d.provider(2, QStringLiteral("Sparwahl"));
        d.provider(3, QStringLiteral("Langtakt"));
        d.tarif(10, 2, QStringLiteral("01010"), QStringLiteral("InfoText"),
                QStringLiteral("'Mindestumsatz 1 Euro'"));
        d.period(10, QStringLiteral("1.49"), QStringLiteral("60"), QStringLiteral("1"));
        d.tarif(11, 1, QStringLiteral("01033"));
        d.period(11, QStringLiteral("3.9"), QStringLiteral("60"), QStringLiteral("60"));
        d.tarif(12, 3, QStringLiteral("01012"));
        d.period(12, QStringLiteral("1.0"), QStringLiteral("90"), QStringLiteral("NULL"));
        d.tarif(13, 2, QStringLiteral("01013"));
        d.period(13, QStringLiteral("1.2"), QStringLiteral("60"), QStringLiteral("NULL"));
        d.tarif(14, 2, QStringLiteral("09001234"));
        d.period(14, QStringLiteral("9.9"), QStringLiteral("60"), QStringLiteral("60"));
        d.writeFile(QStringLiteral("db.ini"), QByteArray());
        createWindows();
    }

    // Builds the objects in dependency order: settings over the program directory, the database
    // opened, the engine over the database, the main window, and the setup dialog over the main
    // window. Each assignment destroys the object it replaces.
    void createWindows()
    {
        settingsFile = std::make_unique<SettingsFile>(d.programDir());
        // The clocks capture this and read now on every call, so changing now later also moves the
        // time seen by the settings and the main window.
        settingsFile->setClock([this] { return now; });
        db = std::make_unique<TariffDatabase>(d.programDir(), d.dataDir());
        db->OpenTariffDatabase();
        engine = std::make_unique<TarifEngine>(*db);
        main = std::make_unique<TfrmMain>([this] { return now; });
        main->setTrayProbe([this] { return trayAvailable; });
        // The search and destination callbacks reach the engine through the member at call time,
        // so they follow a rebuilt engine.
        main->setSearch(
            [this](const TarifQuery& q, const QDate& today) { return engine->ListTarifs(q, today); });
        main->setDestinationSource([this] { return engine->DestinationNames(); });
        TfrmSetup::Store store{[this](SettingsHolder& h) {
                                   ++loads;
                                   settingsFile->LoadSettings(h);
                               },
                               [this](const SettingsHolder& h) {
                                   ++saves;
                                   settingsFile->SaveSettings(h);
                               }};
        setup = std::make_unique<TfrmSetup>(
            *main, store, std::make_unique<XdgAutostartStore>(d.programDir() + QStringLiteral("autostart")));
    }

    // Destroys in reverse dependency order: the dialog that refers to the main window goes first,
    // and the engine goes before the database it was built over. Events posted during destruction
    // are handled next. Only then are the global hooks cleared, so no later test calls back into
    // this fixture's members.
    void TearDown() override
    {
        setup.reset();
        main.reset();
        engine.reset();
        db.reset();
        settle();
        SetMessageService(nullptr);
        SetOnlineProbe({});
        SetUrlOpener({});
    }

    // Reads column c of every row of the tariff list, top to bottom. Each cell in that column must
    // have an item.
    QStringList column(int c) const
    {
        QStringList out;
        for (int r = 0; r < main->tarifList()->rowCount(); ++r)
            out << main->tarifList()->item(r, c)->text();
        return out;
    }
    // Gives -1 when no row has that prefix in column 0.
    int rowOf(const QString& vorwahl) const { return int(column(0).indexOf(vorwahl)); }
    // Chooses an entry the way the user does (which runs the selector's reaction).
    static void choose(QComboBox* box, int index)
    {
        // Setting the index alone does not emit activated, so the signal is emitted by hand with
        // the same index.
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    }
};

// One control of a window as a table row: its object name, its place in the parent's client
// area (not checked when null) and its text (not checked when null). A combo box's text is its
// items joined by "|".
struct Control
{
    const char* name;
    // A default QRect is null and skips the check; a rectangle of zero width and height is null
    // too, so it is never checked.
    QRect place;
    QString text;
};

// Check boxes and other buttons give their text, group boxes their title, labels their text, and
// combo boxes their items; any other widget gives an empty string. For example, a combo holding
// "A" and "B" gives "A|B".
inline QString textOf(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i)
            items << c->itemText(i);
        return items.join(u'|');
    }
    return QString();
}

inline void expectControls(QWidget* window, const std::vector<Control>& controls)
{
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        auto* w = window->findChild<QWidget*>(QString::fromLatin1(c.name));
        // ASSERT returns only from expectControls, so a missing control stops the checks of all
        // controls after it in the list.
        ASSERT_NE(w, nullptr);
        if (!c.place.isNull()) {
            EXPECT_EQ(w->geometry(), c.place);
        }
        // Only a null string skips the check; an empty string that is not null is still compared.
        if (!c.text.isNull()) {
            EXPECT_EQ(textOf(w), c.text);
        }
    }
}
