// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TSearchPanel.h"

#include "core/Formats.h"
#include "core/NumberModule.h"
#include "engine/QueryAnswer.h"
#include "engine/TarifFilter.h"
#include "gui/Accessibility.h"
#include "gui/UiStyle.h"
#include "tariffdb/DbIni.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>

namespace {

// While a number is entered, the result list gives up this much of its height to the row with
// the digits to dial, which takes the place below the comparison row: two lines, the digits
// and under them the number with its place. Three whole rows stay in the list.
constexpr int kDialRowHeight = 28;
constexpr int kDialLineHeight = 15;

// The entry of the target selector for calls abroad, after the three domestic ones.
const QString kAbroadEntry = QStringLiteral("Ausland");

// A selector whose drop-down list gets the key filter only when it first opens: the list is
// made on first use, and asking for it earlier would build four lists while the program starts.
class FilteredSelector : public QComboBox
{
public:
    FilteredSelector(QObject* keyFilter, QWidget* parent) : QComboBox(parent), m_keyFilter(keyFilter)
    {
        installEventFilter(keyFilter);
    }

    void showPopup() override
    {
        if (!m_listFiltered) {
            view()->installEventFilter(m_keyFilter);
            m_listFiltered = true;
        }
        QComboBox::showPopup();
    }

private:
    QObject* m_keyFilter;
    bool m_listFiltered = false;
};

} // namespace

TSearchPanel::TSearchPanel(const TarifResult& result, QObject* parent) : QObject(parent), m_result(result)
{
    setObjectName(QStringLiteral("SearchPanel"));
}

QComboBox* TSearchPanel::makeSelector(QWidget* tarifPanel, const char* name, const QStringList& entries,
                                      int x, int width)
{
    auto* combo = new FilteredSelector(this, tarifPanel);
    combo->setObjectName(QString::fromLatin1(name));
    combo->addItems(entries);
    combo->setGeometry(x, 35, width, 21);
    combo->setMaxVisibleItems(24);
    return combo;
}

void TSearchPanel::createSelectors(QWidget* tarifPanel)
{
    const QFont small = VerdanaPixels(9);
    MakeLabel(tarifPanel, QStringLiteral("Gesprächsziel"), {10, 21}, small)
        ->setObjectName(QStringLiteral("LblTarget"));
    MakeLabel(tarifPanel, QStringLiteral("Gesprächsdauer"), {121, 21}, small)
        ->setObjectName(QStringLiteral("LblDauer"));
    MakeLabel(tarifPanel, QStringLiteral("Uhrzeit"), {308, 21}, small)
        ->setObjectName(QStringLiteral("LblZeit"));
    MakeLabel(tarifPanel, QStringLiteral("Wochentag"), {361, 21}, small)
        ->setObjectName(QStringLiteral("LblDayRange"));

    m_cbTarget = makeSelector(tarifPanel, "cbTarget", TargetTexts(), 10, 101);
    m_cbDauer = makeSelector(tarifPanel, "cbDauer", DurationTexts(), 121, 111);
    QStringList hours;
    for (int h = 0; h < 24; ++h)
        hours << QString::number(h);
    m_cbZeit = makeSelector(tarifPanel, "cbZeit", hours, 306, 45);
    m_cbDayRange = makeSelector(tarifPanel, "cbDayRange", DayRangeTexts(), 360, 99);
    // Only the user's choices search; the program sets the selectors without a search.
    connect(m_cbTarget, &QComboBox::activated, this, &TSearchPanel::searchRequested);
    connect(m_cbZeit, &QComboBox::activated, this, &TSearchPanel::searchRequested);
    connect(m_cbDayRange, &QComboBox::activated, this, &TSearchPanel::searchRequested);
    connect(m_cbDauer, &QComboBox::activated, this, &TSearchPanel::rankRequested);
    connect(m_cbTarget, &QComboBox::currentIndexChanged, this, [this] { showLand(); });
    // "Ausland" chosen before any destination: the destination is the next thing to choose.
    connect(m_cbTarget, &QComboBox::activated, this, [this](int index) {
        if (index == kTargetAbroad && m_ziel.isEmpty())
            m_cbLand->setFocus();
    });

    // The destination abroad, on the heading's line right of it: the selectors' row keeps its
    // places. It completes names as they are typed, wherever in the name the text stands.
    const QLabel* heading = tarifPanel->findChild<QLabel*>(QStringLiteral("Heading"));
    const int headingRight = heading ? heading->geometry().right() : 240;
    m_lblLand = MakeLabel(tarifPanel, QStringLiteral("Land"), {headingRight + 14, 5}, small);
    m_lblLand->setObjectName(QStringLiteral("LblLand"));
    m_cbLand = new QComboBox(tarifPanel);
    m_cbLand->setObjectName(QStringLiteral("cbLand"));
    const int landLeft = m_lblLand->geometry().right() + 6;
    m_cbLand->setGeometry(landLeft, 1, 459 - landLeft, 20);
    m_cbLand->setEditable(true);
    m_cbLand->setInsertPolicy(QComboBox::NoInsert);
    m_cbLand->setMaxVisibleItems(16);
    m_cbLand->lineEdit()->setPlaceholderText(QStringLiteral("Land wählen"));
    m_cbLand->completer()->setCompletionMode(QCompleter::PopupCompletion);
    m_cbLand->completer()->setFilterMode(Qt::MatchContains);
    m_cbLand->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    connect(m_cbLand, &QComboBox::currentIndexChanged, this, &TSearchPanel::landChosen);
    connect(m_cbLand->lineEdit(), &QLineEdit::editingFinished, this, &TSearchPanel::landEdited);
    m_lblLand->hide();
    m_cbLand->hide();
}

