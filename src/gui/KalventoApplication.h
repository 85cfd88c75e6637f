// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QApplication>

// The application with the program's general error handler: an exception that leaves an event
// handler is shown in an error box, and the program goes on.
class KalventoApplication : public QApplication
{
    Q_OBJECT
public:
    KalventoApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows the exception being handled in an error box; for use inside a catch block.
void ShowCurrentException();

// The German texts of the toolkit's standard buttons and dialogs; the fonts the windows ask for.
void SetupUiEnvironment(QApplication& app);
