// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Accessibility.h"

#include "gui/TUrlLabel.h"

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QTableView>
#include <QWidget>
#include <memory>

namespace {

// MarkAccessibleGrid sets this dynamic property. The factory builds a GridInterface only for table
// views that carry it, and other tables keep Qt's own interface.
constexpr char kGridProperty[] = "kalventoAccessibleGrid";

// Removes mnemonic ampersands but keeps literal ones: "&&" is parked as \x01, each single "&" is
// removed, and then \x01 is put back. Example: "&Ab && Bis" becomes "Ab & Bis". simplified() then
// folds the whitespace.
QString withoutMnemonic(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text.simplified();
}

// A window made of a plain widget is a window, not an anonymous filler.
class WindowInterface : public QAccessibleWidget
{
public:
    explicit WindowInterface(QWidget* w) : QAccessibleWidget(w, QAccessible::Window) {}
};

// A link label: named by its text, described by its hint, activated by the press action.
class LinkInterface : public QAccessibleWidget
{
public:
    explicit LinkInterface(TUrlLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    // An explicit accessible name or description wins. Without one, the label's visible text and
    // its tooltip stand in. The value is the address the label holds.
    QString text(QAccessible::Text t) const override
    {
        const auto* label = static_cast<const TUrlLabel*>(widget());
        switch (t) {
        case QAccessible::Name:
            return label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
        case QAccessible::Description:
            return label->accessibleDescription().isEmpty() ? label->toolTip()
                                                            : label->accessibleDescription();
        case QAccessible::Value:
            return label->address();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    // The press action goes through the label's click(), the same path a mouse click takes. Any
    // other action name goes to the base class.
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            static_cast<TUrlLabel*>(widget())->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

// A selector: its name is its label, its value the chosen entry.
class SelectorInterface : public QAccessibleWidget
{
public:
    explicit SelectorInterface(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(t);
    }
    // Marked expandable with a popup so that it is presented as a drop-down. Both showMenu and
    // press open the popup.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.hasPopup = true;
        return s;
    }
    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == showMenuAction() || name == pressAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }
};

// A radio button stays one when the program, not Qt, keeps its pair exclusive.
class RadioInterface : public QAccessibleWidget
{
public:
    explicit RadioInterface(QRadioButton* radio) : QAccessibleWidget(radio, QAccessible::RadioButton) {}

    QRadioButton* radio() const { return static_cast<QRadioButton*>(widget()); }
    // Without an explicit name, the button's own text is used with its mnemonic ampersand removed.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return withoutMnemonic(radio()->text());
        return QAccessibleWidget::text(t);
    }
    // The checked state is read from the button on every query, so no cached state is reported.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = radio()->isChecked();
        return s;
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction(), toggleAction()} + QAccessibleWidget::actionNames();
    }
    // click() takes the button's normal click path, so its clicked and toggled handlers run as
    // they would for a mouse click.
    void doAction(const QString& name) override
    {
        if (name == pressAction() || name == toggleAction())
            radio()->click();
        else
            QAccessibleWidget::doAction(name);
    }
};

// A text shown as a picture (the preview's page): a document whose text a reader can go through.
class PictureTextInterface : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit PictureTextInterface(QWidget* w) : QAccessibleWidget(w, QAccessible::Document) {}

    // Answers a query for the text interface with this object so a reader can step through the
    // characters. Every other interface type goes to QAccessibleWidget.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    // The text is read fresh from the widget's kAccessibleTextProperty on every call. The factory
    // builds this interface only for widgets where that property is set.
    QString shown() const { return widget()->property(kAccessibleTextProperty).toString(); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return shown();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        return s;
    }

    // QAccessibleTextInterface: read only, no selection, the cursor at the start.
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    // No selection can be made: the count is 0, and add, remove and set do nothing.
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return m_cursor; }
    // Clamped to 0..characterCount(), so a position past the end lands at the end.
    void setCursorPosition(int position) override { m_cursor = qBound(0, position, characterCount()); }
    // A reversed range (end < start) gives an empty string instead of a negative length.
    QString text(int start, int end) const override { return shown().mid(start, qMax(0, end - start)); }
    int characterCount() const override { return int(shown().size()); }
    // Every character reports the whole widget rectangle, and no point maps to an offset (-1),
    // because the text exists only as a picture.
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // There are no text attributes: one empty run is reported from 0 to the end of the text, or to
    // offset if offset is larger.
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = 0;
        *end = qMax(offset, characterCount());
        return QString();
    }

