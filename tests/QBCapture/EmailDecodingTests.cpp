/*
 * Calls the decoding steps of EmailMessage, and safeFileName, one at a time with small inputs,
 * without parsing a whole message. Larger groups of cases are tables: a struct holds one input and
 * its expected result, a parameterised test body makes the call, and the instantiations supply the
 * rows, so a new case is usually one more row. Raw bytes are written as escapes and expected text
 * as UTF-8, which keeps bytes and characters apart. The tests share no state and can run in any
 * order.
 */
#include "QBCapture/Attachments/EmailMessage.h"

#include <gtest/gtest.h>

#include "ParamNames.h"
#include "QtPrinting.h"
#include "ReadableText.h"

#include <QDateTime>

#include <optional>
#include <string>

using qb::capture::EmailMessage;
using qb::capture::safeFileName;
using qb::testsupport::readable;

namespace {

QByteArray bytes(const char* text)
{
    // Reads up to the first zero byte, so the charset table cannot hold data with a zero inside.
    return QByteArray(text);
}

std::string hex(const QByteArray& data)
{
    return data.toHex(' ').toStdString();
}

// --- Text by charset ---

struct CharsetCase {
    const char* data;
    // No value means that no charset was named; "" is a name that was given but is empty. The
    // table has rows for both, and they have to fall back in the same way.
    std::optional<const char*> charset;
    const char* expectedUtf8;
};

class DecodeTextTest : public testing::TestWithParam<CharsetCase> {};

TEST_P(DecodeTextTest, decodesInTheNamedCharsetWithUtf8ThenLatin1AsFallbacks)
{
    const CharsetCase& c = GetParam();
    const std::optional<QString> charset =
        c.charset ? std::optional<QString>(QString::fromUtf8(*c.charset)) : std::nullopt;
    EXPECT_EQ(EmailMessage::decodeText(bytes(c.data), charset), QString::fromUtf8(c.expectedUtf8))
        << "charset " << (c.charset ? *c.charset : "(none)");
}

// Three rows show the order of the fallbacks. C3 A9 is invalid as us-ascii but valid UTF-8, so it
// gives é. A final E9 under utf-8 starts a sequence that never comes, so ISO Latin 1 gives é. A
// lone C3 gives Ã by the same path. The iso-8859-8 row expects the letters in the order of the
// bytes: ED gives U+05DD first, then E5 gives U+05D5.
INSTANTIATE_TEST_SUITE_P(
    Charsets, DecodeTextTest,
    testing::Values(
        // Named charsets, any letter case, quotes and spaces around the name.
        CharsetCase{"caf\xC3\xA9", "UTF-8", "café"}, CharsetCase{"caf\xE9", "iso-8859-1", "café"},
        CharsetCase{"caf\xE9", "\" ISO-8859-1 \"", "café"}, CharsetCase{"\x80 5", "windows-1252", "€ 5"},
        CharsetCase{"\xA4", "iso-8859-15", "€"}, CharsetCase{"\x93\xFA\x96\x7B", "shift_jis", "日本"},
        CharsetCase{"\xED\xE5", "iso-8859-8", "\u05DD\u05D5"},
        // No charset: UTF-8 first, then ISO Latin 1.
        CharsetCase{"caf\xC3\xA9", std::nullopt, "café"}, CharsetCase{"caf\xE9", std::nullopt, "café"},
        // Bytes that are invalid in the named charset fall back alike.
        CharsetCase{"caf\xC3\xA9", "us-ascii", "café"}, CharsetCase{"caf\xE9", "utf-8", "café"},
        CharsetCase{"\xC3", "utf-8", "Ã"},
        // Unknown names, and names that must not reach the converter as
        // paths, options or the default converter, behave like no name.
        CharsetCase{"caf\xC3\xA9", "x-unknown", "café"}, CharsetCase{"caf\xE9", "x-unknown", "café"},
        CharsetCase{"caf\xE9", "../../etc/passwd", "café"}, CharsetCase{"caf\xE9", "utf-8,swaplfnl", "café"},
        CharsetCase{"caf\xE9", "", "café"}, CharsetCase{"", "utf-8", ""}),
    qb::testsupport::paramNames([](const CharsetCase& c) {
        // Google Test demands distinct test names, yet some rows share charset and expected text,
        // such as the two for x-unknown that give café. Telling those apart is left to paramNames.
        return qb::testsupport::nameOf(c.charset, c.expectedUtf8);
    }));

TEST(EmailDecoding, latin1TextMapsEveryByteToTheCharacterWithItsCode)
{
    // Takes in the zero byte and the bytes 80 to 9F, which have to become U+0080 to U+009F;
    // windows-1252 would make € of 80. One character per byte is what lets headerText get the
    // bytes back later.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = EmailMessage::latin1Text(all);
    // ASSERT, because the loop below indexes 256 characters and a shorter text would be read past
    // its end.
    ASSERT_EQ(text.size(), 256);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(text[b].unicode(), b);
}

// --- Raw 8-bit header text ---

struct HeaderTextCase {
    // Used unchanged as the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* description;
    const char* field; // the field's bytes
    const char* expectedUtf8;
};

class HeaderTextTest : public testing::TestWithParam<HeaderTextCase> {};

TEST_P(HeaderTextTest, readsEightBitBytesAsUtf8OnlyWhenAllOfThemAreValidUtf8)
{
    const HeaderTextCase& c = GetParam();
    // headerText works on text with one character per byte, so latin1Text prepares the field
    // first. The bytes C3 A7 arrive as the two characters Ã and §; taken as bytes again they are
    // valid UTF-8 and give ç.
    EXPECT_EQ(EmailMessage::headerText(EmailMessage::latin1Text(c.field)), QString::fromUtf8(c.expectedUtf8))
        << readable(EmailMessage::latin1Text(c.field));
}

// One bad spot decides for the whole field: in utf8ThenLatin1 the final E9 makes the valid C3 AB
// read as Ã« too. C0 AF would be a two-byte form of the slash, ED A0 80 the surrogate U+D800, and
// F4 90 80 80 the code 110000, beyond the last one, 10FFFF. UTF-8 allows none of these, so they
// count as invalid.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderTextTest,
    testing::Values(HeaderTextCase{"ascii", "Receipt 12", "Receipt 12"},
                    HeaderTextCase{"utf8Accents", "Re\xC3\xA7u \xC3\xB4", "Reçu ô"},
                    HeaderTextCase{"utf8EmojiAndCyrillic",
                                   "\xF0\x9F\x8E\x89 \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
                                   "🎉 Привет"},
                    // Anything that is not UTF-8 leaves every byte ISO Latin 1.
                    HeaderTextCase{"latin1", "Re\xE7u caf\xE9", "Reçu café"},
                    HeaderTextCase{"utf8ThenLatin1", "Zo\xC3\xAB Caf\xE9", "ZoÃ« Café"},
                    HeaderTextCase{"cutShort", "caf\xC3", "cafÃ"},
                    HeaderTextCase{"overlongSlash", "\xC0\xAF", "À¯"},
                    HeaderTextCase{"surrogate", "\xED\xA0\x80", "í\u00A0\u0080"},
                    HeaderTextCase{"beyondUnicode", "\xF4\x90\x80\x80", "ô\u0090\u0080\u0080"}),
    [](const testing::TestParamInfo<HeaderTextCase>& info) { return std::string(info.param.description); });

