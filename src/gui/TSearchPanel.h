// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "core/CallNumber.h"
#include "engine/TarifQuery.h"
#include "engine/TarifRow.h"

#include <QDateTime>
#include <QObject>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShortcut;
class QTableWidget;
class QWidget;

// The search half of the main window: the four selectors of a tariff search (target, duration,
// hour, kind of day), the "Land" selector of a destination abroad, the "Rufnummer" field, the line with the
// digits to dial and its copy button, and what turns them into a TarifQuery. The window keeps its frame
// (logo, buttons, grids, tray, timer) and asks this panel for the query.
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

    // The labels and the four selectors, into the tariff panel, and the "Land" selector beside
    // the panel's heading, shown while the target is abroad.
    void createSelectors(QWidget* tarifPanel);
    // The number field between the settings and info buttons, and the dial line under the
    // comparison row, which takes its height from the result list while it shows.
    void createNumberControls(QWidget* window, QWidget* tarifPanel, QWidget* buttonBefore,
                              QWidget* buttonAfter, QTableWidget* tarifList, QTableWidget* compareList);
    // The selectors read by a screen reader by their labels.
    void setupAccessibility(QWidget* tarifPanel);

    // The query made of the selectors' current values; the 0190/0900 choice is the window's.
    // Abroad, the destination is the digits of the number entered while the chosen destination
    // is the number's, else the chosen Ziel.
    TarifQuery query() const;

    // The destinations abroad of the data set (any order; empty for a set without them): the
    // target selector has "Ausland" only while there are some. A chosen destination the new list
    // lacks is dropped, and the target abroad with it (then "Ortsnetz").
    void setDestinations(std::vector<Destination> list);
    bool hasDestinations() const { return !m_destinations.empty(); }
    // A number abroad that no destination of the data set begins stands in the field: its grids
    // are empty at every hour, whatever the selectors say.
    bool numberWithoutDestination() const
    {
        return m_number.Number && m_number.Number->Target == kTargetAbroad && m_numberZiel.isEmpty();
    }
    // The chosen destination's Ziel, empty for none; setting a Ziel the data set lacks clears it.
    QString tarifZiel() const { return m_ziel; }
    void setTarifZiel(const QString& ziel);
    // The call-target index as stored; the target abroad without a destination reads as "Ortsnetz".
    void setTarifTarget(int index);
    // The hour and the kind of day follow the clock whenever the window is shown.
    void followClock(const QDateTime& now);

    // The caller's own area code (valid or empty), which the search and the number field read.
    QString callerAreaCode() const;
    void setCallerAreaCode(const QString& code);

    // The digits to dial for the selected row and the number entered; empty when there is no
    // number, it was refused, it is not the selection's (another target or destination), or no
    // row is listed.
    QString dialDigits() const;
    // Puts dialDigits() on the clipboard (the copy button and Ctrl+C).
    void CopyDial();
    // Shows the dial line for the number and the selected row (after every new result).
    void showDial();

    QComboBox* cbTarget() const { return m_cbTarget; }
    QComboBox* cbDauer() const { return m_cbDauer; }
    QComboBox* cbZeit() const { return m_cbZeit; }
    QComboBox* cbDayRange() const { return m_cbDayRange; }
    QComboBox* cbLand() const { return m_cbLand; }
    QLineEdit* edNumber() const { return m_edNumber; }
    QLabel* dialLabel() const { return m_dialText; }
    // Under the dial line: the number as written for its country, with its place.
    QLabel* numberLabel() const { return m_numberText; }
    QPushButton* btnCopyDial() const { return m_btnCopyDial; }

Q_SIGNALS:
    // The user chose a target, an hour or a kind of day, or a number changed the target.
    void searchRequested();
    // The user chose another duration: the shown result is ranked again.
    void rankRequested();
    // A number abroad that no destination of the data set begins: nothing to list, the selectors
    // left as they were.
    void resultCleared();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* makeSelector(QWidget* tarifPanel, const char* name, const QStringList& entries, int x,
                            int width);
    void readNumber();
    // The number entered, when it is the one the selectors search for.
    const CallNumber* selectedNumber() const;
    void setDialLine(const QString& text, const QFont& font, const QColor& colour);
    // Shows the "Land" selector while the target is abroad, filled when first shown.
    void showLand();
    void fillLand();
    void showZielInLand();
    // The user chose a destination in the "Land" selector (or typed its name).
    void landChosen(int index);
    void landEdited();
    int indexOfZiel(const QString& ziel) const;

    const TarifResult& m_result;
    // The number field read with the own area code: a number, or the reason it was refused; for
    // a number abroad the Ziel of its destination in the data set (empty: none).
    CallNumberReading m_number;
    QString m_numberZiel;

    QComboBox* m_cbTarget = nullptr;
    QComboBox* m_cbDauer = nullptr;
    QComboBox* m_cbZeit = nullptr;
    QComboBox* m_cbDayRange = nullptr;
    QLabel* m_lblLand = nullptr;
    QComboBox* m_cbLand = nullptr;
    // The destinations (sorted by name as the "Land" selector lists them once it is filled) and
    // the chosen one's Ziel.
    std::vector<Destination> m_destinations;
    bool m_landFilled = false;
    bool m_settingLand = false;
    QString m_ziel;
    QTableWidget* m_tarifList = nullptr;
    QTableWidget* m_compareList = nullptr;
    QLineEdit* m_edAreaCode = nullptr;
    QLineEdit* m_edNumber = nullptr;
    QWidget* m_dialRow = nullptr;
    QLabel* m_dialText = nullptr;
    QLabel* m_numberText = nullptr;
    QPushButton* m_btnCopyDial = nullptr;
    QShortcut* m_copyShortcut = nullptr;
};