private:
    // Kept per interface object. Because Qt keeps the interface it got for a widget, the cursor
    // lasts as long as that interface does.
    int m_cursor = 0;
};

// Forward declaration: GridPart holds a GridInterface pointer, and its member functions are
// defined after GridInterface.
class GridInterface;

// One part of a grid: a column header, a row, or a cell of a row. Keyed by (row, column), with
// -1 for the header row and for a whole row.
// A row and a cell are also table cells (a row one that spans every visible column), so that a
// reader's table commands find their position, their column headers and their table.
class GridPart : public QAccessibleInterface, public QAccessibleTableCellInterface
{
public:
    // A part holds a plain pointer to its grid and does not own it. The grid deletes the parts it
    // registered in forgetParts(), which its destructor also calls.
    GridPart(GridInterface* grid, int row, int column) : m_grid(grid), m_row(row), m_column(column) {}

    // Only rows and cells (row >= 0) offer the table-cell interface. A column header offers no
    // extra interface at all.
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableCellInterface && m_row >= 0)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }
    // QAccessibleTableCellInterface
    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override;
    int rowIndex() const override { return m_row; }
    int columnExtent() const override;
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

    bool isValid() const override;
    // A part has no QObject of its own. It is known to QAccessible only through the id that
    // GridInterface::part registers.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;

    int row() const { return m_row; }
    int column() const { return m_column; }

private:
    GridInterface* m_grid;
    int m_row;
    int m_column;
};

