// SPDX-License-Identifier: GPL-3.0-or-later
#include "tariffdb/CsvImport.h"
#include "tariffdb/DataSwap.h"

#include "core/Cp1252.h"
#include "tariffdb/CsvReader.h"
#include "tariffdb/FileSet.h"
#include "tariffdb/Sqlite.h"
#include "tariffdb/TableFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <system_error>

namespace {

[[noreturn]] void fail(const QString& file, int line, const QString& column, const QString& reason)
{
    QString msg = file;
    if (line > 0)
        msg += QStringLiteral(":%1").arg(line);
    msg += QStringLiteral(": ");
    if (!column.isEmpty())
        msg += column + QStringLiteral(": ");
    throw CsvInputError(msg + reason);
}

// The offending value for a message, kept on one line and short.
QString shown(const QByteArray& bytes)
{
    // Cut to 40 UTF-16 units with "..." added. CR and LF are written as escapes, so the message
    // stays on one line.
    constexpr qsizetype kMax = 40;
    QString s = QString::fromUtf8(bytes);
    const bool cut = s.size() > kMax;
    if (cut)
        s.truncate(kMax);
    s.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QStringLiteral("\"%1%2\"").arg(s, cut ? QStringLiteral("...") : QString());
}

bool isAscii(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Decimal integer with optional sign; false when the text is no integer at all, *inRange false
// when it is one but outside [min, max].
bool parseInteger(const QByteArray& s, qint64 min, qint64 max, qint64* out, bool* inRange)
{
    const char* b = s.constData();
    const char* e = b + s.size();
    // from_chars takes a minus sign but no plus, so a plus is skipped here, and only when a digit
    // follows; "+" alone or "+-5" stays and fails.
    if (b != e && *b == '+' && e - b > 1 && isDigit(b[1]))
        ++b;
    qint64 v = 0;
    const auto [ptr, ec] = std::from_chars(b, e, v, 10);
    // The whole text must be the number: "12a" and the empty text are no integer.
    if (ptr != e || b == e)
        return false;
    // On overflow from_chars still reports the end of the digits, so a number like
    // 99999999999999999999 counts as an integer out of range, not as no integer.
    if (ec == std::errc::result_out_of_range) {
        *inRange = false;
        return true;
    }
    if (ec != std::errc())
        return false;
    *inRange = v >= min && v <= max;
    *out = v;
    return true;
}

// A decimal number with "." as decimal point and an optional exponent; no spaces, no
// thousands separators, no "inf" or "nan". from_chars alone would accept the latter.
bool isDecimalNumber(const QByteArray& s)
{
    // The grammar is checked by hand: optional sign, digits with an optional fraction, at least
    // one mantissa digit, then an optional exponent with at least one digit. Examples: ".5" and
    // "5." pass, "." and "1e" fail.
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && isDigit(s[i]))
        ++i, ++digits;
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        qsizetype expDigits = 0;
        while (i < n && isDigit(s[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    return i == n;
}

bool isIsoDate(const QByteArray& s)
{
    // Checks the fixed shape with dashes at offsets 4 and 7 and digits everywhere else. QDate then
    // refuses a day the month lacks, such as a 30th of February.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isDigit(s[i]))
            return false;
    }
    const int y = s.left(4).toInt();
    const int m = s.mid(5, 2).toInt();
    const int d = s.mid(8, 2).toInt();
    return QDate(y, m, d).isValid();
}

// Reads one CSV text into a new table file. The header maps columns to schema fields. Each row is
// checked by the optional RowCheck, bound field by field and inserted inside one transaction. IDs
// seen are kept for the duplicate check and for ids().
class TableImporter
{
public:
    // Checks one row before it is stored: the cells by schema field (empty where the column is
    // missing) and the row's line; fails with the file, line and reason.
    using RowCheck = std::function<void(const std::vector<QByteArray>& fields, int line)>;

    TableImporter(const QString& csvName, const TableDef& def, RowCheck check = {})
        : m_file(csvName), m_def(def), m_check(std::move(check))
    {
        // m_hasAutoInc is true when any field is AutoInc; only then are IDs recorded, so ids() is
        // empty for a table without one.
        for (const auto& f : def.fields)
            m_hasAutoInc = m_hasAutoInc || f.type == FieldType::AutoInc;
    }

    // The IDs of the rows read (given or assigned).
    QList<qint64> ids() const { return m_idLines.keys(); }

    // The header is checked before CreateTableFile, so a bad header throws before the table file
    // is made. COMMIT runs only after every row was inserted.
    void run(const QByteArray& data, const QString& tablePath)
    {
        CsvReader reader(data);
        std::vector<CsvReader::Cell> cells;
        try {
            if (!reader.next(cells))
                fail(m_file, 1, QString(), QStringLiteral("Kopfzeile fehlt"));
            readHeader(cells);

            CreateTableFile(tablePath, m_def);
            SqliteDb db(tablePath, SQLITE_OPEN_READWRITE);
            db.exec(QStringLiteral("BEGIN"));
            SqliteStmt insert = db.prepare(insertSql());
            while (reader.next(cells)) {
                m_line = reader.recordLine();
                // A row must have as many cells as the header, not as the schema. Columns missing
                // from the CSV were settled when the header was read.
                if (static_cast<qsizetype>(cells.size()) != m_header.size()) {
                    fail(m_file, m_line, QString(),
                         QStringLiteral("%1 Zellen statt %2").arg(cells.size()).arg(m_header.size()));
                }
                insertRow(db, insert, cells);
            }
            db.exec(QStringLiteral("COMMIT"));
        } catch (const CsvReader::SyntaxError& e) {
            // A reader error in the header itself, or in a cell past the header's width, gets no
            // column name.
            const QString column = e.cell >= 0 && e.cell < m_header.size() ? m_header[e.cell] : QString();
            fail(m_file, e.line, column, e.reason);
        }
    }

private:
    void readHeader(const std::vector<CsvReader::Cell>& cells)
    {
        m_cellOfField.assign(m_def.fields.size(), -1);
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // The header is read as UTF-8. An empty name, an unknown name or a name given twice
            // fails at that cell's line.
            const QString name = QString::fromUtf8(cells[c].bytes);
            if (name.isEmpty())
                fail(m_file, cells[c].line, QString(), QStringLiteral("Spalte %1 ohne Namen").arg(c + 1));
            const FieldDef* f = m_def.field(name);
            if (!f)
                fail(m_file, cells[c].line, name, QStringLiteral("unbekannte Spalte"));
            // field() points into m_def.fields, so the pointer difference is the field's schema
            // index.
            const auto index = static_cast<std::size_t>(f - m_def.fields.data());
            if (m_cellOfField[index] >= 0)
                fail(m_file, cells[c].line, name, QStringLiteral("Spalte doppelt"));
            m_cellOfField[index] = static_cast<int>(c);
            // m_header takes the schema's spelling of the name, not the CSV's, for the messages.
            m_header << QLatin1String(f->name);
        }
    }

    // The statement names every schema field, not only the CSV's columns. The parameters are
    // numbered by schema index from 1, and missing columns are bound as empty values.
    QString insertSql() const
    {
        QStringList cols;
        QStringList params;
        for (const auto& f : m_def.fields) {
            cols << QStringLiteral("\"%1\"").arg(QLatin1String(f.name));
            params << QStringLiteral("?");
        }
        return QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
            .arg(QLatin1String(m_def.name), cols.join(QLatin1Char(',')), params.join(QLatin1Char(',')));
    }

    void insertRow(SqliteDb& db, SqliteStmt& insert, const std::vector<CsvReader::Cell>& cells)
    {
        // A static empty array, so the reference taken for a missing column stays valid.
        static const QByteArray kEmpty;
        // The check sees the cells in schema order, with an empty array for missing columns,
        // before anything is bound.
        if (m_check) {
            std::vector<QByteArray> fields(m_def.fields.size());
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (m_cellOfField[i] >= 0)
                    fields[i] = cells[m_cellOfField[i]].bytes;
            }
            m_check(fields, m_line);
        }
        qint64 givenId = 0;
        bool hasGivenId = false;
        for (std::size_t i = 0; i < m_def.fields.size(); ++i) {
            const FieldDef& f = m_def.fields[i];
            const int c = m_cellOfField[i];
            const QByteArray& value = c >= 0 ? cells[c].bytes : kEmpty;
            const int line = c >= 0 ? cells[c].line : m_line;
            const qint64 id = bindValue(insert, static_cast<int>(i) + 1, f, value, line);
            // Only a non-empty AutoInc cell is a given ID. Its duplicate is refused while binding,
            // before the insert runs.
            if (f.type == FieldType::AutoInc && !value.isEmpty()) {
                givenId = id;
                hasGivenId = true;
                const auto seen = m_idLines.constFind(id);
                if (seen != m_idLines.constEnd()) {
                    fail(m_file, line, QLatin1String(f.name),
                         QStringLiteral("%1 doppelt (schon in Zeile %2)").arg(id).arg(*seen));
                }
            }
        }
        try {
            insert.step();
        } catch (const SqliteError& e) {
            // An error from SQLite on insert becomes a CSV error at the row's line.
            fail(m_file, m_line, QString(), e.message());
        }
        // Every parameter is bound anew for each row, so after the reset no value of the previous
        // row carries over.
        insert.reset();
        // An empty ID is assigned by SQLite; a later row must not claim the same number.
        if (m_hasAutoInc) {
            // Without a given ID the row's number is the one SQLite assigned. Example: rows with
            // IDs 5 and then an empty one get 5 and 6, so a later row that gives 6 fails as a
            // duplicate.
            const qint64 id = hasGivenId ? givenId : sqlite3_last_insert_rowid(db.handle());
            // SQLite numbers on past the largest ID so far; the tables' IDs are 32-bit integers.
            if (id > std::numeric_limits<qint32>::max())
                fail(m_file, m_line, autoIncName(),
                     QStringLiteral("automatisch vergebene Nummer %1 außerhalb von 32 Bit").arg(id));
            // Maps the ID to the row's line for ids() and for the "schon in Zeile" message.
            m_idLines.insert(id, m_line);
        }
    }

    // The AutoInc field's name for the 32-bit message; insertRow calls it only when such a field
    // exists.
    QString autoIncName() const
    {
        for (const auto& f : m_def.fields) {
            if (f.type == FieldType::AutoInc)
                return QLatin1String(f.name);
        }
        return QString();
    }

    // Binds one cell; returns the integer value for integer-typed fields.
    qint64 bindValue(SqliteStmt& st, int param, const FieldDef& f, const QByteArray& value, int line)
    {
        sqlite3_stmt* h = st.handle();
        const QString column = QLatin1String(f.name);
        // A missing column arrives here as an empty value too. The 0 returned for it is never
        // taken as an ID, since insertRow uses only non-empty cells.
        if (value.isEmpty()) {
            if (f.required)
                fail(m_file, line, column, QStringLiteral("Pflichtfeld leer"));
            sqlite3_bind_null(h, param);
            return 0;
        }
        switch (f.type) {
        case FieldType::AutoInc:
        case FieldType::Integer: {
            qint64 v = 0;
            bool inRange = false;
            // Integer and AutoInc fields share the 32-bit range. A value that is no integer and
            // one out of range get different messages.
            if (!parseInteger(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(),
                              &v, &inRange))
                fail(m_file, line, column, QStringLiteral("keine ganze Zahl %1").arg(shown(value)));
            if (!inRange)
                fail(m_file, line, column, QStringLiteral("Zahl außerhalb von 32 Bit %1").arg(shown(value)));
            sqlite3_bind_int64(h, param, v);
            return v;
        }
        case FieldType::Boolean: {
            int v = -1;
            // Accepts exactly 1, 0, true or false in any case; " 1" or "yes" fail. The field is
            // stored as the integer 1 or 0.
            if (value == "1" || value.compare("true", Qt::CaseInsensitive) == 0)
                v = 1;
            else if (value == "0" || value.compare("false", Qt::CaseInsensitive) == 0)
                v = 0;
            else
                fail(m_file, line, column,
                     QStringLiteral("kein Wahrheitswert (1/0, true/false) %1").arg(shown(value)));
            sqlite3_bind_int(h, param, v);
            return v;
        }
        case FieldType::Float: {
            double v = 0;
            const char* b = value.constData();
            const char* e = b + value.size();
            // value is not empty here, so reading its first byte is in bounds. isDecimalNumber
            // checks the full text, plus included, while from_chars gets it without the plus.
            if (*b == '+')
                ++b;
            if (!isDecimalNumber(value))
                fail(m_file, line, column, QStringLiteral("keine Zahl %1").arg(shown(value)));
            const auto [ptr, ec] = std::from_chars(b, e, v, std::chars_format::general);
            // Example: "1e400" passes the grammar but fails here as out of range.
            if (ec == std::errc::result_out_of_range || ptr != e)
                fail(m_file, line, column,
                     QStringLiteral("Zahl außerhalb des Bereichs %1").arg(shown(value)));
            sqlite3_bind_double(h, param, v);
            return 0;
        }
        case FieldType::Date:
            // After the shape check a date is stored as its text, in the same way as a text.
            if (!isIsoDate(value))
                fail(m_file, line, column, QStringLiteral("kein Datum (JJJJ-MM-TT) %1").arg(shown(value)));
            break;
        case FieldType::Text:
        case FieldType::Memo:
            checkText(f, value, line);
            break;
        }
        // Texts and dates go in as the UTF-8 bytes they arrived in.
        sqlite3_bind_text(h, param, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        return 0;
    }

    // Checks in stages: ASCII control bytes, then for non-ASCII text a strict UTF-8 decode,
    // control characters after decoding, the Windows-1252 fit, and last the length against the
    // field size.
    void checkText(const FieldDef& f, const QByteArray& value, int line) const
    {
        const QString column = QLatin1String(f.name);
        // Tabs are text; line breaks belong only in the multi-line memos. Anything else below
        // U+0020, DEL and the C1 range would reach the window and the printout as garbage.
        const bool multiLine = f.type == FieldType::Memo;
        const auto isControl = [multiLine](char32_t c) {
            if (c == u'\t' || (multiLine && (c == u'\r' || c == u'\n')))
                return false;
            // Refuses C0 controls other than the allowed ones, DEL, and the C1 range 0x80 to 0x9F,
            // which can only come from decoded text.
            return c < 0x20 || (c >= 0x7F && c <= 0x9F);
        };
        const auto refuseControl = [&](char32_t c) {
            fail(m_file, line, column,
                 QStringLiteral("Steuerzeichen U+%1 im Text")
                     .arg(QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, u'0')));
        };
        // The byte scan covers pure-ASCII text, where no decoding follows.
        for (const char c : value) {
            // Bytes from 0x80 on are parts of UTF-8 sequences, judged after decoding.
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80 && isControl(b))
                refuseControl(b);
        }
        qsizetype length = value.size();
        if (!isAscii(value)) {
            // A stateless decoder, so hasError reports only this value and an unfinished sequence
            // at the end is an error.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString text = decoder(value);
            if (decoder.hasError())
                fail(m_file, line, column, QStringLiteral("kein gültiges UTF-8"));
            for (const QChar c : text) {
                if (isControl(c.unicode()))
                    refuseControl(c.unicode());
            }
            // The whole text is tested first. Only when it fails is each code point tested, to
            // name the first that does not fit; code points above U+FFFF never fit.
            if (!FitsCp1252(text)) {
                for (const char32_t cp : text.toUcs4()) {
                    if (cp <= 0xFFFF && FitsCp1252(QString(QChar(static_cast<char16_t>(cp)))))
                        continue;
                    const QString code =
                        QString::number(static_cast<uint>(cp), 16).toUpper().rightJustified(4, u'0');
                    fail(m_file, line, column,
                         QStringLiteral("Zeichen U+%1 nicht in Windows-1252").arg(code));
                }
            }
            // Every Windows-1252 character is a single UTF-16 unit.
            length = text.size();
        }
        // The limit holds only for Text, not Memo. ASCII counts bytes, other text counts UTF-16
        // units. Example: "Müller" is 7 bytes but 6 characters, so it fits a size of 6.
        if (f.type == FieldType::Text && f.size > 0 && length > f.size)
            fail(m_file, line, column,
                 QStringLiteral("Text länger als %1 Zeichen (%2)").arg(f.size).arg(length));
    }

