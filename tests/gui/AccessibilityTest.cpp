// SPDX-License-Identifier: GPL-3.0-or-later
// Every window as a screen reader sees it through Qt's accessibility interfaces.
#include "UiFixture.h"
#include "gui/TUrlLabel.h"
#include "gui/TfrmInfo.h"
#include "gui/TfrmReportPreview.h"
#include "gui/TfrmUpdate.h"

#include <QAccessible>
#include <QRadioButton>

namespace {

// Roles a screen reader announces by name. Walk reports any of them whose name is empty or blank,
// so containers such as Grouping, Window, Dialog, Graphic and Document are held to the same rule
// as controls.
bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Link:
    case QAccessible::Table:
    case QAccessible::Row:
    case QAccessible::ColumnHeader:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::EditableText:
    case QAccessible::Graphic:
    case QAccessible::Document:
    case QAccessible::Grouping:
    case QAccessible::Window:
    case QAccessible::Dialog:
        return true;
    default:
        return false;
    }
}

// The visible part of a window's tree, one line per object: "role 'name' [description]".
struct Walk
{
    QStringList lines;
    // Tree lines of objects with one of those roles whose name is missing, each prefixed with
    // "unnamed: ".
    QStringList faults;
    // Every interface the walk reached, in visit order, used by find and by the checks over the
    // whole tree.
    std::vector<QAccessibleInterface*> all;

    // Depth-first walk that records each reached interface in all and one line in lines. An
    // invisible object is skipped together with its whole subtree, and nothing below depth 12 is
    // visited, so a very deep or cyclic tree cannot recurse without end.
    void visit(QAccessibleInterface* iface, int depth = 0)
    {
        if (!iface || !iface->isValid() || iface->state().invisible || depth > 12)
            return;
        all.push_back(iface);
        const QString name = iface->text(QAccessible::Name);
        // Indents two spaces per level and prints the role as a hexadecimal number; an object at
        // depth 2 starts with four spaces.
        const QString line = QString(depth * 2, u' ') + QString::number(int(iface->role()), 16) +
                             QStringLiteral(" '") + name + QStringLiteral("' ") +
                             iface->text(QAccessible::Description);
        lines << line;
        // trimmed() makes a name of only spaces count as missing.
        if (isInteractive(iface->role()) && name.trimmed().isEmpty())
            faults << QStringLiteral("unnamed: ") + line;
        for (int i = 0; i < iface->childCount(); ++i)
            visit(iface->child(i), depth + 1);
    }
    // Faults come first, then an empty line, then the whole tree, so a failure shows what is wrong
    // above the context it sits in.
    std::string report() const { return (faults + QStringList{QString()} + lines).join(u'\n').toStdString(); }
};

Walk walk(QWidget* window)
{
    Walk w;
    // Starts at the window's own interface, so the window itself is checked and listed at depth 0.
    w.visit(QAccessible::queryAccessibleInterface(window));
    return w;
}

// Returns the first interface in walk order with this role and exactly this name, or nullptr; only
// objects the walk reached are searched, so invisible ones are never found.
QAccessibleInterface* find(const Walk& w, QAccessible::Role role, const QString& name)
{
    for (QAccessibleInterface* i : w.all) {
        if (i->role() == role && i->text(QAccessible::Name) == name)
            return i;
    }
    return nullptr;
}

// Names of the direct children with the given role, in child order; deeper descendants are not
// looked at.
QStringList childNames(QAccessibleInterface* iface, QAccessible::Role role)
{
    QStringList out;
    for (int i = 0; i < iface->childCount(); ++i) {
        if (iface->child(i)->role() == role)
            out << iface->child(i)->text(QAccessible::Name);
    }
    return out;
}

// Links must be links that can be activated; radio buttons radio buttons.
void expectRoles(QWidget* window)
{
    for (TUrlLabel* link : window->findChildren<TUrlLabel*>()) {
        SCOPED_TRACE(link->objectName().toStdString());
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(link);
        EXPECT_EQ(iface->role(), QAccessible::Link);
        // On failure ASSERT_NE returns from expectRoles, skipping the remaining links and all
        // radio buttons, while the calling test goes on.
        ASSERT_NE(iface->actionInterface(), nullptr);
        EXPECT_TRUE(
            iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
    for (QRadioButton* radio : window->findChildren<QRadioButton*>()) {
        SCOPED_TRACE(radio->objectName().toStdString());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(radio)->role(), QAccessible::RadioButton);
    }
}

} // namespace