void TSearchPanel::setDestinations(std::vector<Destination> list)
{
    m_destinations = std::move(list);
    m_landFilled = false;
    if (indexOfZiel(m_ziel) < 0)
        m_ziel.clear();
    const bool abroad = !m_destinations.empty() && !m_ziel.isEmpty();
    if (m_cbTarget->currentIndex() == kTargetAbroad && !abroad)
        m_cbTarget->setCurrentIndex(0);
    if (!m_destinations.empty() && m_cbTarget->count() == kTargetAbroad)
        m_cbTarget->addItem(kAbroadEntry);
    else if (m_destinations.empty() && m_cbTarget->count() > kTargetAbroad)
        m_cbTarget->removeItem(kTargetAbroad);
    showLand();
}

int TSearchPanel::indexOfZiel(const QString& ziel) const
{
    if (ziel.isEmpty())
        return -1;
    for (std::size_t i = 0; i < m_destinations.size(); ++i) {
        if (m_destinations[i].Ziel == ziel)
            return int(i);
    }
    return -1;
}

void TSearchPanel::setTarifZiel(const QString& ziel)
{
    m_ziel = indexOfZiel(ziel) >= 0 ? ziel : QString();
    showZielInLand();
}

void TSearchPanel::setTarifTarget(int index)
{
    if (index == kTargetAbroad && (m_ziel.isEmpty() || m_cbTarget->count() <= kTargetAbroad))
        index = 0;
    m_cbTarget->setCurrentIndex(index >= 0 && index < m_cbTarget->count() ? index : -1);
}

void TSearchPanel::showLand()
{
    const bool abroad = m_cbTarget->currentIndex() == kTargetAbroad;
    if (abroad && !m_landFilled)
        fillLand();
    m_lblLand->setVisible(abroad);
    m_cbLand->setVisible(abroad);
}

void TSearchPanel::fillLand()
{
    // Filled when first shown: most users never call abroad, and a large data set lists
    // thousands of destinations.
    m_landFilled = true;
    // The collation is loaded only here, never at start.
    SortByGermanName(m_destinations);
    const QSignalBlocker block(m_cbLand);
    m_cbLand->clear();
    for (const Destination& d : m_destinations)
        m_cbLand->addItem(d.Name, d.Ziel);
    showZielInLand();
}

void TSearchPanel::showZielInLand()
{
    if (!m_landFilled)
        return;
    const QSignalBlocker block(m_cbLand);
    m_cbLand->setCurrentIndex(indexOfZiel(m_ziel));
    if (m_ziel.isEmpty())
        m_cbLand->clearEditText();
}