// A grid presented row by row: its column headers (when it shows them), then its rows; each
// row holds the cells of the visible columns. Hidden columns are not there at all: as a table
// it has the visible columns only, numbered from 0 in the order shown.
class GridInterface : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    // m_watch is the context object of every connection. When the interface is destroyed, the
    // watcher goes with it and Qt drops the connections, so the lambdas that capture this do not
    // run afterwards.
    explicit GridInterface(QTableView* grid) : QAccessibleWidget(grid, QAccessible::Table)
    {
        m_watch = std::make_unique<QObject>();
        // Rows come and go with each result: the parts made for the old rows go with them.
        if (QAbstractItemModel* model = grid->model()) {
            const auto forget = [this] { forgetParts(); };
            // Each of these signals can renumber rows, so all cached parts are dropped rather than
            // patched, and the next query builds fresh ones.
            QObject::connect(model, &QAbstractItemModel::modelReset, m_watch.get(), forget);
            QObject::connect(model, &QAbstractItemModel::rowsRemoved, m_watch.get(), forget);
            QObject::connect(model, &QAbstractItemModel::rowsInserted, m_watch.get(), forget);
            QObject::connect(model, &QAbstractItemModel::layoutChanged, m_watch.get(), forget);
        }
    }
    ~GridInterface() override { forgetParts(); }

    QTableView* grid() const { return static_cast<QTableView*>(widget()); }

    // Returns the model column numbers of the columns that are not hidden, in model column order,
    // or an empty list when the view has no model. It is recomputed on every call.
    QList<int> visibleColumns() const
    {
        QList<int> out;
        const int columns = grid()->model() ? grid()->model()->columnCount() : 0;
        for (int c = 0; c < columns; ++c) {
            if (!grid()->isColumnHidden(c))
                out << c;
        }
        return out;
    }
    bool showsHeaders() const { return !grid()->horizontalHeader()->isHidden(); }
    // Header parts exist only while the horizontal header is shown. Hiding the header moves every
    // row's child index down by the number of visible columns.
    int headerCount() const { return showsHeaders() ? int(visibleColumns().size()) : 0; }
    // A header given by the model under AccessibleTextRole replaces the displayed header text when
    // it is read out.
    QString headerText(int column) const
    {
        const QVariant named = grid()->model()->headerData(column, Qt::Horizontal, Qt::AccessibleTextRole);
        return named.isValid() ? named.toString()
                               : grid()->model()->headerData(column, Qt::Horizontal).toString();
    }
    // Trimmed, so padding is not read out, and a cell holding only blanks counts as empty in
    // rowLine.
    QString cellText(int row, int column) const
    {
        return grid()->model()->index(row, column).data().toString().trimmed();
    }
    // Collects the tooltip of each visible cell, keeps each distinct text once, and joins them
    // with spaces. The result serves as the row's description.
    QString rowRemark(int row) const
    {
        QStringList remarks;
        for (int c : visibleColumns()) {
            const QString tip = grid()->model()->index(row, c).data(Qt::ToolTipRole).toString().trimmed();
            if (!tip.isEmpty() && !remarks.contains(tip))
                remarks << tip;
        }
        return remarks.join(u' ');
    }
    // The row as one line: "Vorwahl 01010, Anbieter Sparwahl, ...", empty cells left out.
    QString rowLine(int row) const
    {
        QStringList parts;
        for (int c : visibleColumns()) {
            const QString value = cellText(row, c);
            if (!value.isEmpty())
                parts << headerText(c) + u' ' + value;
        }
        // A row with no non-empty visible cell is read as "leer" instead of getting an empty name.
        return parts.isEmpty() ? QStringLiteral("leer") : parts.join(QStringLiteral(", "));
    }

    // Parts are cached by (row, column) as ids registered with QAccessible, which takes ownership,
    // so repeated queries return the same interface object. A cached id is resolved through
    // QAccessible again on every lookup.
    QAccessibleInterface* part(int row, int column) const
    {
        const QPair<int, int> key(row, column);
        if (const auto it = m_parts.constFind(key); it != m_parts.constEnd())
            return QAccessible::accessibleInterface(*it);
        // const_cast because the lookups are const but a part needs a non-const back pointer.
        // m_parts is mutable for the same reason.
        auto* made = new GridPart(const_cast<GridInterface*>(this), row, column);
        m_parts.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    // Index of a row among the grid's children.
    int indexOfRow(int row) const { return headerCount() + row; }

    // The grid's children are the header parts first, then one part per model row; cells are
    // children of their row, not of the grid. Example: with 8 visible columns, headers shown and 5
    // rows, there are 13 children, and row 0 is at index 8.
    int childCount() const override { return headerCount() + rowCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        const int headers = headerCount();
        if (index < headers)
            return part(-1, visibleColumns().at(index));
        if (index - headers < rowCount())
            return part(index - headers, -1);
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Only headers and whole rows are direct children. A cell (row and column both >= 0) gets
        // -1 here and is found through its row part.
        const auto* p = dynamic_cast<const GridPart*>(child);
        if (!p || (p->column() >= 0 && p->row() >= 0))
            return -1;
        if (p->row() < 0)
            return int(visibleColumns().indexOf(p->column()));
        return indexOfRow(p->row());
    }
    // A linear hit test that asks each child for its rectangle. The first child that contains the
    // point wins, and headers come first.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* c = child(i);
            if (c && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }
    // Focus is reported on the whole row, and only while the view itself has keyboard focus and a
    // current row.
    QAccessibleInterface* focusChild() const override
    {
        const int row = grid()->currentIndex().row();
        return grid()->hasFocus() && row >= 0 ? part(row, -1) : nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // QAccessibleTableInterface, in visible columns.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // column is a visible index. It is turned into the model column before the part is made, so
    // part keys always hold model columns.
    QAccessibleInterface* cellAt(int row, int column) const override
    {
        const QList<int> columns = visibleColumns();
        if (row < 0 || row >= rowCount() || column < 0 || column >= columns.size())
            return nullptr;
        return part(row, columns.at(column));
    }
    int columnCount() const override { return int(visibleColumns().size()); }
    int rowCount() const override { return grid()->model() ? grid()->model()->rowCount() : 0; }
    QString columnDescription(int column) const override
    {
        const QList<int> columns = visibleColumns();
        return column >= 0 && column < columns.size() ? headerText(columns.at(column)) : QString();
    }
    // The same merged tooltip text that a row part gives as its Description.
    QString rowDescription(int row) const override
    {
        return row >= 0 && row < rowCount() ? rowRemark(row) : QString();
    }
    // Checks each model row in turn against the selection model. The list is empty when the view
    // has no selection model.
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        if (const QItemSelectionModel* selection = grid()->selectionModel()) {
            for (int r = 0; r < rowCount(); ++r) {
                if (selection->isRowSelected(r, QModelIndex()))
                    rows << r;
            }
        }
        return rows;
    }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    bool isRowSelected(int row) const override
    {
        return grid()->selectionModel() && row >= 0 && row < rowCount() &&
               grid()->selectionModel()->isRowSelected(row, QModelIndex());
    }
    // Every visible cell of each selected row, made and cached as parts. The number of cells
    // matches selectedCellCount().
    QList<QAccessibleInterface*> selectedCells() const override
    {
        QList<QAccessibleInterface*> cells;
        for (int r : selectedRows()) {
            for (int c : visibleColumns())
                cells << part(r, c);
        }
        return cells;
    }
    int selectedCellCount() const override { return selectedRowCount() * columnCount(); }
    // Whole rows are selected, one at a time: a column never is.
    QList<int> selectedColumns() const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    bool isColumnSelected(int) const override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Refused when the view allows no selection or the row is out of range. Otherwise the view's
    // own selectRow applies its selection mode and behaviour.
    bool selectRow(int row) override
    {
        if (grid()->selectionMode() == QAbstractItemView::NoSelection || row < 0 || row >= rowCount())
            return false;
        grid()->selectRow(row);
        return true;
    }
    bool unselectRow(int row) override
    {
        // The result grid always has its one row chosen: it is changed by choosing another.
        (void)row;
        return false;
    }
    // Qt's table-change notice empties the cache in the same way the model signals do.
    void modelChange(QAccessibleTableModelChangeEvent*) override { forgetParts(); }

    // Copies the ids and clears the cache first, then has QAccessible delete each registered part.
    // Later queries build new parts.
    void forgetParts()
    {
        const auto ids = m_parts.values();
        m_parts.clear();
        for (QAccessible::Id id : ids)
            QAccessible::deleteAccessibleInterface(id);
    }

private:
    std::unique_ptr<QObject> m_watch;
    // Maps (row, column) to the registered id. It is mutable so that const lookups such as child()
    // and cellAt() can fill it.
    mutable QHash<QPair<int, int>, QAccessible::Id> m_parts;
};

