// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QColor>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <optional>

class QTableWidget;
struct TarifResult;

// The two result grids of the main window: TarifList (the ranked rows under a header) and
// CompareList (the single "VERGLEICH" row). Cells keep the result's column numbers; the
// hidden columns (3 and from 8 on) keep their contents.
enum class TarifGridKind { List, Compare };

// How one cell is drawn.
struct CellLook
{
    int pointSize = 8;
    bool bold = false;
    QColor text = Qt::black;
    std::optional<QColor> background; // none: the grid's own
};

// The drawing rules, independent of any widget: data rows of the list are pink for
// "Deutsche Telekom", whole-integer increments above 60 are red and bold, the focused cell is
// bold; the comparison row has a bold first column. dpi decides between 6 and 7/8 points.
CellLook LookOf(TarifGridKind kind, int row, int column, const QString& text, const QString& anbieter,
                int dpi, bool focused);

// Centred columns: "Cent", "Takt" and "€".
bool IsCentredColumn(int column);

class TarifCellDelegate : public QStyledItemDelegate
{
public:
    TarifCellDelegate(TarifGridKind kind, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // The text as the cell shows it in a cell of the given width, drawn focused or not: whole
    // where it fits between one-pixel margins, else cut with an ellipsis.
    QString shownText(const QModelIndex& index, int width, const QWidget* grid, bool focused) const;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    void paintRowFocus(QPainter* painter, const QRect& cell, const QModelIndex& index,
                       const QWidget* widget) const;

    TarifGridKind m_kind;
};

// A result grid. Its screen-reader interface (gui/Accessibility.h) counts rows, not cells, and
// announces the focused row itself: the table view's own announcements, numbered by cells of
// every column, would name children it does not have.
class TarifTable : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        QAbstractItemView::currentChanged(current, previous);
    }
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override
    {
        QAbstractItemView::selectionChanged(selected, deselected);
    }
};

void SetupTarifList(QTableWidget* grid);
void SetupCompareList(QTableWidget* grid);
// Fills both grids from the result; an empty result leaves one empty row under the headers.
// The first row is selected and the list scrolled to the top.
void ShowTarifResult(QTableWidget* list, QTableWidget* compare, const TarifResult& result);