TEST_F(UiTest, MainWindowReadsAsAScreenReaderNeedsIt)
{
    main->show();
    settle();
    // The grid is filled before the walk so its rows and cells are part of the tree that must be
    // named.
    main->ListTarifs();
    const Walk w = walk(main.get());
    EXPECT_TRUE(w.faults.isEmpty()) << w.report();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(main.get())->role(), QAccessible::Window);
    expectRoles(main.get());

    // The selectors are named by their labels and tell their value apart.
    const std::pair<QComboBox*, const char*> selectors[] = {{main->cbTarget(), "Gesprächsziel"},
                                                            {main->cbDauer(), "Gesprächsdauer"},
                                                            {main->cbZeit(), "Uhrzeit"},
                                                            {main->cbDayRange(), "Wochentag"}};
    for (const auto& [box, label] : selectors) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
        EXPECT_EQ(iface->role(), QAccessible::ComboBox);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(label));
        EXPECT_EQ(iface->text(QAccessible::Value), box->currentText());
    }

    // The result grid: named, only its visible columns, each row one line with its remark.
    QAccessibleInterface* list = find(w, QAccessible::Table, QStringLiteral("Günstigste Anbieter"));
    ASSERT_NE(list, nullptr) << w.report();
    EXPECT_EQ(childNames(list, QAccessible::ColumnHeader),
              (QStringList{"Vorwahl", "Anbieter", "von-bis", "Cent", "Takt", "€", "Merkmale"}));
    const int row = rowOf(QStringLiteral("01010"));
    // A negative row means tariff 01010 is not listed, and the row and cell checks below could not
    // run.
    ASSERT_GE(row, 0);
    // The table's children are its 7 column headers followed by one child per row, so row r is
    // child 7 + r; row 0 is child 7.
    QAccessibleInterface* line = list->child(7 + row);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->role(), QAccessible::Row);
    EXPECT_TRUE(line->text(QAccessible::Name).startsWith(QStringLiteral("Vorwahl 01010, Anbieter Sparwahl")))
        << line->text(QAccessible::Name).toStdString();
    EXPECT_EQ(line->text(QAccessible::Description), QStringLiteral("Mindestumsatz 1 Euro"));
    EXPECT_EQ(line->childCount(), 7);
    // Headers and rows only: hidden columns and a row header add no children.
    EXPECT_EQ(list->childCount(), 7 + main->tarifList()->rowCount());

    // As a table: the visible columns, a cell with its column header, the row selection.
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columnCount(), 7);
    EXPECT_EQ(table->rowCount(), main->tarifList()->rowCount());
    EXPECT_EQ(table->columnDescription(1), QStringLiteral("Anbieter"));
    EXPECT_EQ(table->rowDescription(row), QStringLiteral("Mindestumsatz 1 Euro"));
    // Column 7 is one past the last of the seven visible columns (0 to 6), and rowCount one past
    // the last row, so both lookups must miss.
    EXPECT_EQ(table->cellAt(row, 7), nullptr);
    EXPECT_EQ(table->cellAt(table->rowCount(), 0), nullptr);
    QAccessibleInterface* cell = table->cellAt(row, 1);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("Sparwahl"));
    QAccessibleTableCellInterface* place = cell->tableCellInterface();
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->rowIndex(), row);
    EXPECT_EQ(place->columnIndex(), 1);
    EXPECT_EQ(place->table(), list);
    const QList<QAccessibleInterface*> headers = place->columnHeaderCells();
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers[0]->text(QAccessible::Name), QStringLiteral("Anbieter"));
    // The price column after the hidden sort key is the table's fourth.
    EXPECT_EQ(table->cellAt(row, 3)->tableCellInterface()->columnHeaderCells().at(0)->text(QAccessible::Name),
              QStringLiteral("Cent"));
    ASSERT_NE(line->tableCellInterface(), nullptr);
    // The row object also acts as a cell spanning all seven columns of its row.
    EXPECT_EQ(line->tableCellInterface()->columnExtent(), 7);
    EXPECT_EQ(line->tableCellInterface()->rowIndex(), row);
    // Selecting through the accessible table selects the whole row in the widget: 7 selected
    // cells, and the widget's current row follows.
    EXPECT_TRUE(table->selectRow(2));
    EXPECT_EQ(table->selectedRows(), QList<int>{2});
    EXPECT_TRUE(table->cellAt(2, 0)->tableCellInterface()->isSelected());
    EXPECT_EQ(table->selectedCellCount(), 7);
    EXPECT_EQ(main->tarifList()->currentRow(), 2);

    // The comparison grid: named, no header numbers, its row named by the list's columns.
    QAccessibleInterface* compare =
        find(w, QAccessible::Table, QStringLiteral("Vergleich mit Deutsche Telekom"));
    ASSERT_NE(compare, nullptr) << w.report();
    // Exactly one child means the comparison grid exposes no header objects, only its single row.
    ASSERT_EQ(compare->childCount(), 1);
    QAccessibleTableInterface* compareTable = compare->tableInterface();
    ASSERT_NE(compareTable, nullptr);
    EXPECT_EQ(compareTable->rowCount(), 1);
    EXPECT_EQ(compareTable->columnCount(), 7);
    EXPECT_EQ(compareTable->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("VERGLEICH"));
    EXPECT_FALSE(compareTable->selectRow(0)); // it shows one row and selects none
    EXPECT_TRUE(compare->child(0)->text(QAccessible::Name).startsWith(QStringLiteral("Vorwahl VERGLEICH")))
        << compare->child(0)->text(QAccessible::Name).toStdString();

    // Nothing of the hidden columns (sort key, tariff ID, dial-in) reaches the reader.
    for (QAccessibleInterface* i : w.all) {
        // Every hidden cell text of every row is compared with the name of every visible cell;
        // texts of one character are skipped, since such a short value could match a visible
        // cell's text.
        for (int r = 0; r < main->tarifList()->rowCount(); ++r) {
            for (int c : {3, 8, 9}) {
                const QString hidden = main->tarifList()->item(r, c)->text();
                if (hidden.size() > 1 && i->role() == QAccessible::Cell) {
                    EXPECT_NE(i->text(QAccessible::Name), hidden) << c;
                }
            }
        }
        // Mentions of dial-in are ruled out by name on every object, not only on cells.
        EXPECT_FALSE(i->text(QAccessible::Name).contains(QStringLiteral("Einwahl")));
    }

    // Moving through the rows moves the reader's focus with them.
    main->tarifList()->setFocus();
    // The grid gets keyboard focus first, so the accessible focus follows the current cell.
    main->tarifList()->setCurrentCell(1, 0);
    QAccessibleInterface* focused = list->focusChild();
    ASSERT_NE(focused, nullptr);
    // 7 + 1: the focus lands on the row object for widget row 1, after the seven header children,
    // not on a single cell.
    EXPECT_EQ(list->indexOfChild(focused), 7 + 1);
    EXPECT_TRUE(focused->state().focused);
}

