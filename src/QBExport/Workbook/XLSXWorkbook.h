#pragma once

#include "QBExport/Zip/ZipWriter.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace qb::exporting {

// Sheets of typed cells to the bytes of an Excel workbook (an Office Open
// XML spreadsheet package, ECMA-376 transitional, in a ZIP archive). It
// knows nothing of receipts: the receipt workbook fills it. Small and
// fixed: two fonts, five cell formats plus two per currency of the money
// cells, shared strings for all text, a frozen header row and a filter
// where a sheet asks, and formulas with their cached values, so the file
// shows correct figures before a spreadsheet recalculates.
//
// Limits of the format: a text cell keeps its first 32,767 characters; a
// sheet of more than 1,048,576 rows or 16,384 columns is refused.
//
// A plain value; data() keeps nothing between calls, so the same workbook
// gives the same bytes. Any thread, several workbooks at once.
class XLSXWorkbook {
public:
    // One cell. Amounts, percents and numbers are exact decimals.
    struct Cell {
        enum class Kind {
            empty,
            text,         // a shared string; bold or not
            wrappedText,  // a shared string, wrapped and top-aligned
            number,       // a plain number
            integer,      // a whole number; bold or not
            percent,      // a fraction shown as a whole percent (0.5: 50%)
            money,        // an amount in its currency's format; bold or not
            date,         // a day, written as its serial number
            boolean,      // a true/false cell
            moneyFormula, // a formula with its cached amount
            integerFormula,
        };
        Kind kind = Kind::empty;
        bool bold = false;
        bool flag = false;
        qint16 year = 0;
        qint8 month = 0;
        qint8 day = 0;
        // The text, or a formula without its leading "=".
        QString text;
        // The number, amount or cached value (an integer too).
        foundation::Decimal value;
        QString currency;

        static Cell makeText(QString text, bool bold = false);
        static Cell wrapped(QString text);
        static Cell number(const foundation::Decimal& value);
        static Cell integer(qint64 value, bool bold = false);
        static Cell percent(const foundation::Decimal& fraction);
        static Cell money(const foundation::Decimal& amount, QString currency, bool bold = false);
        static Cell date(int year, int month, int day);
        static Cell boolean(bool flag);
        static Cell moneyFormula(QString formula, const foundation::Decimal& cached, QString currency,
                                 bool bold = false);
        static Cell integerFormula(QString formula, qint64 cached, bool bold = false);

        friend bool operator==(const Cell&, const Cell&) = default;
    };

    struct Sheet {
        // The tab's name, written as it is (clean it with sheetNames()).
        QString name;
        // Widths of columns 1, 2, ... in character units.
        QList<double> columnWidths;
        QList<QList<Cell>> rows;
        bool freezeTopRow = false;
        // An A1 range ("A1:S20") with a filter button row.
        std::optional<QString> autoFilter;
    };

    // The format's limits on one sheet.
    static constexpr qsizetype maxRows = 1'048'576;
    static constexpr qsizetype maxColumns = 16'384;
    static constexpr qsizetype maxCellText = 32'767;

    // Why no bytes came out: a sheet beyond the format's limits, or the ZIP
    // writer's refusal (the archive would pass its size).
    enum class Error { tooManyRows };
    using Failure = std::variant<Error, ZipWriter::Failure>;

    QList<Sheet> sheets;

    // The .xlsx file. The first sheet opens selected.
    foundation::Result<QByteArray, Failure> data() const;

    // Each name cleaned for a tab (no : \ / ? * [ ], trimmed, no apostrophes
    // around it, "Sheet" for none, "History" becomes "History 1", at most 31
    // characters) and made unique, ignoring case, against those before it
    // with " (2)", " (3)" ...
    static QStringList sheetNames(const QStringList& names);
    // The letters of the column at `index` from 0: A, ..., Z, AA, ...
    static QString columnName(qsizetype index);
    // Days from 1899-12-30 to the day of the proleptic Gregorian calendar.
    static qint64 dateSerial(int year, int month, int day);
    // The number format of amounts in `currency`: its digits (from Money)
    // and its symbol or code; a code that is not three capital letters adds
    // no text to the format.
    static QString moneyFormatCode(const QString& currency);
    // Whether a currency code may go into formulas and formats: [A-Z]{3}.
    static bool isPlainCurrencyCode(const QString& code);
};

} // namespace qb::exporting