    QString m_file;
    const TableDef& m_def;
    RowCheck m_check;
    QStringList m_header;           // schema names of the CSV's columns, in CSV order
    std::vector<int> m_cellOfField; // per schema field: its cell index, or -1 when the column is missing
    QHash<qint64, int> m_idLines;   // ID -> line of the row that holds it
    bool m_hasAutoInc = false;
    // Line of the record being inserted, set by run before insertRow.
    int m_line = 0;
};

QByteArray readFile(const QString& path)
{
    // The file is read whole into memory for CsvReader.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw IoError(
            QStringLiteral("%1 nicht lesbar: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Truncate replaces any earlier content. A short write or a failed flush throws IoError.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush())
        throw IoError(
            QStringLiteral("%1 nicht geschrieben: %2").arg(QDir::toNativeSeparators(path), f.errorString()));
}

// The destination tables from "Ziele.csv" and "TarifZiele.csv", both or neither: every Ziel 1 to
// 15 digits and listed once, every row of TarifZiele naming a listed Ziel and a tariff of
// tarifIds.
void importDestinations(const QString& srcDir, const QTemporaryDir& work, const QSet<qint64>& tarifIds,
                        QStringList& built)
{
    const QString zieleName = CsvFileName(ZieleTableDef());
    const QString tarifZieleName = CsvFileName(TarifZieleTableDef());
    const bool hasZiele = QFileInfo(srcDir + u'/' + zieleName).isFile();
    const bool hasTarifZiele = QFileInfo(srcDir + u'/' + tarifZieleName).isFile();
    // Neither file present: the set simply has no destinations, and built stays unchanged.
    if (!hasZiele && !hasTarifZiele)
        return;
    if (!hasZiele || !hasTarifZiele)
        fail(hasZiele ? tarifZieleName : zieleName, 0, QString(),
             QStringLiteral("Datei fehlt (%1 und %2 gibt es nur zusammen)").arg(zieleName, tarifZieleName));

    // Filled by the Ziele check and read by the TarifZiele check, so Ziele must be imported first.
    QHash<QByteArray, int> zielLines; // Ziel -> line listing it
    const auto checkZiel = [](const QString& file, int line, const QByteArray& ziel) {
        if (!IsZiel(QString::fromLatin1(ziel)))
            fail(file, line, QStringLiteral("Ziel"),
                 QStringLiteral("kein Ziel aus 1 bis %1 Ziffern %2").arg(kZielMaxDigits).arg(shown(ziel)));
    };
    TableImporter ziele(zieleName, ZieleTableDef(), [&](const std::vector<QByteArray>& fields, int line) {
        const QByteArray& ziel = fields[0];
        // An empty Ziel is refused by bindValue as an empty required field.
        if (ziel.isEmpty())
            return; // refused as an empty required field
        checkZiel(zieleName, line, ziel);
        const auto seen = zielLines.constFind(ziel);
        if (seen != zielLines.cend())
            fail(zieleName, line, QStringLiteral("Ziel"),
                 QStringLiteral("%1 doppelt (schon in Zeile %2)").arg(QString::fromLatin1(ziel)).arg(*seen));
        zielLines.insert(ziel, line);
    });
    ziele.run(readFile(srcDir + u'/' + zieleName), work.filePath(QLatin1String(ZieleTableDef().fileName)));

    TableImporter tarifZiele(
        tarifZieleName, TarifZieleTableDef(), [&](const std::vector<QByteArray>& fields, int line) {
            const QByteArray& tarifId = fields[0];
            const QByteArray& ziel = fields[1];
            qint64 id = 0;
            bool inRange = false;
            // The tariff cross-check runs only for a TarifID that parses as an in-range integer.
            // Empty or malformed values are left to bindValue, which fails with its own message.
            if (!tarifId.isEmpty() &&
                parseInteger(tarifId, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(),
                             &id, &inRange) &&
                inRange && !tarifIds.contains(id))
                fail(tarifZieleName, line, QStringLiteral("TarifID"),
                     QStringLiteral("Tarif %1 steht nicht in Tarife.csv").arg(id));
            if (ziel.isEmpty())
                return;
            checkZiel(tarifZieleName, line, ziel);
            // A Ziel of TarifZiele must appear in Ziele.csv; the same digits are compared byte for
            // byte.
            if (!zielLines.contains(ziel))
                fail(tarifZieleName, line, QStringLiteral("Ziel"),
                     QStringLiteral("Ziel %1 steht nicht in %2").arg(QString::fromLatin1(ziel), zieleName));
        });
    tarifZiele.run(readFile(srcDir + u'/' + tarifZieleName),
                   work.filePath(QLatin1String(TarifZieleTableDef().fileName)));
    // Both file names are listed only after both imports succeeded.
    built << QLatin1String(ZieleTableDef().fileName) << QLatin1String(TarifZieleTableDef().fileName);
}

} // namespace

