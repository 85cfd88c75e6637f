// The yardstick of bench/startup: the smallest Qt Widgets window that shows a text. Reports
// like the program does when KALVENTO_STARTUP_PROBE names a file: the wall-clock time in
// milliseconds once the window has been painted, and the resident memory in kilobytes.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QTimer>

namespace {

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Kalvento"));
    window.resize(492, 376);
    window.show();
    QTimer::singleShot(0, &window, [&window] {
        window.repaint();
        QFile out(qEnvironmentVariable("KALVENTO_STARTUP_PROBE"));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' +
                      QByteArray::number(qint64(residentKilobytes())) + '\n');
        QCoreApplication::exit(0);
    });
    return app.exec();
}