TEST(EmailDecoding, headerTextLeavesTextThatIsNotOneCharacterPerByteAlone)
{
    // U+03A9 does not fit in one byte, so this text cannot be a row of raw bytes and must already
    // be decoded. Reading its Ã© as UTF-8 once more would wrongly make é of it.
    const QString decoded = QStringLiteral("\u03A9 \u00C3\u00A9");
    EXPECT_EQ(EmailMessage::headerText(decoded), decoded);
}

// --- Quoted-printable ---

struct QuotedPrintableCase {
    const char* text;
    // True for encoded words, where RFC 2047 lets an underscore stand for a space; false for
    // message bodies, where it is an ordinary character.
    bool underscoreIsSpace;
    const char* expected;
};

class QuotedPrintableTest : public testing::TestWithParam<QuotedPrintableCase> {};

TEST_P(QuotedPrintableTest, decodes)
{
    const QuotedPrintableCase& c = GetParam();
    EXPECT_EQ(hex(EmailMessage::decodeQuotedPrintable(QByteArrayView(c.text), c.underscoreIsSpace)),
              hex(QByteArray(c.expected)))
        << c.text;
    // The text form gives the same bytes.
    EXPECT_EQ(hex(EmailMessage::decodeQuotedPrintable(QString::fromLatin1(c.text), c.underscoreIsSpace)),
              hex(QByteArray(c.expected)));
}

