// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the main window (also with a number entered, at home and abroad), the settings dialog, the info
// dialog and the print preview to PNG files, for the documentation, first under the desktop's palette, then
// under a dark one
// ("-dark"). Run under an X server (xvfb-run) with KALVENTO_HOME pointing at a copy of the demo
// data; the first argument is the output directory. With a second argument "2x" (run with
// QT_SCALE_FACTOR=2) every window is rendered once, into *-2x.png, at its device pixels.
#include "gui/KalventoApplication.h"
#include "gui/Startup.h"
#include "gui/TfrmInfo.h"
#include "gui/TfrmMain.h"
#include "gui/TfrmReportPreview.h"
#include "gui/TfrmSetup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>

namespace {

void settle(int ms = 300)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool save(QWidget& w, const QString& path)
{
    settle();
    // Lossless at the strongest compression: the pictures go into the repository.
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32).save(path, "PNG", 0);
}

QPalette darkPalette()
{
    QPalette p(QColor(53, 53, 53), QColor(45, 45, 48));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    p.setColor(QPalette::WindowText, QColor(235, 235, 235));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    KalventoApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvento"));
    SetupUiEnvironment(app);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    // The record of an installed program is none of the pictures' business.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QDir::tempPath() + QStringLiteral("/kalvento-shots"));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope,
                       QDir::tempPath() + QStringLiteral("/kalvento-shots"));

    KalventoProgram program;
    TfrmMain& main = program.main();
    // A working-day morning shows a full list.
    const QDate today = QDate::currentDate();
    const QDate workday = today.addDays(today.dayOfWeek() > 5 ? 8 - today.dayOfWeek() : 0);
    main.setClock([workday] { return QDateTime(workday, QTime(10, 15)); });
    main.show();
    settle(500);
    const bool twice = argc > 2 && QByteArray(argv[2]) == "2x";
    const QStringList suffixes =
        twice ? QStringList{QStringLiteral("-2x")} : QStringList{QString(), QStringLiteral("-dark")};

    bool ok = true;
    for (const QString& suffix : suffixes) {
        if (suffix == u"-dark")
            QApplication::setPalette(darkPalette());
        main.edNumber()->clear();
        main.setTarifTarget(0);
        program.setup().setCallerAreaCode(QString());
        main.ListTarifs();
        main.activateWindow();
        ok = save(main, out + QStringLiteral("/main-window") + suffix + QStringLiteral(".png")) && ok;

        // A caller in Berlin with a Berlin number: the regional offers and the digits to dial.
        program.setup().setCallerAreaCode(QStringLiteral("030"));
        main.ListTarifs();
        main.edNumber()->setText(QStringLiteral("030 1234567"));
        ok = save(main, out + QStringLiteral("/main-window-number") + suffix + QStringLiteral(".png")) && ok;

        // A mobile number in Turkey: "Ausland" and its destination, the digits and the place.
        program.setup().setCallerAreaCode(QString());
        main.edNumber()->setText(QStringLiteral("+90 532 123 45 67"));
        ok = save(main, out + QStringLiteral("/main-window-abroad") + suffix + QStringLiteral(".png")) && ok;

        program.setup().ShowDialog();
        ok = save(program.setup(),
                  out + QStringLiteral("/settings-dialog") + suffix + QStringLiteral(".png")) &&
             ok;
        program.setup().hide();

        TfrmInfo info(&main);
        info.show();
        ok = save(info, out + QStringLiteral("/info-dialog") + suffix + QStringLiteral(".png")) && ok;
        info.hide();

        Q_EMIT main.reportRequested();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* preview = qobject_cast<TfrmReportPreview*>(w); preview && preview->isVisible()) {
                preview->bbZoomIn()->setFocus();
                ok = save(*preview,
                          out + QStringLiteral("/report-preview") + suffix + QStringLiteral(".png")) &&
                     ok;
                preview->hide();
            }
        }
    }
    return ok ? 0 : 1;
}
