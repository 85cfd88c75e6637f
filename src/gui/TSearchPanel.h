// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "engine/PhoneNumber.h"
#include "engine/TarifQuery.h"
#include "engine/TarifRow.h"

#include <QDateTime>
#include <QObject>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShortcut;
class QTableWidget;
class QWidget;

// The search half of the main window: the four selectors of a tariff search (target, duration,
// hour, kind of day), the "Rufnummer" field, the line with the digits to dial and its copy button,
// and what turns them into a TarifQuery. The window keeps its frame (logo, buttons, grids, tray,
// timer) and asks this panel for the query.
//
// The controls are made into the window's own parents (the selectors into the tariff panel, the
// number field into the row of buttons under the logo), at the places they always had: the panel
// is no container of its own, so the window looks and reads to a screen reader as before. It is
// made in two steps that keep the controls' order among the window's other children.
class TSearchPanel : public QObject
{
    Q_OBJECT
public:
    // result: the result the window shows, which the dial line reads; it outlives the panel.
    TSearchPanel(const TarifResult& result, QObject* parent);

    // The labels and the four selectors, into the tariff panel.
    void createSelectors(QWidget* tarifPanel);
    // The number field between the settings and info buttons, and the dial line under the
    // comparison row, which takes its height from the result list while it shows.
    void createNumberControls(QWidget* window, QWidget* tarifPanel, QWidget* buttonBefore,
                              QWidget* buttonAfter, QTableWidget* tarifList, QTableWidget* compareList);
    // The selectors read by a screen reader by their labels.
    void setupAccessibility(QWidget* tarifPanel);

    // The query made of the selectors' current values; the 0190/0900 choice is the window's.
    TarifQuery query() const;
    // The hour and the kind of day follow the clock whenever the window is shown.
    void followClock(const QDateTime& now);

    // The caller's own area code (valid or empty), which the search and the number field read.
    QString callerAreaCode() const;
    void setCallerAreaCode(const QString& code);

    // The digits to dial for the selected row and the number entered; empty when there is no
    // number, it was refused, or no row is listed.
    QString dialDigits() const;
    // Puts dialDigits() on the clipboard (the copy button and Ctrl+C).
    void CopyDial();
    // Shows the dial line for the number and the selected row (after every new result).
    void showDial();

    QComboBox* cbTarget() const { return m_cbTarget; }
    QComboBox* cbDauer() const { return m_cbDauer; }
    QComboBox* cbZeit() const { return m_cbZeit; }
    QComboBox* cbDayRange() const { return m_cbDayRange; }
    QLineEdit* edNumber() const { return m_edNumber; }
    QLabel* dialLabel() const { return m_dialText; }
    QPushButton* btnCopyDial() const { return m_btnCopyDial; }

Q_SIGNALS:
    // The user chose a target, an hour or a kind of day, or a number changed the target.
    void searchRequested();
    // The user chose another duration: the shown result is ranked again.
    void rankRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* makeSelector(QWidget* tarifPanel, const char* name, const QStringList& entries, int x,
                            int width);
    void readNumber();

    const TarifResult& m_result;
    // The number field read with the own area code: a number, or the reason it was refused.
    NumberReading m_number;

    QComboBox* m_cbTarget = nullptr;
    QComboBox* m_cbDauer = nullptr;
    QComboBox* m_cbZeit = nullptr;
    QComboBox* m_cbDayRange = nullptr;
    QTableWidget* m_tarifList = nullptr;
    QTableWidget* m_compareList = nullptr;
    QLineEdit* m_edAreaCode = nullptr;
    QLineEdit* m_edNumber = nullptr;
    QWidget* m_dialRow = nullptr;
    QLabel* m_dialText = nullptr;
    QPushButton* m_btnCopyDial = nullptr;
    QShortcut* m_copyShortcut = nullptr;
};