void TSearchPanel::landChosen(int index)
{
    if (index < 0 || size_t(index) >= m_destinations.size() || m_destinations[size_t(index)].Ziel == m_ziel)
        return;
    m_ziel = m_destinations[size_t(index)].Ziel;
    Q_EMIT searchRequested();
}

void TSearchPanel::landEdited()
{
    // A typed name chooses its destination; anything else gives back the chosen one's name.
    const QString text = m_cbLand->currentText().trimmed();
    const int typed = m_cbLand->findText(text, Qt::MatchFixedString);
    if (typed >= 0 && typed != m_cbLand->currentIndex())
        m_cbLand->setCurrentIndex(typed);
    else
        showZielInLand();
}

void TSearchPanel::createNumberControls(QWidget* window, QWidget* tarifPanel, QWidget* buttonBefore,
                                        QWidget* buttonAfter, QTableWidget* tarifList,
                                        QTableWidget* compareList)
{
    m_tarifList = tarifList;
    m_compareList = compareList;

    // Read by the search as the caller's own area code; the settings fill it.
    m_edAreaCode = new QLineEdit(window);
    m_edAreaCode->setObjectName(QStringLiteral("EdAreaCode"));
    m_edAreaCode->hide();

    // The number field and its label fill the free middle of the row of buttons under the logo.
    auto* label = MakeLabel(window, QStringLiteral("&Rufnummer"), {0, 0}, VerdanaPixels(11, true));
    label->setObjectName(QStringLiteral("NumberLabel"));
    label->move(buttonBefore->geometry().right() + 9, 65 + (22 - label->height()) / 2);
    m_edNumber = new QLineEdit(window);
    m_edNumber->setObjectName(QStringLiteral("EdNumber"));
    const int left = label->geometry().right() + 6;
    m_edNumber->setGeometry(left, 65, buttonAfter->x() - 9 - left, 22);
    m_edNumber->setAccessibleName(QStringLiteral("Rufnummer"));
    m_edNumber->setToolTip(
        QStringLiteral("Rufnummer eingeben oder einfügen: das Gesprächsziel folgt aus ihr"));
    label->setBuddy(m_edNumber);
    connect(m_edNumber, &QLineEdit::textChanged, this, [this] { readNumber(); });

    // The digits to dial, under the comparison row; hidden while no number is entered.
    m_dialRow = new QWidget(tarifPanel);
    m_dialRow->setObjectName(QStringLiteral("DialRow"));
    m_dialRow->setGeometry(10, m_compareList->y() + m_compareList->height() + 3 - kDialRowHeight, 449,
                           kDialRowHeight - 2);
    m_dialText = new QLabel(m_dialRow);
    m_dialText->setObjectName(QStringLiteral("DialText"));
    m_dialText->setGeometry(0, 0, 360, m_dialRow->height());
    m_dialText->setWordWrap(true);
    m_dialText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_dialText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_dialText->setAccessibleName(QStringLiteral("Wählnummer"));
    m_numberText = new QLabel(m_dialRow);
    m_numberText->setObjectName(QStringLiteral("NumberText"));
    m_numberText->setGeometry(0, kDialLineHeight, 360, m_dialRow->height() - kDialLineHeight);
    m_numberText->setFont(VerdanaPixels(9));
    m_numberText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_numberText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_numberText->setAccessibleName(QStringLiteral("Rufnummer mit Ort"));
    m_numberText->hide();
    m_btnCopyDial = MakeButton(m_dialRow, "BtnCopyDial", QStringLiteral("KOPIEREN"),
                               QRect(364, (m_dialRow->height() - 18) / 2, 80, 18), KColor::ButtonFace);
    m_btnCopyDial->setAccessibleName(QStringLiteral("Wählnummer kopieren"));
    m_btnCopyDial->setToolTip(QStringLiteral("Die Ziffern ohne Leerzeichen in die Zwischenablage (Strg+C)"));
    connect(m_btnCopyDial, &QPushButton::clicked, this, &TSearchPanel::CopyDial);
    m_dialRow->hide();
    // Ctrl+C copies the digits while they show; a field with selected text keeps its own copy.
    // The number field takes Ctrl+C for itself before any shortcut: without a selection there,
    // eventFilter copies the digits.
    m_copyShortcut = new QShortcut(QKeySequence::Copy, window, this, &TSearchPanel::CopyDial);
    m_copyShortcut->setEnabled(false);
    m_edNumber->installEventFilter(this);
    connect(m_tarifList, &QTableWidget::currentCellChanged, this, [this] { showDial(); });
}

