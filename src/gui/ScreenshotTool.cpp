// Renders the main window, the settings dialog and the info dialog to PNG files, for the
// documentation. Run under an X server (xvfb-run) with KALVENTO_HOME pointing at a copy of the
// demo data; the first argument is the output directory.
#include "gui/KalventoApplication.h"
#include "gui/Startup.h"
#include "gui/TfrmInfo.h"
#include "gui/TfrmMain.h"
#include "gui/TfrmSetup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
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

} // namespace

int main(int argc, char** argv)
{
    KalventoApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvento"));
    SetupUiEnvironment(app);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    // The record of an installed program is none of the pictures' business.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QDir::tempPath() + QStringLiteral("/kalvento-shots"));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QDir::tempPath() + QStringLiteral("/kalvento-shots"));

    KalventoProgram program;
    TfrmMain& main = program.main();
    // A working-day morning shows a full list.
    const QDate today = QDate::currentDate();
    const QDate workday = today.addDays(today.dayOfWeek() > 5 ? 8 - today.dayOfWeek() : 0);
    main.setClock([workday] { return QDateTime(workday, QTime(10, 15)); });
    main.show();
    settle(500);
    bool ok = save(main, out + QStringLiteral("/main-window.png"));

    program.setup().ShowDialog();
    ok = save(program.setup(), out + QStringLiteral("/settings-dialog.png")) && ok;
    program.setup().hide();

    TfrmInfo info(&main);
    info.show();
    ok = save(info, out + QStringLiteral("/info-dialog.png")) && ok;
    return ok ? 0 : 1;
}
