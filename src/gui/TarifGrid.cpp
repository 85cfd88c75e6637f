// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TarifGrid.h"

#include "engine/TarifRow.h"
#include "gui/UiStyle.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableWidget>

namespace {

constexpr int kColumnWidths[TarifRow::kColumns] = {72, 144, 82, 5, 43, 51, 41, 44, 58, 58};
constexpr int kRowHeight = 15;
constexpr int kAnbieterColumn = 1;
constexpr int kTaktColumn = 5;
constexpr int kMarksColumn = 7;
// Pixels kept free on each side of a text that does not fit between the style's margins.
constexpr int kNarrowMargin = 1;

bool isHiddenColumn(int column)
{
    return column == 3 || column >= 8;
}

// The list's header: flat silver sections with a grey line right and below, black text two
// pixels in from the sides. Drawn here rather than through a style sheet, whose machinery
// would cost the program's start several milliseconds for one header.
class FlatHeader : public QHeaderView
{
public:
    explicit FlatHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        if (!rect.isValid())
            return;
        painter->save();
        painter->fillRect(rect, KColor::Silver);
        painter->setPen(QColor(128, 128, 128));
        painter->drawLine(rect.topRight(), rect.bottomRight());
        painter->drawLine(rect.bottomLeft(), rect.bottomRight());
        const QVariant align = model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole);
        const Qt::Alignment alignment =
            align.isValid() ? Qt::Alignment(align.toInt()) : Qt::AlignLeft | Qt::AlignVCenter;
        painter->setPen(Qt::black);
        painter->setFont(font());
        painter->drawText(rect.adjusted(2, 0, -3, -1), int(alignment),
                          model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString());
        painter->restore();
    }
};

void setupColumns(QTableWidget* grid, int rows)
{
    grid->setColumnCount(TarifRow::kColumns);
    grid->setRowCount(rows);
    for (int c = 0; c < TarifRow::kColumns; ++c) {
        grid->setColumnWidth(c, kColumnWidths[c]);
        grid->setColumnHidden(c, isHiddenColumn(c));
    }
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setMinimumSectionSize(1);
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setMinimumSectionSize(1);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control; the arrow keys move within the grid.
    grid->setTabKeyNavigation(false);
    grid->setWordWrap(false);
    grid->setFrameShape(QFrame::Box);
    grid->setLineWidth(1);
}

// The list's header texts; both grids carry them (the comparison grid hides its header), so a
// screen reader names each cell by its column. The marks column has no visible header text.
void setHeaders(QTableWidget* grid)
{
    const QStringList headers = {QStringLiteral("Vorwahl"),
                                 QStringLiteral("Anbieter"),
                                 QStringLiteral("von-bis"),
                                 QStringLiteral("Einwahl"),
                                 QStringLiteral("Cent"),
                                 QStringLiteral("Takt"),
                                 QStringLiteral("€"),
                                 QString(),
                                 QString(),
                                 QString()};
    for (int c = 0; c < TarifRow::kColumns; ++c) {
        auto* item = new QTableWidgetItem(headers[c]);
        item->setTextAlignment(c >= 2 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        if (c == kMarksColumn)
            item->setData(Qt::AccessibleTextRole, QStringLiteral("Merkmale"));
        grid->setHorizontalHeaderItem(c, item);
    }
}

void setColours(QTableWidget* grid, const QColor& highlight, const QColor& highlightedText)
{
    QPalette pal = grid->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, KColor::GridBackground);
        pal.setColor(group, QPalette::Highlight, highlight);
        pal.setColor(group, QPalette::HighlightedText, highlightedText);
        pal.setColor(group, QPalette::Text, Qt::black);
    }
    grid->setPalette(pal);
}