TEST_F(UiTest, DialogsReadAsAScreenReaderNeedsThem)
{
    // All four windows are shown and settle() runs before any walk, so their trees are built and
    // their objects are not pruned as invisible.
    setup->ShowDialog();
    TfrmInfo info(main.get());
    info.show();
    TfrmUpdate update(*main, db.get());
    update.setLabel1(QStringLiteral("Rufe Update-Informationen ab..."));
    update.show();
    TfrmReportPreview preview;
    ReportPage page;
    tReportRec rec;
    rec.TimeIdx = 1;
    rec.Tarifname = QStringLiteral("01010");
    rec.Provider = QStringLiteral("Sparwahl");
    rec.CentMin = QStringLiteral("1,49");
    // The same record goes into every column of the page, so whichever column the preview lays out
    // holds the tested row.
    for (auto& column : page.Columns)
        column.push_back(rec);
    page.DurationText = QStringLiteral("ca. 15 Minuten");
    // The lambda captures page by reference and returns a copy of it; page is complete before this
    // call.
    preview.ShowReport([&] { return page; });
    settle();
    // Each window gets its own walk and role checks; SCOPED_TRACE tags every failure with the
    // window's object name.
    for (QWidget* window : std::initializer_list<QWidget*>{setup.get(), &info, &update, &preview}) {
        SCOPED_TRACE(window->objectName().toStdString());
        const Walk w = walk(window);
        EXPECT_TRUE(w.faults.isEmpty()) << w.report();
        expectRoles(window);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&preview)->role(), QAccessible::Window);

    // The page is a document whose text holds the table, not a nameless picture.
    QAccessibleInterface* pageView =
        QAccessible::queryAccessibleInterface(preview.findChild<QWidget*>(QStringLiteral("PageView")));
    ASSERT_NE(pageView, nullptr);
    EXPECT_EQ(pageView->role(), QAccessible::Document);
    QAccessibleTextInterface* text = pageView->textInterface();
    ASSERT_NE(text, nullptr);
    // Reads the document's whole text, from offset 0 to characterCount, so the checks see every
    // line of the page.
    const QString all = text->text(0, text->characterCount());
    // The record's TimeIdx 1 is expected as this heading, and the record itself as one line with
    // tariff, provider and price.
    EXPECT_TRUE(all.contains(QStringLiteral("Werktags 8 - 12 Uhr"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("ORTSNETZ: 01010 Sparwahl, 1,49 Cent"))) << all.toStdString();
}