// An escape takes exactly two hexadecimal digits: in "a=3Db" the 3D gives "=" and the b stays,
// though b is such a digit too. Incomplete or malformed escapes stay as written, and a space
// between "=" and the line end means there is no soft break. "=5F" gives "_" even where
// underscores are spaces, so the underscore has to be replaced in the encoded text, not in the
// decoded result.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuotedPrintableTest,
    testing::Values(QuotedPrintableCase{"soft=\nbreak", false, "softbreak"},
                    QuotedPrintableCase{"soft=\r\nbreak", false, "softbreak"},
                    QuotedPrintableCase{"a=3Db", false, "a=b"},
                    QuotedPrintableCase{"caf=e9", false, "caf\xE9"}, QuotedPrintableCase{"=ZZ", false, "=ZZ"},
                    QuotedPrintableCase{"=3", false, "=3"}, QuotedPrintableCase{"end=", false, "end="},
                    QuotedPrintableCase{"x= \ny", false, "x= \ny"}, QuotedPrintableCase{"a_b", false, "a_b"},
                    QuotedPrintableCase{"a_b", true, "a b"}, QuotedPrintableCase{"=5F", true, "_"},
                    QuotedPrintableCase{"line\nline", false, "line\nline"}),
    qb::testsupport::paramNames([](const QuotedPrintableCase& c) {
        return qb::testsupport::nameOf(c.underscoreIsSpace ? "word" : "body", c.text);
    }));

// --- Encoded words ---

struct WordsCase {
    const char* value;
    const char* expectedUtf8;
};

class EncodedWordsTest : public testing::TestWithParam<WordsCase> {};

TEST_P(EncodedWordsTest, decodes)
{
    const WordsCase& c = GetParam();
    EXPECT_EQ(EmailMessage::decodeEncodedWords(QString::fromLatin1(c.value)),
              QString::fromUtf8(c.expectedUtf8))
        << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodedWordsTest,
    testing::Values(WordsCase{"=?UTF-8?B?w6k=?=", "é"}, WordsCase{"=?utf-8?q?caf=C3=A9?=", "café"},
                    WordsCase{"=?utf-8?Q?a_b?=", "a b"},
                    // White space between encoded words goes; before plain text it stays.
                    WordsCase{"=?utf-8?q?a?= =?utf-8?q?b?=", "ab"}, WordsCase{"=?utf-8?q?a?= b", "a b"},
                    WordsCase{"a =?utf-8?q?b?=", "a b"}, WordsCase{"=?utf-8?q?a?=x=?utf-8?q?b?=", "axb"},
                    // Unknown charsets: UTF-8 when valid, else ISO Latin 1.
                    WordsCase{"=?x-unknown?q?caf=C3=A9?=", "café"},
                    WordsCase{"=?x-unknown?q?caf=E9?=", "café"},
                    // Asterisks alone are no charset.
                    WordsCase{"=?*?q?abc?=", "abc"},
                    // Broken Base64 disappears.
                    WordsCase{"x =?utf-8?b?abc?= y", "x  y"},
                    // Recognised anywhere, also in quotes; malformed words stay as written.
                    WordsCase{"\"=?utf-8?q?J=C3=B6rg?=\" <j@example.com>", "\"Jörg\" <j@example.com>"},
                    WordsCase{"=?utf-8?x?a?=", "=?utf-8?x?a?="}, WordsCase{"=??q?a?=", "=??q?a?="},
                    WordsCase{"=?=?utf-8?q?x?=", "=?x"}, WordsCase{"=?utf-8?q?open", "=?utf-8?q?open"},
                    WordsCase{"  plain text \t", "plain text"}, WordsCase{"", ""}),
    qb::testsupport::paramNames([](const WordsCase& c) { return c.value; }));