// The list's keys move between rows only: Home and End to the first and last row, Page Up and
// Page Down by the rows in view. Left and Right would only scroll the row sideways, past the
// prefix column, towards columns that are hidden.
class RowKeys : public QObject
{
public:
    explicit RowKeys(QTableWidget* grid) : QObject(grid), m_grid(grid) { grid->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            m_grid->viewport()->update();
        if (watched != m_grid || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        const int rows = m_grid->rowCount();
        const int current = qMax(0, m_grid->currentRow());
        const int page = qMax(1, m_grid->viewport()->height() / kRowHeight);
        int target = current;
        switch (key->key()) {
        case Qt::Key_Home:
            target = 0;
            break;
        case Qt::Key_End:
            target = rows - 1;
            break;
        case Qt::Key_PageUp:
            target = current - page;
            break;
        case Qt::Key_PageDown:
            target = current + page;
            break;
        case Qt::Key_Left:
        case Qt::Key_Right:
            return true;
        default:
            return false;
        }
        if (rows > 0) {
            target = qBound(0, target, rows - 1);
            m_grid->setCurrentCell(target, 0,
                                   QItemSelectionModel::Rows | QItemSelectionModel::ClearAndSelect);
            m_grid->scrollTo(m_grid->model()->index(target, 0));
        }
        m_grid->horizontalScrollBar()->setValue(0);
        return true;
    }

private:
    QTableWidget* m_grid;
};

void fillRow(QTableWidget* grid, int row, const TarifRow* source)
{
    for (int c = 0; c < TarifRow::kColumns; ++c) {
        auto* item = new QTableWidgetItem(source ? source->column(c) : QString());
        item->setTextAlignment(IsCentredColumn(c) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        if (c == kAnbieterColumn && source && source->Remark)
            item->setToolTip(*source->Remark);
        grid->setItem(row, c, item);
    }
}

// Integer texts only: "90" counts, "60/1", "?/?" and "1.5" do not.
bool isLongIncrement(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value > 60;
}

} // namespace

bool IsCentredColumn(int column)
{
    return column >= 4 && column <= 6;
}

CellLook LookOf(TarifGridKind kind, int row, int column, const QString& text, const QString& anbieter,
                int dpi, bool focused)
{
    CellLook look;
    if (kind == TarifGridKind::Compare) {
        look.bold = column == 0;
        look.pointSize = GridPointSize(dpi, column == 0 ? 7 : 8);
        return look;
    }
    look.pointSize = GridPointSize(dpi, 8);
    if (row >= 0) {
        look.background = anbieter == u"Deutsche Telekom" ? KColor::TelekomRow : KColor::GridBackground;
        if (column == kTaktColumn && isLongIncrement(text)) {
            look.text = QColor(255, 0, 0);
            look.bold = true;
        }
    }
    if (focused)
        look.bold = true;
    return look;
}

TarifCellDelegate::TarifCellDelegate(TarifGridKind kind, QObject* parent)
    : QStyledItemDelegate(parent), m_kind(kind)
{
}

void TarifCellDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const QString anbieter = index.siblingAtColumn(kAnbieterColumn).data().toString();
    const int dpi = option->widget ? option->widget->logicalDpiY() : 96;
    const bool focused = option->state.testFlag(QStyle::State_HasFocus);
    const CellLook look =
        LookOf(m_kind, index.row(), index.column(), index.data().toString(), anbieter, dpi, focused);
    QFont font = VerdanaPoints(look.pointSize, look.bold);
    // A text a little too wide for its cell (a bold "240/240" in "Takt") closes its letters up
    // by up to one pixel each rather than lose its end.
    const int room = option->rect.width() - 2 * kNarrowMargin;
    for (const qreal spacing : {-0.5, -1.0}) {
        if (option->rect.isEmpty() || QFontMetrics(font).horizontalAdvance(option->text) <= room)
            break;
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    }
    option->font = font;
    option->fontMetrics = QFontMetrics(font);
    option->palette.setColor(QPalette::Text, look.text);
    if (look.background)
        option->backgroundBrush = *look.background;
    // The row selection is drawn by the grid; the focus frame is shown as a bold font instead.
    option->state &= ~QStyle::State_HasFocus;
}

QString TarifCellDelegate::shownText(const QModelIndex& index, int width, const QWidget* grid,
                                     bool focused) const
{
    QStyleOptionViewItem opt;
    opt.widget = grid;
    opt.rect = QRect(0, 0, width, kRowHeight);
    if (focused)
        opt.state |= QStyle::State_HasFocus;
    initStyleOption(&opt, index);
    return opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, width - 2 * kNarrowMargin);
}

void TarifCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* grid = opt.widget;
    QStyle* style = grid ? grid->style() : QApplication::style();
    // The style keeps a few pixels free on each side of a text. In the narrow columns that
    // would cut texts such as "240/240" that fit the cell itself: those are drawn here, one
    // pixel in from the sides, on the background the style draws.
    const int styleMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    if (opt.fontMetrics.horizontalAdvance(opt.text) <= opt.rect.width() - 2 * styleMargin) {
        QStyledItemDelegate::paint(painter, option, index);
    } else {
        const QString text =
            opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, opt.rect.width() - 2 * kNarrowMargin);
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, grid);
        painter->save();
        const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                           : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                                : QPalette::Inactive;
        painter->setPen(opt.palette.color(
            group, opt.state.testFlag(QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(opt.font);
        painter->drawText(opt.rect.adjusted(kNarrowMargin, 0, -kNarrowMargin, 0), int(opt.displayAlignment),
                          text);
        painter->restore();
    }
    if (m_kind == TarifGridKind::List) {
        // Vertical grid lines only, in silver.
        painter->save();
        painter->setPen(KColor::Silver);
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
        paintRowFocus(painter, option.rect, index, grid);
    }
}

void TarifCellDelegate::paintRowFocus(QPainter* painter, const QRect& cell, const QModelIndex& index,
                                      const QWidget* widget) const
{
    // The focused row carries the focus ring as a whole: each cell draws its part of it.
    const auto* view = qobject_cast<const QTableView*>(widget);
    if (!view || !view->hasFocus() || view->currentIndex().row() != index.row())
        return;
    int first = -1;
    int last = -1;
    for (int c = 0; c < view->model()->columnCount(); ++c) {
        if (!view->isColumnHidden(c)) {
            first = first < 0 ? c : first;
            last = c;
        }
    }
    // Only the cell's own part of the ring: the ring's rectangle reaches past the cell where the
    // row goes on.
    QRect ring = cell;
    if (index.column() != first)
        ring.setLeft(cell.left() - 2);
    if (index.column() != last)
        ring.setRight(cell.right() + 2);
    painter->save();
    painter->setClipRect(cell);
    DrawFocusRing(*painter, ring);
    painter->restore();
}

void SetupTarifList(QTableWidget* grid)
{
    grid->setHorizontalHeader(new FlatHeader(grid));
    setupColumns(grid, 1);
    setHeaders(grid);
    QHeaderView* header = grid->horizontalHeader();
    header->setFixedHeight(kRowHeight);
    header->setHighlightSections(false);
    header->setFont(VerdanaPixels(9));
    grid->setShowGrid(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid->setItemDelegate(new TarifCellDelegate(TarifGridKind::List, grid));
    setColours(grid, KColor::Selection, Qt::white);
    fillRow(grid, 0, nullptr);
    new RowKeys(grid);
    // The ring moves with the row.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid->viewport(),
                     qOverload<>(&QWidget::update));
}

void SetupCompareList(QTableWidget* grid)
{
    setupColumns(grid, 1);
    setHeaders(grid);
    grid->horizontalHeader()->hide();
    grid->setShowGrid(true);
    grid->setGridStyle(Qt::SolidLine);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    // Disabled for input, but drawn in its normal colours.
    grid->setFocusPolicy(Qt::NoFocus);
    grid->setAttribute(Qt::WA_TransparentForMouseEvents);
    grid->setItemDelegate(new TarifCellDelegate(TarifGridKind::Compare, grid));
    setColours(grid, KColor::GridBackground, Qt::black);
    fillRow(grid, 0, nullptr);
}

void ShowTarifResult(QTableWidget* list, QTableWidget* compare, const TarifResult& result)
{
    const int rows = qMax<int>(1, int(result.Rows.size()));
    list->clearContents();
    list->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        fillRow(list, r, r < int(result.Rows.size()) ? &result.Rows[size_t(r)] : nullptr);
    list->selectRow(0);
    list->setCurrentCell(0, 0, QItemSelectionModel::Rows | QItemSelectionModel::ClearAndSelect);
    list->scrollToTop();

    compare->clearContents();
    fillRow(compare, 0, result.Comparison ? &*result.Comparison : nullptr);
}
