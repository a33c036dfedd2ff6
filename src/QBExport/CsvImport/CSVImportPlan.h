#pragma once

#include "QBExport/Csv/CSVColumn.h"
#include "QBExport/Csv/CSVReader.h"
#include "QBExport/Records/ExportReceipt.h"

#include "QBCore/Model/RegionProfile.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/RawEnum.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace qb::exporting {

// One chosen CSV file as the import understands it before anything is
// imported: its layout, how its bytes were decoded and split, its header
// and data rows, which receipt field each column feeds, and how its dates
// and amounts are written. Worked out from the file alone (the library's
// region is the one outside hint); the import sheet lets the person
// overrule the guesses, and makeRows() turns the plan into receipts or
// problems row by row.
//
// Three layouts: our own receipt CSV (recognised by its header), the
// predecessor's seven-column export (no header; recognised by the shape
// of its rows) and any other sheet with a header row, whose columns are
// matched to fields by their titles.
//
// A plain value, copyable on purpose; every operation is pure and may run
// on any thread.
struct CSVImportPlan {
    enum class Format { quillbin, quillbin2, other };

    // The longest cell a field takes, in characters: far more than any
    // name or note, far less than a file. A longer cell is kept as its
    // first kKeptOfLongCell characters only (cutCells), and a row whose
    // field it would feed is not imported.
    static constexpr qsizetype kLongestCell = qsizetype(1) << 20;
    static constexpr qsizetype kKeptOfLongCell = 200;

    // How the three numbers of a date are ordered. The raw values are the
    // case names.
    enum class DateOrder { yearMonthDay, monthDayYear, dayMonthYear };
    friend constexpr auto rawCases(DateOrder)
    {
        using foundation::RawCase;
        return std::array{RawCase{DateOrder::yearMonthDay, u"yearMonthDay"},
                          RawCase{DateOrder::monthDayYear, u"monthDayYear"},
                          RawCase{DateOrder::dayMonthYear, u"dayMonthYear"}};
    }

    // Why a row cannot be imported. `column` and `text` are set for the
    // unreadable and unknown cases (the cell as it stood, a yes-or-no word
    // lower-cased), `count` for wrongColumnCount. cellTooLong has the field
    // the cell would feed (or in `text` the title of a custom column of our
    // own layout) and in `count` the cell's length.
    struct Problem {
        enum class Kind {
            unreadableAmount,
            unreadableDate,
            unknownValue,
            wrongColumnCount,
            missingTotal,
            missingDate,
            cellTooLong
        };
        Kind kind = Kind::missingTotal;
        CSVColumn column = CSVColumn::total;
        QString text;
        qsizetype count = 0;

        static Problem unreadableAmount(CSVColumn column, const QString& text);
        static Problem unreadableDate(CSVColumn column, const QString& text);
        static Problem unknownValue(CSVColumn column, const QString& text);
        static Problem wrongColumnCount(qsizetype count);
        static Problem missingTotal();
        static Problem missingDate();
        static Problem cellTooLong(CSVColumn column, const QString& customTitle, qsizetype length);

        friend bool operator==(const Problem&, const Problem&) = default;
    };

    // What reading took out of a cell without keeping its row out: control
    // characters (NUL and the like, not tabs or line breaks), `removed` of
    // them, from the cell of `column` (or of the custom column titled
    // `customTitle` in our own layout).
    struct Note {
        CSVColumn column = CSVColumn::total;
        QString customTitle;
        qsizetype removed = 0;
        friend bool operator==(const Note&, const Note&) = default;
    };

    // A cell longer than kLongestCell: its record's line, its position in
    // the record and its whole length.
    struct CutCell {
        qsizetype line = 0;
        qsizetype position = 0;
        qsizetype length = 0;
        friend bool operator==(const CutCell&, const CutCell&) = default;
    };

    // One data row after reading: its number among the file's records (the
    // header is record 1; dropped empty lines do not count; a record with a
    // line break in quotes counts once), and a receipt exactly when it has
    // no problem; notes say what was taken out of its cells.
    struct Row {
        qsizetype line = 0;
        std::optional<ExportReceipt> receipt;
        QList<Problem> problems;
        QList<Note> notes;
        friend bool operator==(const Row&, const Row&) = default;
    };