// A part is invalid once its grid interface is, once its row is past the model's last row, or once
// its column is hidden. A whole row (column -1) has no column to check.
bool GridPart::isValid() const
{
    if (!m_grid->isValid())
        return false;
    if (m_row >= m_grid->rowCount())
        return false;
    return m_column < 0 || !m_grid->grid()->isColumnHidden(m_column);
}

bool GridPart::isSelected() const
{
    return isValid() && m_row >= 0 && m_grid->isRowSelected(m_row);
}

// A cell gets its own column's header, and a whole row gets every visible header. There are none
// when the header is hidden, the part is invalid, or the part is a header itself.
QList<QAccessibleInterface*> GridPart::columnHeaderCells() const
{
    QList<QAccessibleInterface*> headers;
    if (!isValid() || m_row < 0 || !m_grid->showsHeaders())
        return headers;
    if (m_column >= 0)
        return {m_grid->part(-1, m_column)};
    for (int c : m_grid->visibleColumns())
        headers << m_grid->part(-1, c);
    return headers;
}

// A whole row starts at visible column 0. A cell's index is its position among the visible
// columns, and -1 when its column is hidden.
int GridPart::columnIndex() const
{
    return m_column < 0 ? 0 : int(m_grid->visibleColumns().indexOf(m_column));
}

