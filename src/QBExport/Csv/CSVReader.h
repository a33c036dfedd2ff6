#pragma once

#include "Platform/Foundation/RawEnum.h"
#include "Platform/Foundation/TextEncoding.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

// CSV bytes to text and text to records of fields; CSVWriter goes the other
// way. Knows nothing of receipts. Pure functions; any thread.
namespace qb::exporting::CSVReader {

// How text is split into fields. A plain value.
struct Options {
    // The field separator, compared with one whole character at a time; the
    // system uses ",", ";" and a tab. A longer text never matches.
    QString delimiter = QStringLiteral(",");
    // A backslash outside quotes takes the next character into the field as
    // it is (the predecessor's export escapes its commas so).
    bool backslashEscapes = false;
    friend bool operator==(const Options&, const Options&) = default;
};

// The encodings a file is read in, in the order the import sheet offers
// them. The raw values are kept with settings and plans: never change one.
enum class Encoding { utf8, utf16, windowsLatin, windowsGreek, macRoman };

constexpr auto rawCases(Encoding)
{
    using foundation::RawCase;
    return std::array{RawCase{Encoding::utf8, u"utf8"}, RawCase{Encoding::utf16, u"utf16"},
                      RawCase{Encoding::windowsLatin, u"windowsLatin"},
                      RawCase{Encoding::windowsGreek, u"windowsGreek"},
                      RawCase{Encoding::macRoman, u"macRoman"}};
}

// The converter of an encoding: UTF-8, UTF-16 (byte order from the mark),
// Windows-1252, Windows-1253, Mac OS Roman.
foundation::TextEncoding stringEncoding(Encoding encoding);

// A byte-order mark of UTF-16 gives utf16; bytes that are all valid UTF-8
// give utf8 (an empty file too); otherwise windowsGreek when some run of
// three or more bytes lies in C1 to FE (Greek letters), else windowsLatin.
// Mac Roman is never guessed.
Encoding guessEncoding(QByteArrayView bytes);

// The text of `bytes`, without a leading byte-order mark; nothing when the
// bytes are not valid in `encoding`.
std::optional<QString> decode(QByteArrayView bytes, Encoding encoding);

// The records of `text`, in order, each a list of fields. Quotes may hold
// delimiters, line ends and doubled quotes; text after a closing quote
// joins the field; an unclosed quote takes the rest of the text; empty
// lines are dropped; nothing is trimmed. Never fails.
QList<QStringList> rows(QStringView text, const Options& options);

// ",", ";" or a tab: of those that split the first of the first 20
// non-empty lines into at least two fields, the one that splits the most
// lines into as many fields (then the most fields, then the earlier one);
// "," when none does.
QString detectDelimiter(QStringView text);

// The text without the apostrophe CSVWriter::guardFormula put before it:
// only an apostrophe followed by "=", "+", "-", "@", a tab or a carriage
// return is dropped.
QString unguardFormula(const QString& text);

} // namespace qb::exporting::CSVReader