// The examples of RFC 2047, section 8, decode as printed there.
INSTANTIATE_TEST_SUITE_P(
    Rfc2047, EncodedWordsTest,
    testing::Values(
        WordsCase{"=?US-ASCII?Q?Keith_Moore?= <moore@cs.utk.edu>", "Keith Moore <moore@cs.utk.edu>"},
        WordsCase{"=?ISO-8859-1?Q?Keld_J=F8rn_Simonsen?= <keld@dkuug.dk>",
                  "Keld Jørn Simonsen <keld@dkuug.dk>"},
        WordsCase{"=?ISO-8859-1?Q?Andr=E9?= Pirard <PIRARD@vm1.ulg.ac.be>",
                  "André Pirard <PIRARD@vm1.ulg.ac.be>"},
        WordsCase{"=?ISO-8859-1?B?SWYgeW91IGNhbiByZWFkIHRoaXMgeW8=?= "
                  "=?ISO-8859-2?B?dSB1bmRlcnN0YW5kIHRoZSBleGFtcGxlLg==?=",
                  "If you can read this you understand the example."},
        WordsCase{"=?ISO-8859-1?Q?Olle_J=E4rnefors?= <ojarnef@admin.kth.se>",
                  "Olle Järnefors <ojarnef@admin.kth.se>"},
        WordsCase{"Nathaniel Borenstein <nsb@thumper.bellcore.com> (=?iso-8859-8?b?7eXs+SDv4SDp7Oj08A==?=)",
                  "Nathaniel Borenstein <nsb@thumper.bellcore.com> "
                  "(\u05DD\u05D5\u05DC\u05E9 \u05DF\u05D1 \u05D9\u05DC\u05D8\u05E4\u05E0)"},
        WordsCase{"(=?ISO-8859-1?Q?a?=)", "(a)"}, WordsCase{"(=?ISO-8859-1?Q?a?= b)", "(a b)"},
        WordsCase{"(=?ISO-8859-1?Q?a?= =?ISO-8859-1?Q?b?=)", "(ab)"},
        WordsCase{"(=?ISO-8859-1?Q?a?=  =?ISO-8859-1?Q?b?=)", "(ab)"},
        WordsCase{"(=?ISO-8859-1?Q?a?=\r\n    =?ISO-8859-1?Q?b?=)", "(ab)"},
        WordsCase{"(=?ISO-8859-1?Q?a_b?=)", "(a b)"},
        WordsCase{"(=?ISO-8859-1?Q?a?= =?ISO-8859-2?Q?_b?=)", "(a b)"}),
    qb::testsupport::paramNames([](const WordsCase& c) { return c.value; }));

// The example of RFC 2231, section 5: a language suffix after the charset.
INSTANTIATE_TEST_SUITE_P(Rfc2231, EncodedWordsTest,
                         testing::Values(WordsCase{"=?US-ASCII*EN?Q?Keith_Moore?=", "Keith Moore"}),
                         qb::testsupport::paramNames([](const WordsCase& c) { return c.value; }));

// --- Structured values ---

TEST(EmailDecoding, valueSegmentsSplitAtSemicolonsOutsideQuotes)
{
    // There is one segment more than there are separating semicolons, so an empty value still
    // yields one empty segment, and a final semicolon adds one. Spaces and quotes stay in the
    // segments.
    EXPECT_EQ(EmailMessage::valueSegments(u""), QStringList{QString()});
    EXPECT_EQ(EmailMessage::valueSegments(u"a; b"), (QStringList{QStringLiteral("a"), QStringLiteral(" b")}));
    EXPECT_EQ(EmailMessage::valueSegments(u"a;\"b;c\";"),
              (QStringList{QStringLiteral("a"), QStringLiteral("\"b;c\""), QString()}));
    // A backslash escapes nothing: the quote after it closes the quotes.
    EXPECT_EQ(EmailMessage::valueSegments(u"a=\"x\\\";y\""),
              (QStringList{QStringLiteral("a=\"x\\\""), QStringLiteral("y\"")}));
}