// A whole row spans every visible column, which matches its rectangle in rect().
int GridPart::columnExtent() const
{
    return m_column < 0 ? m_grid->columnCount() : 1;
}

QAccessibleInterface* GridPart::table() const
{
    return m_grid;
}

QWindow* GridPart::window() const
{
    return m_grid->window();
}

// A cell's parent is its row part; a row's or a header's parent is the grid. This mirrors child().
QAccessibleInterface* GridPart::parent() const
{
    if (m_row >= 0 && m_column >= 0)
        return m_grid->part(m_row, -1);
    return m_grid;
}

// Only whole rows have children: one cell per visible column.
int GridPart::childCount() const
{
    return m_row >= 0 && m_column < 0 ? int(m_grid->visibleColumns().size()) : 0;
}

QAccessibleInterface* GridPart::child(int index) const
{
    if (childCount() == 0)
        return nullptr;
    const QList<int> columns = m_grid->visibleColumns();
    return index >= 0 && index < columns.size() ? m_grid->part(m_row, columns.at(index)) : nullptr;
}

// Only a whole row answers, and only for cells of its own row. The index is the position of the
// cell's column among the visible columns.
int GridPart::indexOfChild(const QAccessibleInterface* child) const
{
    const auto* p = dynamic_cast<const GridPart*>(child);
    if (!p || p->row() != m_row || m_column >= 0)
        return -1;
    return int(m_grid->visibleColumns().indexOf(p->column()));
}

QAccessibleInterface* GridPart::childAt(int x, int y) const
{
    for (int i = 0; i < childCount(); ++i) {
        QAccessibleInterface* c = child(i);
        if (c && c->rect().contains(x, y))
            return c;
    }
    return nullptr;
}

// A header gives its name only. A row gives its row line as the name and its tooltips as the
// description. A cell gives its text as both name and value and its column header as the
// description.
QString GridPart::text(QAccessible::Text t) const
{
    if (!isValid())
        return QString();
    if (m_row < 0)
        return t == QAccessible::Name ? m_grid->headerText(m_column) : QString();
    if (m_column < 0) {
        if (t == QAccessible::Name)
            return m_grid->rowLine(m_row);
        if (t == QAccessible::Description)
            return m_grid->rowRemark(m_row);
        return QString();
    }
    switch (t) {
    case QAccessible::Name:
    case QAccessible::Value:
        return m_grid->cellText(m_row, m_column);
    case QAccessible::Description:
        return m_grid->headerText(m_column);
    default:
        return QString();
    }
}