void TSearchPanel::setupAccessibility(QWidget* tarifPanel)
{
    const std::pair<const char*, QComboBox*> selectors[] = {{"LblTarget", m_cbTarget},
                                                            {"LblDauer", m_cbDauer},
                                                            {"LblZeit", m_cbZeit},
                                                            {"LblDayRange", m_cbDayRange},
                                                            {"LblLand", m_cbLand}};
    for (const auto& [label, box] : selectors)
        LabelControl(tarifPanel->findChild<QLabel*>(QLatin1String(label)), box);
    // The field to type a destination's name into is read as the selector it belongs to.
    m_cbLand->lineEdit()->setAccessibleName(m_cbLand->accessibleName());
}

TarifQuery TSearchPanel::query() const
{
    TarifQuery q;
    q.Target = m_cbTarget->currentIndex();
    q.DurationIndex = m_cbDauer->currentIndex();
    q.Hour = m_cbZeit->currentIndex();
    q.DayRange = m_cbDayRange->currentIndex();
    q.CallerAreaCode = m_edAreaCode->text();
    // Abroad with the number's own destination chosen: the number's digits, which the engine
    // matches per dial prefix against the longest Ziel it lists.
    if (q.Target == kTargetAbroad)
        q.Destination = selectedNumber() ? m_number.Number->International : m_ziel;
    return q;
}

void TSearchPanel::followClock(const QDateTime& now)
{
    m_cbZeit->setCurrentIndex(now.time().hour());
    m_cbDayRange->setCurrentIndex(DayRangeOf(now.date()));
}

void TSearchPanel::readNumber()
{
    const TarifQuery before = query();
    // The grids were emptied for a number abroad without a destination: whatever comes next but a
    // refusal lists the selectors' offers again.
    const bool wasCleared = numberWithoutDestination();
    m_numberZiel.clear();
    // The numbers module is loaded with the first number typed, never at start.
    m_number = m_edNumber->text().trimmed().isEmpty() ? CallNumberReading{}
                                                      : ReadNumber(m_edNumber->text(), m_edAreaCode->text());
    // A refused or emptied number leaves the search as it was.
    if (m_number.Number) {
        const CallNumber& number = *m_number.Number;
        if (number.Target == kTargetAbroad) {
            const int found = LongestDestination(m_destinations, number.International);
            if (found < 0) {
                // Nothing to list, and no destination to show it by: the selectors stay.
                Q_EMIT resultCleared();
                showDial();
                return;
            }
            m_numberZiel = m_destinations[size_t(found)].Ziel;
            m_ziel = m_numberZiel;
            showZielInLand();
        }
        if (number.Target != m_cbTarget->currentIndex())
            m_cbTarget->setCurrentIndex(number.Target);
        const TarifQuery after = query();
        if (wasCleared || after.Target != before.Target || after.Destination != before.Destination)
            Q_EMIT searchRequested();
    } else if (wasCleared && m_number.Refusal.isEmpty()) {
        Q_EMIT searchRequested();
    }
    showDial();
}

const CallNumber* TSearchPanel::selectedNumber() const
{
    if (!m_number.Number || m_number.Number->Target != m_cbTarget->currentIndex())
        return nullptr;
    if (m_number.Number->Target == kTargetAbroad && (m_numberZiel.isEmpty() || m_numberZiel != m_ziel))
        return nullptr;
    return &*m_number.Number;
}

void TSearchPanel::setDialLine(const QString& text, const QFont& font, const QColor& colour)
{
    m_dialText->setFont(font);
    SetTextColour(m_dialText, colour);
    m_dialText->setText(text);
}