TEST(EmailDecoding, mainValueIsTheTrimmedTextBeforeTheParameters)
{
    EXPECT_EQ(EmailMessage::mainValue(u" text/plain ; charset=utf-8"), u"text/plain");
    EXPECT_EQ(EmailMessage::mainValue(u"attachment"), u"attachment");
    // An empty segment at the front is skipped rather than returned, so a stray leading semicolon
    // does not hide the value.
    EXPECT_EQ(EmailMessage::mainValue(u";inline"), u"inline");
    EXPECT_EQ(EmailMessage::mainValue(u";;"), u"");
    EXPECT_EQ(EmailMessage::mainValue(u""), u"");
    // Unlike valueSegments, this cuts at the first semicolon even when it stands inside quotes.
    EXPECT_EQ(EmailMessage::mainValue(u"a\"b;c\""), u"a\"b");
}

struct ParameterCase {
    const char* name;
    const char* value;
    // No value means the parameter is not there; "" means it is there with an empty value.
    std::optional<const char*> expectedUtf8;
};

class ParameterTest : public testing::TestWithParam<ParameterCase> {};

TEST_P(ParameterTest, reads)
{
    const ParameterCase& c = GetParam();
    const auto found = EmailMessage::parameter(QString::fromLatin1(c.name), QString::fromLatin1(c.value));
    if (!c.expectedUtf8) {
        EXPECT_FALSE(found.has_value()) << c.value << " gave " << readable(found.value_or(QString()));
        return;
    }
    ASSERT_TRUE(found.has_value()) << c.value;
    EXPECT_EQ(*found, QString::fromUtf8(*c.expectedUtf8)) << c.value;
}

// Names match whole and in any letter case, and the last of two equal names wins. The first
// segment is not searched, as it holds the main value. Continued pieces are joined by number, not
// by position. Percent escapes count only if a piece is extended: "name*0=abc; name*1=%41" stays
// "abc%41". The value "a'b" has one apostrophe, not the two that set off charset and language, so
// it stays whole. A lone quote is no pair and is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterTest,
    testing::Values(
        ParameterCase{"filename", "attachment; filename=\"a.pdf\"", "a.pdf"},
        ParameterCase{"filename", "attachment; filename=a.pdf", "a.pdf"},
        ParameterCase{"filename", "attachment; filename=\"a;b.pdf\"", "a;b.pdf"},
        ParameterCase{"charset", "text/plain; CHARSET = UTF-8 ", "UTF-8"},
        ParameterCase{"name", "image/png; name=a; name=b", "b"},
        ParameterCase{"name", "image/png; filename=a", std::nullopt},
        ParameterCase{"name", "image/png; name", std::nullopt},
        ParameterCase{"name", "name=first-segment-is-the-main-value", std::nullopt},
        ParameterCase{"name", "image/png; name=\"\"", ""}, ParameterCase{"name", "image/png; name=\"", "\""},
        // RFC 2231 continuations and extended values.
        ParameterCase{"filename", "attachment; filename*0*=utf-8''%E2%82%AC; filename*1*=.pdf", "€.pdf"},
        ParameterCase{"filename", "attachment; filename*1*=.pdf; filename*0*=utf-8''%E2%82%AC", "€.pdf"},
        ParameterCase{"filename", "attachment; filename*=iso-8859-1'de'M%FCller.pdf", "Müller.pdf"},
        ParameterCase{"filename", "attachment; filename*=''%C3%A9.pdf", "é.pdf"},
        ParameterCase{"filename", "attachment; filename*=a'b", "a'b"},
        ParameterCase{"name", "image/png; name=\"plain.png\"; name*=utf-8''ext%C3%A9.png", "exté.png"},
        ParameterCase{"name", "image/png; name*0=abc; name*1=%41", "abc%41"},
        // A piece without the final asterisk is percent-decoded when another
        // piece is extended.
        ParameterCase{"name", "image/png; name*0*=%41; name*1=%42", "AB"}),
    qb::testsupport::paramNames([](const ParameterCase& c) {
        return qb::testsupport::nameOf(c.name, c.value);
    }));

