// SPDX-License-Identifier: GPL-3.0-or-later
// Widget tests run offscreen inside the program's own application class, so the general error
// handler and the German button texts are those of the program.
#include "gui/KalventoApplication.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    KalventoApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvento"));
    QApplication::setQuitOnLastWindowClosed(false);
    SetupUiEnvironment(app);
    // The record of the installed program goes into a temporary place, never the user's own.
    QTemporaryDir config;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path() + QStringLiteral("/user"));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope,
                       config.path() + QStringLiteral("/system"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
