// The plain CSV reader: encodings, the tokenising rules and the guess of
// the delimiter, as tables of cases.

#include "QBExport/Csv/CSVReader.h"
#include "QBExport/Csv/CSVTokenizer.h"
#include "QBExport/Csv/CSVWriter.h"

#include <gtest/gtest.h>

#include "QtPrinting.h"

namespace qb::exporting {
namespace {

using CSVReader::Encoding;
using CSVReader::Options;

// Records as one text: fields between brackets, records on lines.
QString shown(const QList<QStringList>& records)
{
    // The brackets tell an empty field, shown as [], from no field at all. Two records {a, b} and
    // {1} come out as "[a][b]", a line break and "[1]". Line breaks within a field are put in as
    // they are, so a quoted CRLF shows up inside its brackets. An empty list gives an empty text,
    // which is what the case named empty expects.
    QStringList lines;
    for (const QStringList& record : records) {
        QString line;
        for (const QString& field : record)
            line += u'[' + field + u']';
        lines.append(line);
    }
    return lines.join(u'\n');
}

// One text to split and its records in the notation of shown. The pointers go through
// QString::fromUtf16, which reads up to the terminating zero, so a case cannot hold U+0000 within
// its text.
struct TokenCase {
    const char* name;
    const char16_t* text;
    bool backslashEscapes;
    const char16_t* expected;
};

class TokenizeTest : public ::testing::TestWithParam<TokenCase> {};

// The delimiter is a comma for the whole table, and a case varies just the text and whether a
// backslash escapes.
TEST_P(TokenizeTest, recordsAreSplitAsTheRulesSay)
{
    const TokenCase& c = GetParam();
    const Options options{QStringLiteral(","), c.backslashEscapes};
    EXPECT_EQ(shown(CSVReader::rows(QString::fromUtf16(c.text), options)), QString::fromUtf16(c.expected));
}

// A lone CR ends a line as LF and CRLF do. A line with nothing on it, or with just an empty pair
// of quotes, gives no record, while a single comma gives two empty fields. Text after a closing
// quote joins the field, so "x,y"z reads as x,yz, and an unclosed quote takes the rest of the
// text. With escapes on, a backslash goes and the next character stays, so \n is the letter n;
// within quotes it is plain text and the quote after it still closes. A comma or quote followed by
// a combining accent counts as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenizeTest,
    ::testing::Values(TokenCase{"crlfThenLfWithoutEnd", u"a,b,c\r\n1,2,3\n", false, u"[a][b][c]\n[1][2][3]"},
                      TokenCase{"lastLineWithoutEnd", u"a,b\n1,2", false, u"[a][b]\n[1][2]"},
                      TokenCase{"trailingDelimiter", u"a,b,", false, u"[a][b][]"},
                      TokenCase{"trailingDelimiterAndLineEnd", u"a,b,\n", false, u"[a][b][]"},
                      TokenCase{"emptyLinesDropped", u"a\n\n\r\nb\r\r", false, u"[a]\n[b]"},
                      TokenCase{"emptyQuotedLineDropped", u"a\n\"\"\nb", false, u"[a]\n[b]"},
                      TokenCase{"emptyQuotedAtEnd", u"a\n\"\"", false, u"[a]"},
                      TokenCase{"lineOfOneComma", u",\n", false, u"[][]"},
                      TokenCase{"lineOfSpaces", u"   \n", false, u"[   ]"},
                      TokenCase{"doubledQuotes", u"\"say \"\"hi\"\"\"", false, u"[say \"hi\"]"},
                      TokenCase{"textAfterClosingQuote", u"\"x,y\"z", false, u"[x,yz]"},
                      TokenCase{"quoteInsideField", u"ab\"c", false, u"[ab\"c]"},
                      TokenCase{"quotedCRLF", u"\"a\r\nb\",c", false, u"[a\r\nb][c]"},
                      TokenCase{"unclosedQuote", u"a,\"b,c\nd\ne", false, u"[a][b,c\nd\ne]"},
                      TokenCase{"quoteAfterQuotedField", u"\"\"\"\",x", false, u"[\"][x]"},
                      TokenCase{"secondQuoteInQuotedEmpty", u"\"\"\"", false, u"[\"]"},
                      TokenCase{"noTrimming", u" a , b ", false, u"[ a ][ b ]"},
                      TokenCase{"backslashOffIsPlain", u"a\\,b", false, u"[a\\][b]"},
                      TokenCase{"escapedComma", u"a\\,b,c", true, u"[a,b][c]"},
                      TokenCase{"escapedN", u"a\\nb", true, u"[anb]"},
                      TokenCase{"escapedLineEnd", u"a\\\nb,c\nd", true, u"[a\nb][c]\n[d]"},
                      TokenCase{"escapedCRLFKeepsBoth", u"a\\\r\nb", true, u"[a\r\nb]"},
                      TokenCase{"backslashInQuotes", u"\"a\\\",b", true, u"[a\\][b]"},
                      TokenCase{"backslashAtEndDropped", u"a\\", true, u"[a]"},
                      TokenCase{"delimiterWithAccentIsText", u"a,\u0301b", false, u"[a,\u0301b]"},
                      TokenCase{"quoteWithAccentIsText", u"\"\u0301a,b", false, u"[\"\u0301a][b]"},
                      TokenCase{"empty", u"", false, u""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CSVReaderTest, aLongerDelimiterNeverMatches)
{
    // With ";;" as delimiter the first line stays one field, yet the line end still separates
    // records. In the second text the tab splits and the semicolon is plain, since just the
    // delimiter given in the options counts.
    EXPECT_EQ(shown(CSVReader::rows(u"a;;b\nc", Options{QStringLiteral(";;"), false})), u"[a;;b]\n[c]"_qs);
    EXPECT_EQ(shown(CSVReader::rows(u"a;b\tc", Options{QStringLiteral("\t"), false})), u"[a;b][c]"_qs);
}

// The expected delimiter is a text and not a character, because detectDelimiter answers with the
// kind of string that Options takes.
struct DelimiterCase {
    const char* name;
    const char16_t* text;
    const char16_t* expected;
};

class DelimiterTest : public ::testing::TestWithParam<DelimiterCase> {};

TEST_P(DelimiterTest, theDelimiterThatSplitsEveryLineAlikeWins)
{
    EXPECT_EQ(CSVReader::detectDelimiter(QString::fromUtf16(GetParam().text)),
              QString::fromUtf16(GetParam().expected));
}

// In the first case a semicolon gives three fields on each line, while a comma gives one, two and
// one, so the semicolon wins. The first line weighs more than the number of lines: in
// firstLineDecides a comma splits the last three lines alike but leaves the first whole, and
// loses. Delimiters within quotes are not counted. A comma is the answer when two candidates do
// equally well, when nothing splits the text and when there is no text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelimiterTest,
    ::testing::Values(DelimiterCase{"semicolons", u"a;b;c\n1;2,5;3\n4;5;6", u";"},
                      DelimiterCase{"oneColumn", u"total\n12\n13", u","},
                      DelimiterCase{"tieGoesToComma", u"a,b;c\n1,2;3", u","},
                      DelimiterCase{"tabs", u"a\tb\n1\t2, 3\n", u"\t"},
                      DelimiterCase{"firstLineDecides", u"a;b\n1,2,3\n4,5,6\n7,8,9", u";"},
                      DelimiterCase{"quotedCommasDoNotCount", u"\"a,b\";c\n\"1,2\";3", u";"},
                      DelimiterCase{"empty", u"", u","}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CSVReaderTest, aFieldPastTheLimitKeepsItsStartAndIsToldOf)
{
    // Given a limit of ten characters, keeping three,
    QList<std::array<qsizetype, 3>> cuts;
    // A field longer than ten characters is cut to three and reported through the callback; the
    // numbers it gets for record and position count from zero.
    const CSVReader::FieldLimit limit{10, 3, [&cuts](qsizetype record, qsizetype position, qsizetype length) {
                                          cuts.append({record, position, length});
                                      }};
    QList<QStringList> records;
    // Both lists are emptied first, so what a check sees comes from the latest text alone. The
    // limit goes in by pointer, and the callback writes to cuts by reference, so both have to live
    // as long as this lambda is used.
    const auto read = [&](QStringView text) {
        records.clear();
        cuts.clear();
        CSVReader::forEachRow(
            text, Options{}, [&records](QStringList&& record) { records.append(std::move(record)); }, &limit);
    };
    // when fields are longer, unquoted, quoted with doubled quotes and
    // line breaks, or never closed,
    read(u"abcdefghijkl,short,x\n\n\"ab\"\"c\ndefghijk\"\"\",tenletters\nlast,\"open to the end\nof it"_qs);
    // then each keeps its first three characters, the records and the
    // fields after it are as without a limit, and the cuts name their
    // record, position and whole length.
    EXPECT_EQ(shown(records), u"[abc][short][x]\n[ab\"][tenletters]\n[last][ope]"_qs);
    // The lengths are those of the field's content, without the enclosing quotes and with a
    // doubled quote as one. The second is ab"c (4), a line break (1), defghijk (8) and a quote
    // (1), 14 in all; the third is 15 + 1 + 5 = 21. The empty line has no number of its own, so
    // the record after it is 1.
    EXPECT_EQ(cuts, (QList<std::array<qsizetype, 3>>{{0, 0, 12}, {1, 0, 14}, {2, 1, 21}}));
    // and a field of exactly the limit is whole.
    read(u"0123456789"_qs);
    EXPECT_EQ(shown(records), u"[0123456789]"_qs);
    EXPECT_TRUE(cuts.isEmpty());
}

TEST(CSVReaderTest, guessesTheEncodingFromMarksValidityAndRunsOfHighBytes)
{
    // The size is given because the bytes hold zeros, at which a plain C string would end. The
    // literal is in two parts because a hex escape takes in as many hex digits as follow, and the
    // letter a is one.
    EXPECT_EQ(CSVReader::guessEncoding(QByteArray("\xFF\xFE"
                                                  "a\0",
                                                  4)),
              Encoding::utf16);
    EXPECT_EQ(CSVReader::guessEncoding(QByteArray("\xFE\xFF\0a", 4)), Encoding::utf16);
    // Pure ASCII reads the same in UTF-8, so it needs no other guess, and neither do empty bytes
    // further down.
    EXPECT_EQ(CSVReader::guessEncoding("plain,ascii\r\n"), Encoding::utf8);
    EXPECT_EQ(CSVReader::guessEncoding("\xEF\xBB\xBF"
                                       "caf\xC3\xA9"),
              Encoding::utf8);
    EXPECT_EQ(CSVReader::guessEncoding(QByteArray()), Encoding::utf8);
    // "Καφές" in Windows-1253: a run of three bytes in C1..FE.
    EXPECT_EQ(CSVReader::guessEncoding("\xCA\xE1\xF6\xDD\xF2,1"), Encoding::windowsGreek);
    // "Café Müller" in Windows-1252: lone high bytes.
    EXPECT_EQ(CSVReader::guessEncoding("Caf\xE9 M\xFCller"), Encoding::windowsLatin);
    // A run of two high bytes is still too short to count as Greek.
    EXPECT_EQ(CSVReader::guessEncoding("\xE9\xE9 \xE9"), Encoding::windowsLatin);
}

TEST(CSVReaderTest, decodesEachEncodingAndDropsTheMark)
{
    EXPECT_EQ(CSVReader::decode("\xEF\xBB\xBF"
                                "caf\xC3\xA9",
                                Encoding::utf8),
              u"café"_qs);
    // The mark decides the byte order: here the low byte of each pair comes first, in the next
    // check the high byte, and both give the same text.
    EXPECT_EQ(CSVReader::decode(QByteArray("\xFF\xFE"
                                           "a\0\xE9\0",
                                           6),
                                Encoding::utf16),
              u"aé"_qs);
    EXPECT_EQ(CSVReader::decode(QByteArray("\xFE\xFF\0a\0\xE9", 6), Encoding::utf16), u"aé"_qs);
    EXPECT_EQ(CSVReader::decode("Caf\xE9 \x80", Encoding::windowsLatin), u"Café €"_qs);
    EXPECT_EQ(CSVReader::decode("\xCA\xE1\xF6\xDD\xF2", Encoding::windowsGreek), u"Καφές"_qs);
    EXPECT_EQ(CSVReader::decode("Caf\x8E", Encoding::macRoman), u"Café"_qs);
    // No bytes are valid and give an empty text, which differs from the nullopt that stands for a
    // failure.
    EXPECT_EQ(CSVReader::decode(QByteArray(), Encoding::utf8), QString());
}

TEST(CSVReaderTest, bytesInvalidInTheEncodingGiveNoText)
{
    // In UTF-8 the byte E9 opens a sequence of three, and here the text ends before the other two.
    EXPECT_EQ(CSVReader::decode("caf\xE9", Encoding::utf8), std::nullopt);
    // Three bytes are the mark and half a code unit.
    EXPECT_EQ(CSVReader::decode(QByteArray("\xFF\xFE"
                                           "a",
                                           3),
                                Encoding::utf16),
              std::nullopt);
    // C3 needs a continuation byte after it, and a bracket is not one.
    EXPECT_EQ(CSVReader::decode("\xC3(", Encoding::utf8), std::nullopt);
}

TEST(CSVReaderTest, theGuardComesOffOnlyBeforeWhatASpreadsheetWouldRun)
{
    // Guarding and unguarding have to cancel out for each of these first characters, or text
    // written by the exporter would come back changed.
    for (const QString text : {u"=SUM(A1)"_qs, u"-12.50"_qs, u"+1"_qs, u"@x"_qs, u"\tx"_qs, u"\rx"_qs})
        EXPECT_EQ(CSVReader::unguardFormula(CSVWriter::guardFormula(text)), text) << text.toStdString();
    // An apostrophe before an ordinary letter, or one standing alone, belongs to the text and has
    // to stay.
    EXPECT_EQ(CSVReader::unguardFormula(u"'hello"_qs), u"'hello"_qs);
    EXPECT_EQ(CSVReader::unguardFormula(u"'"_qs), u"'"_qs);
    EXPECT_EQ(CSVReader::unguardFormula(QString()), QString());
}

TEST(CSVReaderTest, whatTheWriterWritesReadsBackAsTheSameFields)
{
    // The fields hold what a writer can easily lose: a comma, quotes, a line break, spaces and
    // tabs at the ends, letters beyond ASCII and an empty field. The delimiter is neither told to
    // the reader nor the default, so it has to be found from the text.
    const QList<QStringList> rows = {{u"a"_qs, u"b c"_qs, QString()},
                                     {u"x,y"_qs, u" lead"_qs, u"say \"hi\"\r\nbye"_qs},
                                     {u"Καφές"_qs, u"trail\t"_qs, u"€"_qs}};
    const QByteArray bytes = CSVWriter::data(rows, u';');
    const auto text = CSVReader::decode(bytes, CSVReader::guessEncoding(bytes));
    // The checks below dereference the text, so the test has to stop here if decoding failed.
    ASSERT_TRUE(text);
    EXPECT_EQ(CSVReader::detectDelimiter(*text), u";"_qs);
    EXPECT_EQ(CSVReader::rows(*text, Options{QStringLiteral(";"), false}), rows);
}

} // namespace
} // namespace qb::exporting