// The examples of RFC 2231 decode as printed there.
INSTANTIATE_TEST_SUITE_P(
    Rfc2231, ParameterTest,
    testing::Values(
        ParameterCase{"url",
                      "message/external-body; access-type=URL; URL*0=\"ftp://\"; "
                      "URL*1=\"cs.utk.edu/pub/moore/bulk-mailer/bulk-mailer.tar\"",
                      "ftp://cs.utk.edu/pub/moore/bulk-mailer/bulk-mailer.tar"},
        ParameterCase{"access-type", "message/external-body; access-type=URL; URL*0=\"ftp://\"", "URL"},
        ParameterCase{"title", "application/x-stuff; title*=us-ascii'en-us'This%20is%20%2A%2A%2Afun%2A%2A%2A",
                      "This is ***fun***"},
        ParameterCase{"title",
                      "application/x-stuff; title*0*=us-ascii'en'This%20is%20even%20more%20; "
                      "title*1*=%2A%2A%2Afun%2A%2A%2A%20; title*2=\"isn't it!\"",
                      "This is even more ***fun*** isn't it!"}),
    qb::testsupport::paramNames([](const ParameterCase& c) {
        return qb::testsupport::nameOf(c.name, c.value);
    }));

TEST(EmailDecoding, percentDecodeTakesHexadecimalEscapesAndUtf8ForTheRest)
{
    EXPECT_EQ(hex(EmailMessage::percentDecode(u"%41%2a")), hex("A*"));
    EXPECT_EQ(hex(EmailMessage::percentDecode(u"%")), hex("%"));
    EXPECT_EQ(hex(EmailMessage::percentDecode(u"%4")), hex("%4"));
    EXPECT_EQ(hex(EmailMessage::percentDecode(u"%zz")), hex("%zz"));
    // The result is bytes, not text: é becomes C3 A9 and %FF the single byte FF. Together they are
    // not valid UTF-8, so turning them into text is a separate step that needs a charset.
    EXPECT_EQ(hex(EmailMessage::percentDecode(u"é%FF")), hex("\xC3\xA9\xFF"));
}

// --- The Date field ---

struct DateCase {
    const char* value;
    // The three results are checked one by one because they can fail one by one: 31 Feb gives no
    // instant and no day, but its +0000 is still read as offset 0.
    std::optional<QDateTime> instant; // UTC
    // Seconds east of UTC, from a numeric zone only. GMT and EST set the instant but leave this
    // empty.
    std::optional<int> offset;
    // The calendar day as the sender wrote it, which may not be the UTC day: 31 Dec 2024 23:30
    // -0800 is 1 Jan 2025 in UTC and still gives 31 December.
    std::optional<QDate> day;
};