    Format format = Format::other;
    CSVReader::Encoding encoding = CSVReader::Encoding::utf8;
    CSVReader::Options options;
    // The header row as read (cells untrimmed); none for quillbin2.
    std::optional<QStringList> header;
    // The data rows, header excluded, cells as read.
    QList<QStringList> rows;
    // Per column position, the field it feeds. Rows may be longer or
    // shorter; a position beyond the mapping feeds nothing.
    QList<std::optional<CSVColumn>> mapping;
    DateOrder dateOrder = DateOrder::yearMonthDay;
    // "." or ",".
    QChar decimalSeparator = u'.';
    // The cells cut when the file was read, in line order.
    QList<CutCell> cutCells;

    // The plan of a file's bytes, or none when it holds nothing to import
    // (bytes invalid in the encoding, an empty text, no record). Without an
    // encoding it is guessed (CSVReader::guessEncoding).
    static std::optional<CSVImportPlan> read(QByteArrayView data, core::RegionProfile region,
                                             std::optional<CSVReader::Encoding> encoding = std::nullopt);

    // The larger of the header's length and the longest data row's.
    qsizetype columnCount() const;

    // One row per data row, in order: line i + 2 with a header, i + 1
    // without. `calendar` forms the dates (the person's, made Gregorian);
    // `defaultCurrency` goes to rows without a currency cell.
    QList<Row> makeRows(const foundation::Calendar& calendar, const QString& defaultCurrency) const;
    Row makeRow(const QStringList& cells, qsizetype line, const foundation::Calendar& calendar,
                const QString& defaultCurrency) const;

    // The text of the row's cell for `column` (the first position mapped to
    // it): in our own layout a text column's cell as it is, formula guard
    // removed; every other cell trimmed of white space and line breaks.
    // None for no such position, a short row or an empty text.
    std::optional<QString> cellText(CSVColumn column, const QStringList& cells) const;
    // A yes or no word (English or Greek) of the column's cell; false for no
    // cell, false with an unknownValue problem for any other word.
    bool parseFlag(CSVColumn column, const QStringList& cells, QList<Problem>& problems) const;

    // A payment word ("Visa", "bank transfer", "μετρητά"), folded; none for
    // other words.
    static std::optional<core::PaymentMethod> paymentMethodFromWord(const QString& text);

    // The amount of a cell: parentheses around the whole text or a sign at
    // its start or end make it negative; white space, letters, currency
    // signs, apostrophes and "%" are passed over, and so is grouping where
    // it groups the whole part in threes; anything else (a sign between
    // digits, a plus, a slash, a grouping mark with two digits after it or
    // among the decimals) makes it unreadable. Exact, never through a
    // binary float.
    static std::optional<foundation::Decimal> parseAmount(QStringView text, QChar decimalSeparator);
    // The start of the day of a cell's date in `calendar`: three numbers in
    // `order` before any space or "T", the year of four digits (two are
    // taken as 20xx in the orders that end with the year), between 1900
    // and 2200, and a day the month has.
    static std::optional<foundation::Date> parseDate(QStringView text, DateOrder order,
                                                     const foundation::Calendar& calendar);

    // Folded title (foldForMatching) to column: the 33 titles, then the
    // synonyms of other programs and languages. Built once, read-only.
    static const QHash<QString, CSVColumn>& columnsByTitle();

    // The date order of an `other` plan's date column: year first when every
    // value reads so, else the region's order when it reads them all, else
    // the first order that does.
    static DateOrder guessDateOrder(const QList<QStringList>& rows,
                                    const QList<std::optional<CSVColumn>>& mapping,
                                    core::RegionProfile region);
    // "," or "." by which of them the cells end with as decimals; the
    // region's on a tie.
    static QChar guessDecimalSeparator(const QStringList& cells, core::RegionProfile region);
    // The separator the cells vote for, none on a tie (no cells too).
    static std::optional<QChar> decimalSeparatorOf(const QStringList& cells);
    // Whether a field of the column is an amount: total, tax rate, tax
    // amount, tip.
    static bool isAmount(CSVColumn column);
    // The cells of every data row at the positions mapped to an amount, as
    // the separator guess reads them.
    QStringList amountCells() const;
    // The text without control characters other than tab, line feed and
    // carriage return (C0, DEL, C1), and how many were taken out.
    static qsizetype controlCharacterCount(QStringView text);
    static QString withoutControlCharacters(const QString& text);
    // A predecessor row whose merchant name had unquoted commas, joined back
    // into seven fields when its date and amount stand where they should;
    // any other row as it is.
    static QStringList repairPredecessorRow(const QStringList& row);

    friend bool operator==(const CSVImportPlan&, const CSVImportPlan&) = default;
};

} // namespace qb::exporting
