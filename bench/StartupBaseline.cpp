// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick of bench/startup: the smallest Qt Widgets window that shows a text. Reports
// like the program does when KALVENTO_STARTUP_PROBE names a file: the wall-clock time in
// milliseconds once the window's first paint has reached the window system, and the resident
// memory in kilobytes at that moment.
#include <QApplication>
#include <QDateTime>
#include <QEvent>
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

// Writes the probe once the first paint is out: the paint event arms a zero timer, which
// fires after the window system has the pixels.
class FirstPaintProbe : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            QTimer::singleShot(0, this, [] {
                QFile out(qEnvironmentVariable("KALVENTO_STARTUP_PROBE"));
                if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    out.write(QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' +
                              QByteArray::number(qint64(residentKilobytes())) + '\n');
                out.close();
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool m_done = false;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Kalvento"));
    window.resize(492, 376);
    FirstPaintProbe probe;
    window.installEventFilter(&probe);
    window.show();
    return app.exec();
}