QDateTime utc(int year, int month, int day, int hour, int minute, int second)
{
    // Tied to UTC explicitly. Without a zone QDateTime takes the machine's local time, and the
    // expected instants would vary with it.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

class DateFieldTest : public testing::TestWithParam<DateCase> {};

TEST_P(DateFieldTest, givesTheInstantTheOffsetAndTheDay)
{
    const DateCase& c = GetParam();
    const QString value = QString::fromLatin1(c.value);
    const auto date = EmailMessage::parseDate(value);
    ASSERT_EQ(date.has_value(), c.instant.has_value()) << c.value;
    if (date) {
        EXPECT_EQ(date->unixSeconds(), static_cast<double>(c.instant->toSecsSinceEpoch())) << c.value;
    }

    const auto zone = EmailMessage::parseTimeZone(value);
    ASSERT_EQ(zone.has_value(), c.offset.has_value()) << c.value;
    if (zone) {
        EXPECT_TRUE(zone->isValid()) << c.value;
        // A numeric offset holds at any moment, so the current time will do here. A zone with
        // summer time would pass or fail with the season.
        EXPECT_EQ(zone->offsetFromUtc(QDateTime::currentDateTimeUtc()), *c.offset) << c.value;
    }

    const auto day = EmailMessage::parseSentDay(value);
    ASSERT_EQ(day.has_value(), c.day.has_value()) << c.value;
    if (day) {
        EXPECT_EQ(QDate(day->year, day->month, day->day), *c.day) << c.value;
    }
}

// The offset is subtracted to reach UTC: +0530 is 5 * 3600 + 30 * 60 = 19800 seconds, so 14:07:33
// becomes 08:37:33. The weekday is not checked against the date: 5 Mar 2024 was a Tuesday, and
// rows that say Mon are read all the same. Exactly 18 hours is still an offset. With +1900 the
// instant is still set, 20:07:33 less 19 hours, while +2500 makes the whole value unreadable.
// "garbage +0100" shows that the offset is read even without a date.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateFieldTest,
    testing::Values(
        DateCase{"Mon, 5 Mar 2024 14:07:33 +0100 (CET)", utc(2024, 3, 5, 13, 7, 33), 3600, QDate(2024, 3, 5)},
        DateCase{"5 Mar 2024 14:07 +0100", utc(2024, 3, 5, 13, 7, 0), 3600, QDate(2024, 3, 5)},
        DateCase{"Mon, 5 Mar 2024 14:07:33 GMT", utc(2024, 3, 5, 14, 7, 33), std::nullopt, QDate(2024, 3, 5)},
        DateCase{"Tue, 5 Mar 2024 14:07:33 EST", utc(2024, 3, 5, 19, 7, 33), std::nullopt, QDate(2024, 3, 5)},
        DateCase{"Tue, 31 Dec 2024 23:30:00 -0800", utc(2025, 1, 1, 7, 30, 0), -28800, QDate(2024, 12, 31)},
        DateCase{"Mon, 1 Jan 2024 00:30:00 +0100", utc(2023, 12, 31, 23, 30, 0), 3600, QDate(2024, 1, 1)},
        DateCase{"Fri,  4 May 2001 14:05:44 -0400 (EDT)", utc(2001, 5, 4, 18, 5, 44), -14400,
                 QDate(2001, 5, 4)},
        DateCase{"5 Mar 2024 14:07:33 +0530", utc(2024, 3, 5, 8, 37, 33), 19800, QDate(2024, 3, 5)},
        DateCase{"5 Mar 2024 14:07:33 -0000", utc(2024, 3, 5, 14, 7, 33), 0, QDate(2024, 3, 5)},
        DateCase{"5 Mar 2024 23:07:33 +1800", utc(2024, 3, 5, 5, 7, 33), 64800, QDate(2024, 3, 5)},
        DateCase{"5 Mar 2024 14:07:33 -1800", utc(2024, 3, 6, 8, 7, 33), -64800, QDate(2024, 3, 5)},
        // Beyond 18 hours: no offset, the day at GMT.
        DateCase{"5 Mar 2024 20:07:33 +1900", utc(2024, 3, 5, 1, 7, 33), std::nullopt, QDate(2024, 3, 5)},
        DateCase{"5 Mar 2024 14:07:33 +2500", std::nullopt, std::nullopt, std::nullopt},
        // Two-digit years: 00 to 49 in this century, 50 to 99 in the last.
        DateCase{"5 Mar 24 14:07:33 -0500", utc(2024, 3, 5, 19, 7, 33), -18000, QDate(2024, 3, 5)},
        DateCase{"Wed, 5 Mar 75 14:07:33 +0000", utc(1975, 3, 5, 14, 7, 33), 0, QDate(1975, 3, 5)},
        // Not one of the four forms.
        DateCase{"2024-03-05T14:07:33Z", std::nullopt, std::nullopt, std::nullopt},
        DateCase{"Mon, 5 Mar 2024", std::nullopt, std::nullopt, std::nullopt},
        DateCase{"31 Feb 2024 10:00:00 +0000", std::nullopt, 0, std::nullopt},
        DateCase{"garbage +0100", std::nullopt, 3600, std::nullopt},
        DateCase{"5 Mar 2024 14:07:33 +01x0", std::nullopt, std::nullopt, std::nullopt},
        DateCase{"", std::nullopt, std::nullopt, std::nullopt}),
    qb::testsupport::paramNames([](const DateCase& c) { return c.value; }));

