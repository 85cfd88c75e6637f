// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/KalventoApplication.h"

#include "core/Errors.h"
#include "core/MessageService.h"
#include "gui/Accessibility.h"
#include "gui/UiStyle.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

KalventoApplication::KalventoApplication(int& argc, char** argv) : QApplication(argc, argv) {}

// Every event passes through notify, so an exception thrown by any handler is caught here and
// shown instead of ending the program.
bool KalventoApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    // After an exception the event counts as not handled.
    return false;
}

void ShowCurrentException()
{
    try {
        // Rethrowing the exception being handled lets the catch clauses below sort it by type;
        // called outside a catch block, this throw ends the program through std::terminate.
        throw;
    } catch (const KalventoError& e) {
        ShowMessage(MessageKind::Error, e.message());
    } catch (const std::exception& e) {
        ShowMessage(MessageKind::Error, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowMessage(MessageKind::Error, QStringLiteral("Unbekannter Fehler"));
    }
}

void SetupUiEnvironment(QApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The translator is owned by the application and is only installed when the German qtbase
    // translation loads.
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::German), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
    // One look everywhere, so the buttons' face colours and the grids show as designed.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    InstallFontSubstitutes();
    InstallAccessibleInterfaces();
}
