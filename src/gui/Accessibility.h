// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

class QLabel;
class QTableView;
class QWidget;

// What a screen reader learns about the program's controls where Qt's own accessible
// interfaces would tell it too little or the wrong thing: the selectors are named by their
// labels (not by their current value), the result grids show only their visible columns, each
// row as one line with its remark as description, the link labels are links that can be
// activated, the windows are windows, and the preview's page has its text.

// Registers the program's accessible interfaces with Qt; harmless when called again.
void InstallAccessibleInterfaces();

// Ties a visible label to the control it names: the label becomes the control's buddy and its
// text the control's accessible name.
void LabelControl(QLabel* label, QWidget* control);

// Marks a grid for the row-wise interface, under the name a screen reader announces.
void MarkAccessibleGrid(QTableView* grid, const QString& name);
// Property of a widget whose accessible text is the given text (the preview's page).
inline constexpr char kAccessibleTextProperty[] = "kalventoAccessibleText";