// --- Safe file names ---

TEST(EmailDecoding, safeFileNameKeepsOrdinaryNames)
{
    EXPECT_EQ(safeFileName(u"Receipt 2024-03-05.pdf"), QStringLiteral("Receipt 2024-03-05.pdf"));
    EXPECT_EQ(safeFileName(u"Müller €.pdf"), QStringLiteral("Müller €.pdf"));
    // Only one or two dots alone are refused, as those name folders; three dots are an ordinary
    // file name.
    EXPECT_EQ(safeFileName(u"..."), QStringLiteral("..."));
}

TEST(EmailDecoding, safeFileNameDropsControlsAndSlashes)
{
    const QString withControls = QStringLiteral("a\nb") + QChar(0) + QStringLiteral("c\r\t\u0085\u2028.pdf");
    EXPECT_EQ(safeFileName(withControls), QStringLiteral("abc.pdf"));
    // A slash becomes a hyphen instead of vanishing, so the parts stay apart and the result is a
    // single name without folders. The dots are kept.
    EXPECT_EQ(safeFileName(u"../../etc/passwd"), QStringLiteral("..-..-etc-passwd"));
    EXPECT_EQ(safeFileName(QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y")), QStringLiteral("xy"));
    // What counts is the name left after characters were dropped: the last one shrinks to "." and
    // is refused. A check made before the dropping would let it through.
    for (const QString& unusable : {QStringLiteral(""), QStringLiteral("."), QStringLiteral(".."),
                                    QStringLiteral("\n"), QStringLiteral("\x01.\x02")})
        EXPECT_FALSE(safeFileName(unusable).has_value()) << readable(unusable);
}

TEST(EmailDecoding, safeFileNameCutsLongNamesToTwoHundredFiftyFiveBytesKeepingTheExtension)
{
    const QString accented = QString(300, QChar(0xE9)) + QStringLiteral(".pdf");
    const auto cut = safeFileName(accented);
    ASSERT_TRUE(cut.has_value());
    EXPECT_LE(cut->toUtf8().size(), 255);
    // é takes two bytes in UTF-8. The extension needs 4 of the 255 bytes, 251 remain, and 125
    // whole characters fit in them: 250 + 4 = 254, which is why the size check above allows less
    // than 255.
    EXPECT_EQ(*cut, QString(125, QChar(0xE9)) + QStringLiteral(".pdf"));

    const auto plain = safeFileName(QString(300, u'a'));
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(*plain, QString(255, u'a'));

    // An "extension" too long to be one is cut like the rest.
    const auto longExtension = safeFileName(QStringLiteral("a.") + QString(300, u'b'));
    ASSERT_TRUE(longExtension.has_value());
    EXPECT_EQ(longExtension->toUtf8().size(), 255);
    // The 300 letters after the dot do not fit in 255 bytes, so the cut falls inside them and the
    // start of the name survives.
    EXPECT_TRUE(longExtension->startsWith(u"a.bbb"));

    // Characters outside the basic plane are never split.
    QString emoji;
    for (int i = 0; i < 100; ++i)
        emoji += QString::fromUcs4(U"\U0001F600", 1);
    const auto emojiCut = safeFileName(emoji);
    ASSERT_TRUE(emojiCut.has_value());
    // Each emoji is four bytes in UTF-8 and two QChars. 255 / 4 leaves room for 63 whole ones, 252
    // bytes, and the last 3 bytes stay unused.
    EXPECT_EQ(emojiCut->size(), 63 * 2);
    EXPECT_EQ(emojiCut->toUtf8().size(), 252);
}

} // namespace