// Rectangles are in global screen coordinates. Header sections are mapped from the header's
// viewport, and cells from the view's viewport. A row's rectangle is the union of the rectangles
// of its visible cells.
QRect GridPart::rect() const
{
    if (!isValid())
        return QRect();
    QTableView* view = m_grid->grid();
    QRect local;
    if (m_row < 0) {
        QHeaderView* header = view->horizontalHeader();
        local = QRect(header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column),
                      header->height());
        return QRect(header->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    if (m_column >= 0) {
        local = view->visualRect(view->model()->index(m_row, m_column));
    } else {
        for (int c : m_grid->visibleColumns())
            local |= view->visualRect(view->model()->index(m_row, c));
    }
    return QRect(view->viewport()->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role GridPart::role() const
{
    if (m_row < 0)
        return QAccessible::ColumnHeader;
    return m_column < 0 ? QAccessible::Row : QAccessible::Cell;
}

// An invalid part reports only that it is invalid. Headers are read-only and nothing more. Rows
// and cells are focusable only when the view takes focus, and selectable only when it also allows
// selection.
QAccessible::State GridPart::state() const
{
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    QTableView* view = m_grid->grid();
    s.readOnly = true;
    if (m_row < 0)
        return s;
    const bool interactive = view->focusPolicy() != Qt::NoFocus;
    s.focusable = interactive;
    s.selectable = interactive && view->selectionMode() != QAbstractItemView::NoSelection;
    if (view->selectionModel() && view->selectionModel()->isRowSelected(m_row, QModelIndex()))
        s.selected = true;
    // Only the row part is marked focused, in line with focusChild().
    if (view->hasFocus() && view->currentIndex().row() == m_row && m_column < 0)
        s.focused = true;
    // A part is marked offscreen when its global rectangle does not meet the view's viewport.
    const QRect r = rect();
    const QRect shown(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
    if (!r.intersects(shown))
        s.offscreen = true;
    return s;
}

// The tests run in order, so a widget that matches several gets the first interface that fits.
// nullptr leaves the widget to Qt's own interfaces.
QAccessibleInterface* factory(const QString&, QObject* object)
{
    auto* w = qobject_cast<QWidget*>(object);
    if (!w)
        return nullptr;
    if (auto* link = qobject_cast<TUrlLabel*>(w))
        return new LinkInterface(link);
    if (auto* grid = qobject_cast<QTableView*>(w); grid && grid->property(kGridProperty).toBool())
        return new GridInterface(grid);
    // Every selector, the editable ones too (Qt's own interface names those on Linux by their
    // text): Qt asks for an interface while a widget is still being built (its first change
    // events), before a name is given, and keeps the one it got.
    if (auto* box = qobject_cast<QComboBox*>(w))
        return new SelectorInterface(box);
    if (auto* radio = qobject_cast<QRadioButton*>(w))
        return new RadioInterface(radio);
    if (w->property(kAccessibleTextProperty).isValid())
        return new PictureTextInterface(w);
    // Windows made of a plain widget (the main window, the preview); dialogs have their own.
    if (w->isWindow() && w->metaObject()->superClass() == &QWidget::staticMetaObject)
        return new WindowInterface(w);
    return nullptr;
}

} // namespace

// The static flag makes repeated calls install the factory only once.
void InstallAccessibleInterfaces()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

// The buddy lets the label's mnemonic move focus to the control. The control's name is the label
// text without ampersands, copied once, so changing the label text later does not rename the
// control.
void LabelControl(QLabel* label, QWidget* control)
{
    label->setBuddy(control);
    control->setAccessibleName(withoutMnemonic(label->text()));
}

// The property has to be set before Qt first asks for the grid's interface, because the factory
// checks it at that moment and Qt keeps the interface it got.
void MarkAccessibleGrid(QTableView* grid, const QString& name)
{
    grid->setProperty(kGridProperty, true);
    grid->setAccessibleName(name);
    // The focused row is announced as it changes.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
                     [grid](const QModelIndex& current) {
                         // No event is sent while no assistive client is active, while the grid
                         // does not have focus, or for an invalid index.
                         if (!QAccessible::isActive() || !grid->hasFocus() || !current.isValid())
                             return;
                         QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(grid);
                         // The dynamic_cast checks that the grid really got a GridInterface;
                         // otherwise no event is sent.
                         auto* table = iface ? dynamic_cast<GridInterface*>(iface) : nullptr;
                         if (!table)
                             return;
                         QAccessibleEvent event(grid, QAccessible::Focus);
                         // The child is the row's index among the grid's children, shifted by the
                         // number of headers, so the focus event points at the row part.
                         event.setChild(table->indexOfRow(current.row()));
                         QAccessible::updateAccessibility(&event);
                     });
}