void TSearchPanel::showDial()
{
    const bool shown = m_number.Number || !m_number.Refusal.isEmpty();
    if (shown != m_dialRow->isVisible()) {
        // The list gives the row its height while it shows, and takes it back after.
        const int shift = shown ? -kDialRowHeight : kDialRowHeight;
        m_tarifList->resize(m_tarifList->width(), m_tarifList->height() + shift);
        m_compareList->move(m_compareList->x(), m_compareList->y() + shift);
        m_dialRow->setVisible(shown);
    }
    const CallNumber* number = selectedNumber();
    const QString digits = dialDigits();
    const int row = m_tarifList->currentRow();
    const bool listed = row >= 0 && size_t(row) < m_result.Rows.size();
    const QFont notice = VerdanaPixels(10);
    if (!m_number.Number) {
        setDialLine(m_number.Refusal, VerdanaPixels(10, true), KColor::Maroon);
    } else if (m_number.Number->Target == kTargetAbroad &&
               (m_numberZiel.isEmpty() || (number && m_result.Rows.empty()))) {
        // No destination of the data set begins the number, or its destination has no offer.
        const int found = indexOfZiel(m_numberZiel);
        const QString name = found >= 0 ? m_destinations[size_t(found)].Name : m_number.Number->Country;
        setDialLine(NoOffersAbroad(name), notice, Qt::black);
    } else if (!number) {
        setDialLine(QStringLiteral("Die Rufnummer gehört nicht zu diesem Gesprächsziel."), notice, Qt::black);
    } else if (listed && IsPremiumDialIn(m_result.Rows[size_t(row)].Vorwahl)) {
        setDialLine(QStringLiteral("Über eine 0190/0900-Einwahlnummer wird keine Rufnummer gewählt."), notice,
                    Qt::black);
    } else if (!digits.isEmpty()) {
        setDialLine(QStringLiteral("Wählen: ") + CallDialText(m_result.Rows[size_t(row)].Vorwahl, *number),
                    VerdanaPixels(12, true), Qt::black);
    } else {
        setDialLine(QStringLiteral("Kein Tarif für diese Auswahl."), notice, Qt::black);
    }
    // The number with its place under the line, while there is one; a refusal takes both lines.
    const bool numberLine = m_number.Number.has_value();
    m_numberText->setText(numberLine ? CallNumberText(*m_number.Number) : QString());
    m_numberText->setVisible(numberLine);
    m_dialText->resize(m_dialText->width(), numberLine ? kDialLineHeight : m_dialRow->height());
    m_btnCopyDial->setVisible(!digits.isEmpty());
    m_copyShortcut->setEnabled(!digits.isEmpty());
}

QString TSearchPanel::dialDigits() const
{
    const CallNumber* number = selectedNumber();
    const int row = m_tarifList->currentRow();
    if (!number || row < 0 || size_t(row) >= m_result.Rows.size() ||
        IsPremiumDialIn(m_result.Rows[size_t(row)].Vorwahl))
        return {};
    return CallDialDigits(m_result.Rows[size_t(row)].Vorwahl, *number);
}

void TSearchPanel::CopyDial()
{
    const QString digits = dialDigits();
    if (!digits.isEmpty())
        QGuiApplication::clipboard()->setText(digits);
}

QString TSearchPanel::callerAreaCode() const
{
    return m_edAreaCode->text();
}

void TSearchPanel::setCallerAreaCode(const QString& code)
{
    if (code == m_edAreaCode->text())
        return;
    m_edAreaCode->setText(code);
    // A number without its area code, or in the old or new own area, reads differently now.
    if (!m_edNumber->text().isEmpty())
        readNumber();
}

bool TSearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edNumber) {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) && !m_edNumber->hasSelectedText() &&
            !dialDigits().isEmpty()) {
            CopyDial();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    // Typed characters never change a selector (neither closed nor with its list open);
    // navigation keys still work.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->text().isEmpty() && key->text().at(0).isPrint())
            return true;
    }
    return QObject::eventFilter(watched, event);
}