QString CsvFileName(const TableDef& def)
{
    return QLatin1String(def.name) + QStringLiteral(".csv");
}

// Every table is built in a work directory beside dataDir before anything in dataDir changes. A
// failed row therefore throws with the old set untouched.
void ImportCsv(const QString& srcDir, const QString& dataDir)
{
    const QFileInfo target(dataDir);
    const QString targetPath = target.absoluteFilePath();
    // Creates the parent only; the data directory itself is created after all tables were built.
    if (!QDir().mkpath(target.absolutePath()))
        throw IoError(QStringLiteral("Verzeichnis %1 nicht angelegt")
                          .arg(QDir::toNativeSeparators(target.absolutePath())));
    // Beside the data directory, so the final moves stay on one file system.
    QTemporaryDir work(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                       QStringLiteral("-import-XXXXXX"));
    if (!work.isValid())
        throw IoError(QStringLiteral("Arbeitsverzeichnis nicht angelegt: %1").arg(work.errorString()));

    QStringList built;
    QSet<qint64> tarifIds;
    // Tarife must come before the destinations, because its IDs feed the TarifZiele check. Each of
    // these four CSV files must exist.
    for (const TableDef* def :
         {&AnbieterTableDef(), &TarifeTableDef(), &TarifedtTableDef(), &AreaCodeTableDef()}) {
        const QString csvName = CsvFileName(*def);
        const QString csvPath = srcDir + QLatin1Char('/') + csvName;
        if (!QFileInfo(csvPath).isFile())
            fail(csvName, 0, QString(), QStringLiteral("Datei fehlt"));
        TableImporter importer(csvName, *def);
        importer.run(readFile(csvPath), work.filePath(QLatin1String(def->fileName)));
        if (def == &TarifeTableDef()) {
            const QList<qint64> ids = importer.ids();
            // Only Tarife's IDs are kept; they include the numbers SQLite assigned to rows with an
            // empty ID.
            tarifIds = QSet<qint64>(ids.begin(), ids.end());
        }
        built << QLatin1String(def->fileName);
    }
    importDestinations(srcDir, work, tarifIds, built);
    const QString dbIni = srcDir + QStringLiteral("/db.ini");
    if (QFileInfo(dbIni).isFile()) {
        // Written anew rather than copied, so the file carries the time of the import.
        writeFile(work.filePath(QStringLiteral("db.ini")), readFile(dbIni));
        built << QStringLiteral("db.ini");
    }

    // Reached only when every import succeeded, so a failed import never creates the data
    // directory.
    if (!QDir().mkpath(targetPath))
        throw IoError(
            QStringLiteral("Verzeichnis %1 nicht angelegt").arg(QDir::toNativeSeparators(targetPath)));
    const QString swapDir = DataSwapDir(targetPath);
    // The swap path is taken when any file of a set is present, or when a swap state was left
    // behind even without one.
    const bool holdsSet =
        std::any_of(DataSetFileNames().begin(), DataSetFileNames().end(),
                    [&](const QString& n) { return QFileInfo::exists(targetPath + u'/' + n); });
    if (holdsSet || QFileInfo::exists(swapDir + u'/' + kDataSwapStateName)) {
        // A set others may be reading is replaced as an installation replaces it: a swap left by
        // another writer is completed or undone first, then this one is recorded, so that a kill
        // at any step leaves the old or the new set for the next start, and readers wait for it.
        const bool ownSwapDir = !QFileInfo::exists(swapDir);
        if (!QDir().mkpath(swapDir))
            throw IoError(
                QStringLiteral("Verzeichnis %1 nicht angelegt").arg(QDir::toNativeSeparators(swapDir)));
        // A swap left by another writer is settled first. If its state file still exists
        // afterwards, the set is not touched.
        RecoverDataSwap(swapDir, targetPath);
        if (QFileInfo::exists(swapDir + u'/' + kDataSwapStateName))
            throw IoError(QStringLiteral("Ein unterbrochener Austausch in %1 lässt sich nicht abschließen")
                              .arg(QDir::toNativeSeparators(targetPath)));
        // The new files are moved into the swap directory first, then swapped into place together.
        InstallFiles(work.path(), swapDir, built);
        // A set without destinations leaves none of the old set's behind.
        QStringList leaving;
        // Optional files this import did not build are named for removal from the target.
        for (const QString& name : OptionalDataSetFileNames()) {
            if (!built.contains(name))
                leaving << name;
        }
        // When the swap-in fails, the old set is swapped back before the error is thrown.
        if (!SwapInDataSet(swapDir, targetPath, built, leaving)) {
            SwapBackDataSet(swapDir, targetPath);
            throw IoError(
                QStringLiteral("Dateien nicht nach %1 verschoben").arg(QDir::toNativeSeparators(targetPath)));
        }
        FinishDataSwap(swapDir);
        // The swap directory is removed only when this call created it, and only when it is empty.
        if (ownSwapDir)
            QDir().rmdir(swapDir); // only when empty
    } else {
        // With no set and no swap state present, the files are moved straight into place.
        InstallFiles(work.path(), targetPath, built);
    }
    // A journal left beside an old table file would be replayed into the new one.
    for (const QString& fileName : DataSetFileNames()) {
        const QString base = targetPath + QLatin1Char('/') + fileName;
        // Runs after either path, for every set file name, whether or not this import built it.
        for (const char* suffix : {"-journal", "-wal", "-shm"})
            QFile::remove(base + QLatin1String(suffix));
    }
}
