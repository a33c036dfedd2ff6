/*
 * Checks how EmailMessage turns the raw bytes of a mail into header fields, a text and an HTML
 * body, inline images and attachments. Most tests build a message from literal lines with lines(),
 * read it through parsed(), and compare the results directly or as strings made by describe().
 * Others call the single steps directly: recognition, splitting an entity into headers and body,
 * splitting a multipart, decoding a body and choosing a file name. The last group feeds in very
 * deep or very long messages to pin down the limits on nesting and on the number of parts. The
 * tests share just the two constant byte samples, so they can run in any order.
 */
#include "QBCapture/Attachments/EmailMessage.h"

#include <gtest/gtest.h>

#include "ParamNames.h"
#include "QtPrinting.h"

#include <QDateTime>

#include <optional>
#include <string>

using qb::capture::EmailMessage;

namespace {

// A message from lines joined with LF.
QByteArray lines(std::initializer_list<const char*> parts)
{
    QByteArray message;
    // The last line gets an LF too, so a body that runs to the end of the message keeps a final
    // "\n" in the expected text. A body followed by a delimiter does not, because that LF counts
    // as part of the delimiter.
    for (const char* part : parts) {
        message += part;
        message += '\n';
    }
    return message;
}

// Unwraps the optional that parse returns. ASSERT macros need a function returning void, so a
// failed parse is recorded with ADD_FAILURE and an empty message is returned; the calling test
// then goes on and its own checks run against that empty message.
EmailMessage parsed(const QByteArray& data)
{
    auto message = EmailMessage::parse(data);
    if (!message) {
        ADD_FAILURE() << "not read as a message:\n" << data.left(400).toStdString();
        return EmailMessage();
    }
    // Moving the optional first makes the dereference yield an rvalue, so the message is moved out
    // instead of copied.
    return *std::move(message);
}

// "name|type|data" per file, in order.
std::string describe(const std::vector<EmailMessage::File>& files)
{
    // A missing name shows as "(none)", which keeps it apart from an empty one. Order is part of
    // the result, so comparing the string also checks the order of the files.
    std::string out;
    for (const auto& file : files) {
        out += file.name.value_or(QStringLiteral("(none)")).toStdString() + "|" +
               file.contentType.toStdString() + "|" + file.data.toStdString() + "\n";
    }
    return out;
}

// Puts "id=" before each file line. The map iterates by key, so the lines come out sorted by ID
// and not in the order of the message's parts.
std::string describe(const std::map<QString, EmailMessage::File>& files)
{
    std::string out;
    for (const auto& [id, file] : files)
        out += id.toStdString() + "=" + describe(std::vector<EmailMessage::File>{file});
    return out;
}

// Holds CR LF, a lone CR, a lone LF, bytes above 0x7F and a NUL, so that line-end conversion, text
// decoding or treatment as a C string would each change it. QByteArrayLiteral takes its length
// from the literal, so the bytes after the NUL are kept.
const QByteArray pdfBytes =
    QByteArrayLiteral("%PDF-1.4\n%\xE2\xE3\xCF\xD3\r\n1 0 obj\r<<>>\nendobj\n\0\r\n%%EOF");
// The NUL bytes here also need QByteArrayLiteral; a QByteArray built from a plain const char*
// would end at the first of them.
const QByteArray pngBytes = QByteArrayLiteral("\x89PNG\r\n\x1A\n\0\0\0\rIHDR");

// --- Recognition ---

struct RecognitionCase {
    // Serves both as the text shown on failure and as the source of the test's name, so each case
    // needs a description of its own.
    const char* description;
    QByteArray data;
    bool expected;
};

// Runs each case through looksLikeMessage and through parse, so the two cannot drift apart on what
// counts as a message.
class LooksLikeMessageTest : public testing::TestWithParam<RecognitionCase> {};

TEST_P(LooksLikeMessageTest, answers)
{
    const RecognitionCase& c = GetParam();
    EXPECT_EQ(EmailMessage::looksLikeMessage(c.data), c.expected) << c.description;
    // Parsing agrees with recognition.
    EXPECT_EQ(EmailMessage::parse(c.data).has_value(), c.expected) << c.description;
}

// Makes a header section that is longer than the recognition window and never reaches a blank
// line. From and Subject at the start supply the two recognised names, and the padding field adds
// length without counting as one.
QByteArray longHeaderWithoutBlankLine()
{
    QByteArray data = "From: a@example.com\nSubject: long\n";
    // Going past the window matters: the same kind of data without a blank line is refused when it
    // is short, as the case "no blank line in short data" shows.
    while (data.size() <= EmailMessage::recognitionWindow + 100)
        data += "X-Padding: 0123456789012345678901234567890123456789\n";
    return data;
}

// Two recognised names are needed, and To is not one of them: "To, Subject" fails while "Subject,
// Subject" passes. The malformed cases still hold two recognised names, for example From and Date
// beside "Subject b: x", so their refusal comes from the bad line and not from a low count. The
// mbox case likewise has Date and Subject after its separator, so it does not depend on the
// separator being counted.
INSTANTIATE_TEST_SUITE_P(
    Cases, LooksLikeMessageTest,
    testing::Values(RecognitionCase{"two recognised fields", "From: a\nSubject: b\n\nbody", true},
                    RecognitionCase{"CR LF line ends", "From: a\r\nSubject: b\r\n\r\nbody", true},
                    RecognitionCase{"mbox separator first",
                                    "From x@y Mon Jan 1 00:00:00 2024\nDate: x\nSubject: y\n\n", true},
                    RecognitionCase{"one recognised name", "To: a\nSubject: b\n\nx", false},
                    RecognitionCase{"a name twice counts twice", "Subject: a\nSubject: b\n\n", true},
                    RecognitionCase{"names in any case", "FROM: a\ncontent-TYPE: text/plain\n\n", true},
                    RecognitionCase{"byte-order mark",
                                    "\xEF\xBB\xBF"
                                    "From: a\nSubject: b\n\n",
                                    false},
                    RecognitionCase{"leading blank line", "\nFrom: a\nSubject: b\n\n", false},
                    RecognitionCase{"continuation first", " From: a\nSubject: b\n\n", false},
                    RecognitionCase{"later continuation", "From: a\n b\nSubject: c\n\n", true},
                    RecognitionCase{"line without colon", "From: a\nSubject: b\nno colon\n\n", false},
                    RecognitionCase{"space in a name", "From: a\nSubject b: x\nDate: y\n\n", false},
                    RecognitionCase{"colon first", ":x\nFrom: a\nSubject: b\n\n", false},
                    RecognitionCase{"no blank line in short data", "From: a\nSubject: b\n", false},
                    RecognitionCase{"no blank line in long data", longHeaderWithoutBlankLine(), true},
                    RecognitionCase{"empty", "", false}, RecognitionCase{"a PDF", pdfBytes, false}),
    qb::testsupport::paramNames([](const RecognitionCase& c) { return c.description; }));

// --- Header fields ---

TEST(EmailMessage, readsTheHeaderFieldsOfTheTopEntity)
{
    const EmailMessage message = parsed(lines({
        "From x@y Mon Jan  1 00:00:00 2024",
        "Subject: a folded",
        "   subject\tover",
        "\tthree lines",
        "From: =?utf-8?q?J=C3=B6rg?= <jorg@example.com>",
        "Date: Tue, 31 Dec 2024 23:30:00 -0800",
        "Subject: a second subject",
        "",
        "Body",
    }));
    // Each fold, whatever blanks it starts with, becomes one space, while the tab inside
    // "subject\tover" stays. The second Subject field is ignored.
    EXPECT_EQ(message.subject, QStringLiteral("a folded subject\tover three lines"));
    EXPECT_EQ(message.from, QStringLiteral("Jörg <jorg@example.com>"));
    EXPECT_FALSE(message.to.has_value());
    ASSERT_TRUE(message.date.has_value());
    // 23:30 at -0800 is 07:30 UTC on the following day, so the instant falls in 2025.
    EXPECT_EQ(message.date->toDateTime(), QDateTime(QDate(2025, 1, 1), QTime(7, 30), QTimeZone::utc()));
    ASSERT_TRUE(message.timeZone.has_value());
    EXPECT_EQ(message.timeZone->offsetFromUtc(message.date->toDateTime()), -8 * 3600);
    ASSERT_TRUE(message.sentDay.has_value());
    // The sent day is taken at the sender's own offset. It remains 31 December 2024 although the
    // instant in UTC is already 1 January 2025.
    EXPECT_EQ(QDate(message.sentDay->year, message.sentDay->month, message.sentDay->day),
              QDate(2024, 12, 31));
    EXPECT_EQ(message.text, QStringLiteral("Body\n"));
}

TEST(EmailMessage, rawUtf8FieldsAreReadAsUtf8AndRawLatin1FieldsAsLatin1)
{
    // Given raw UTF-8 in the sender, recipient and subject, a file name in
    // raw ISO Latin 1 and a boundary in raw UTF-8,
    const EmailMessage message = parsed(lines({
        "From: Zo\xC3\xAB Caf\xC3\xA9 <zoe@example.com>",
        "To: \xCE\x95\xCE\xBB\xCE\xAD\xCE\xBD\xCE\xB7 <eleni@example.gr>",
        "Subject: Re\xC3\xA7u \xF0\x9F\x8E\x89 =?utf-8?q?caf=C3=A9?=",
        "Content-Type: multipart/mixed; boundary=\"Grenz\xC3\xA9\"",
        "",
        "--Grenz\xC3\xA9",
        "Content-Type: application/pdf",
        "Content-Disposition: attachment; filename=\"Rechnung M\xE4rz.pdf\"",
        "",
        "%PDF-1.4",
        "--Grenz\xC3\xA9",
        "Content-Type: image/png; name=\"\xD0\xA1\xD1\x87\xD1\x91\xD1\x82.png\"",
        "",
        "PNG",
        "--Grenz\xC3\xA9--",
    }));

    // then each text reads as written, and the parts are found.
    EXPECT_EQ(message.from, QStringLiteral("Zoë Café <zoe@example.com>"));
    EXPECT_EQ(message.to, QStringLiteral("Ελένη <eleni@example.gr>"));
    // Raw UTF-8 and an encoded word may stand in one field. The four-byte emoji also checks that
    // characters outside the basic plane survive.
    EXPECT_EQ(message.subject, QStringLiteral("Reçu 🎉 café"));
    // The byte E4 followed by "r" is not valid UTF-8, so the first name is read as Latin 1, while
    // the second name is valid UTF-8 and is read as that. The choice is thus made for each text
    // and not once for the whole message. Both parts are found only if the raw bytes of the
    // boundary match those on the delimiter lines.
    EXPECT_EQ(describe(message.attachments), "Rechnung März.pdf|application/pdf|%PDF-1.4\n"
                                             "Счёт.png|image/png|PNG\n");
}

TEST(EmailMessage, aDateWithAZoneNameHasNoOffsetAndItsDayAtGmt)
{
    const EmailMessage message =
        parsed(lines({"Subject: s", "Date: Mon, 5 Mar 2024 23:30:00 EST", "To: t@example.com", "", "x"}));
    ASSERT_TRUE(message.date.has_value());
    EXPECT_FALSE(message.timeZone.has_value());
    ASSERT_TRUE(message.sentDay.has_value());
    // EST is still applied to the instant: 23:30 EST is 04:30 GMT on the next day. As no numeric
    // offset was given there is no time zone to place the day in, so the day is the one at GMT, 6
    // March and not 5 March.
    EXPECT_EQ(QDate(message.sentDay->year, message.sentDay->month, message.sentDay->day), QDate(2024, 3, 6));
    EXPECT_EQ(message.to, QStringLiteral("t@example.com"));

    // A date that cannot be read leaves both date and sentDay unset, but the message itself is
    // still accepted.
    const EmailMessage undated = parsed(lines({"Subject: s", "Date: someday", "", "x"}));
    EXPECT_FALSE(undated.date.has_value());
    EXPECT_FALSE(undated.sentDay.has_value());
}

TEST(EmailMessage, splitEntityUnfoldsFieldsAndKeepsTheBodyBytes)
{
    const auto entity = EmailMessage::splitEntity(
        "Content-Type: text/plain;\r\n\tcharset=utf-8\r\nno colon here\r\n  continues the open field\r\n"
        "Subject : spaced\r\n\r\n\r\nfirst\r\nsecond");
    // The line without a colon makes no field and does not close the one before it, so the
    // continuation after it is added to Content-Type. That leaves two fields, with names in lower
    // case.
    ASSERT_EQ(entity.headers.size(), 2u);
    EXPECT_EQ(entity.headers[0].name, QStringLiteral("content-type"));
    EXPECT_EQ(entity.headers[0].value, QStringLiteral("text/plain; charset=utf-8 continues the open field"));
    // A space before the colon stays in the name, which then matches nothing.
    EXPECT_EQ(entity.headers[1].name, QStringLiteral("subject "));
    EXPECT_FALSE(EmailMessage::header(u"subject", entity.headers).has_value());
    // Blank lines at the start of the body go; its own line ends stay.
    EXPECT_EQ(entity.body, QByteArray("first\r\nsecond"));

    // Without a blank line everything is read as headers, and the last field counts even though no
    // line end follows it.
    const auto headersOnly = EmailMessage::splitEntity("Subject: a\nFrom: b");
    EXPECT_EQ(headersOnly.headers.size(), 2u);
    EXPECT_TRUE(headersOnly.body.isEmpty());

    // A blank line at the very start ends the headers before any field is read, so what looks like
    // a Subject field belongs to the body.
    const auto bodyOnly = EmailMessage::splitEntity("\n\nSubject: a");
    EXPECT_TRUE(bodyOnly.headers.empty());
    EXPECT_EQ(bodyOnly.body, QByteArray("Subject: a"));
}

TEST(EmailMessage, theFirstOfTwoFieldsCounts)
{
    const EmailMessage message = parsed(lines({
        "Subject: first",
        "Content-Type: text/html; charset=utf-8",
        "Content-Type: text/plain",
        "",
        "<p>caf\xC3\xA9</p>",
    }));
    // The first Content-Type decides both the kind of body and its charset. Had the later
    // text/plain won, the same bytes would have landed in text.
    EXPECT_EQ(message.html, QStringLiteral("<p>café</p>\n"));
    EXPECT_FALSE(message.text.has_value());
}

TEST(EmailMessage, aMessageWithoutBlankLineHasOnlyHeaders)
{
    const EmailMessage message = parsed(longHeaderWithoutBlankLine());
    EXPECT_EQ(message.subject, QStringLiteral("long"));
    // Comparing an optional with QString() holds only if the optional has a value. The body is
    // therefore present but empty, which differs from the unset text checked with has_value
    // elsewhere.
    EXPECT_EQ(message.text, QString());
}

// --- Parts ---

TEST(EmailMessage, alternativeBodiesTakeTheFirstOfEachType)
{
    const EmailMessage message = parsed(lines({
        "From: a@example.com",
        "Subject: alternatives",
        "Content-Type: multipart/alternative; boundary=\"b1\"",
        "",
        "preamble",
        "--b1",
        "Content-Type: text/plain; charset=iso-8859-1",
        "Content-Transfer-Encoding: quoted-printable",
        "",
        "caf=E9 and a soft=",
        " break",
        "--b1",
        "Content-Type: text/html",
        "Content-Transfer-Encoding: base64",
        "",
        "PHA+SGk8L3A+",
        "--b1",
        "Content-Type: text/plain",
        "",
        "second plain",
        "--b1--",
        "epilogue",
    }));
    // The bytes are decoded in two steps: quoted-printable turns "=E9" into the byte E9 and joins
    // the line ending in "=" with the next, then ISO 8859-1 turns E9 into "é". Preamble and
    // epilogue contribute nothing.
    EXPECT_EQ(message.text, QStringLiteral("café and a soft break"));
    EXPECT_EQ(message.html, QStringLiteral("<p>Hi</p>"));
    // The second plain text is dropped. It neither replaces or extends the first nor turns up as
    // an attachment.
    EXPECT_TRUE(message.attachments.empty());
}

TEST(EmailMessage, sortsPartsIntoBodiesAttachmentsAndInlineImages)
{
    const EmailMessage message = parsed(lines({
        "From: a@example.com",
        "Subject: parts",
        "Content-Type: multipart/mixed; boundary=outer",
        "",
        "--outer",
        "Content-Type: multipart/related; boundary=inner",
        "",
        "--inner",
        "Content-Type: text/html",
        "",
        "<img src=\"cid:logo\">",
        "--inner",
        "Content-Type: image/png",
        "Content-ID: <logo>",
        "Content-Disposition: inline",
        "",
        "LOGO",
        "--inner",
        "Content-Type: image/gif",
        "Content-ID: <zz-unreferenced>",
        "",
        "ZZ",
        "--inner",
        "Content-Type: image/gif",
        "Content-ID:  <aa-unreferenced> ",
        "",
        "AA",
        "--inner--",
        "--outer",
        "Content-Type: text/plain; name=\"notes.txt\"",
        "",
        "named plain text without disposition is the body",
        "--outer",
        "Content-Type: text/plain",
        "Content-Disposition: attachment; filename=\"notes2.txt\"",
        "",
        "attached text",
        "--outer",
        "Content-Type: image/jpeg; name=\"photo.jpg\"",
        "Content-ID: <photo>",
        "",
        "JPEG",
        "--outer",
        "Content-Type: application/octet-stream",
        "",
        "unnamed data",
        "--outer",
        "Content-Type: text/csv",
        "",
        "dropped,text",
        "--outer",
        "Content-Type: image/png",
        "Content-Disposition: inline; filename=\"inline.png\"",
        "",
        "INLINE WITHOUT ID",
        "--outer--",
    }));
    EXPECT_EQ(message.html, QStringLiteral("<img src=\"cid:logo\">"));
    // A name alone does not make plain text a file. The part is taken as the body because it has
    // no attachment disposition, unlike notes2.txt after it.
    EXPECT_EQ(message.text, QStringLiteral("named plain text without disposition is the body"));
    // The logo has no name, has a Content-ID, and is referenced by the HTML as "cid:logo". The
    // angle brackets around the ID are removed before the lookup.
    EXPECT_EQ(describe(message.inlineImages), "logo=(none)|image/png|LOGO\n");
    // Ordinary attachments come first in message order, then the images that the HTML never
    // references, sorted by ID: "aa" comes before "zz" although it stands later in the message.
    // The photo has a Content-ID but also a name, so it is an attachment at its own place. The
    // text/csv part has neither name nor attachment disposition and appears nowhere.
    EXPECT_EQ(describe(message.attachments), "notes2.txt|text/plain|attached text\n"
                                             "photo.jpg|image/jpeg|JPEG\n"
                                             "(none)|application/octet-stream|unnamed data\n"
                                             "inline.png|image/png|INLINE WITHOUT ID\n"
                                             "(none)|image/gif|AA\n"
                                             "(none)|image/gif|ZZ\n");
}

TEST(EmailMessage, aLaterInlineImageWithTheSameIdReplacesTheEarlierOne)
{
    const EmailMessage message = parsed(lines({
        "Subject: s",
        "Content-Type: multipart/related; boundary=b",
        "",
        "--b",
        "Content-Type: text/html",
        "",
        "cid:x",
        "--b",
        "Content-Type: image/png",
        "Content-ID: <x>",
        "",
        "first",
        "--b",
        "Content-Type: image/png",
        "Content-ID: x",
        "",
        "second",
        "--b--",
    }));
    // "<x>" and "x" are the same ID once the brackets are gone. The earlier image is lost entirely
    // and does not fall back to the attachments.
    EXPECT_EQ(describe(message.inlineImages), "x=(none)|image/png|second\n");
    EXPECT_TRUE(message.attachments.empty());
}

TEST(EmailMessage, inlineImagesAreReferencedByExactCaseSensitiveSubstrings)
{
    QByteArray data = "Subject: s\nContent-Type: multipart/related; boundary=b\n\n"
                      "--b\nContent-Type: text/html\n\n<img src=\"cid:abc\"><img src=\"cid:Pct%40x\">\n";
    // The part data repeats the ID, so the expected strings show which image went where.
    for (const char* id : {"a", "ab", "abcd", "ABC", "b", "Pct@x"})
        data += QByteArray("--b\nContent-Type: image/png\nContent-ID: <") + id + ">\n\n" + id + "\n";
    data += "--b--\n";
    const EmailMessage message = parsed(data);
    // "cid:abc" holds "cid:a" and "cid:ab"; the percent-encoded ID is not
    // decoded.
    EXPECT_EQ(describe(message.inlineImages), "a=(none)|image/png|a\nab=(none)|image/png|ab\n");
    // The unreferenced images follow the map's key order, which compares code units: capitals come
    // before small letters, giving "ABC", "Pct@x", "abcd", "b".
    EXPECT_EQ(describe(message.attachments), "(none)|image/png|ABC\n(none)|image/png|Pct@x\n"
                                             "(none)|image/png|abcd\n(none)|image/png|b\n");
}

TEST(EmailMessage, twoDelimitersInARowGiveAnEmptyPlainTextBody)
{
    const EmailMessage message = parsed(lines({
        "Subject: s",
        "Content-Type: multipart/mixed; boundary=b",
        "",
        "--b",
        "--b",
        "Content-Type: text/plain",
        "",
        "later text",
        "--b--",
    }));
    // The empty part between the delimiters has no headers, so it counts as plain text and fills
    // the text body with an empty string. As the first text wins, "later text" is not used.
    EXPECT_EQ(message.text, QString());
}

TEST(EmailMessage, splitMultipartFollowsTheDelimiterLines)
{
    const EmailMessage::Headers headers{
        {QStringLiteral("content-type"), QStringLiteral("multipart/mixed; boundary=\"b\"")}};
    // CR LF before a delimiter belongs to it; delimiters may carry blanks;
    // without a closing delimiter the last part runs to the end.
    const auto parts = EmailMessage::splitMultipart(
        headers, "preamble\r\n--b\r\nA: 1\r\n\r\none\r\ntwo\r\n \t--b \r\n\r\nbare\n--bx\n--b\nlast\n");
    // The delimiter lines are the two written "--b" and the one with blanks around it. "--bx"
    // merely starts like the boundary and stays in the body of the second part.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].headers.size(), 1u);
    EXPECT_EQ(parts[0].body, QByteArray("one\r\ntwo"));
    EXPECT_TRUE(parts[1].headers.empty());
    EXPECT_EQ(parts[1].body, QByteArray("bare\n--bx"));
    // "last" is not followed by a blank line, so it is read as a header line; having no colon, it
    // yields no field, and the part ends up with neither headers nor body.
    EXPECT_EQ(parts[2].body, QByteArray());
    EXPECT_EQ(parts[2].headers.size(), 0u);

    // The closing delimiter ends the splitting for good, so a further "--b" after it opens no new
    // part.
    const auto closed = EmailMessage::splitMultipart(headers, "--b\n\nx\n--b--\n--b\n\nepilogue\n");
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].body, QByteArray("x"));

    // Without a boundary parameter, or without a Content-Type at all, there is nothing to split on
    // and the result is empty.
    EXPECT_TRUE(
        EmailMessage::splitMultipart({{QStringLiteral("content-type"), QStringLiteral("multipart/mixed")}},
                                     "--b\n\nx\n--b--\n")
            .empty());
    EXPECT_TRUE(EmailMessage::splitMultipart({}, "--b\n\nx\n--b--\n").empty());
}

TEST(EmailMessage, aMultipartWithoutBoundaryContributesNothing)
{
    const EmailMessage message =
        parsed(lines({"Subject: s", "Content-Type: multipart/mixed", "", "--b", "", "text", "--b--"}));
    // The undivided body is not used as text in place of the parts that could not be split.
    EXPECT_FALSE(message.text.has_value());
    EXPECT_TRUE(message.attachments.empty());
}

TEST(EmailMessage, forwardedMessagesLendTheirBodiesAndAttachments)
{
    const QByteArray forwarded = lines({
        "From: b@example.com",
        "Subject: inner",
        "Content-Type: multipart/mixed; boundary=in",
        "",
        "--in",
        "Content-Type: text/plain",
        "",
        "inner text",
        "--in",
        "Content-Type: text/html",
        "",
        "<p>inner html</p>",
        "--in",
        "Content-Type: application/pdf; name=inner.pdf",
        "Content-Transfer-Encoding: base64",
        "",
        pdfBytes.toBase64().constData(),
        "--in--",
    });
    // The forwarded lines already end in LF, so the "--out" after them starts a line of its own,
    // as a delimiter must. The second embedded message has a single recognised name, since To does
    // not count.
    const EmailMessage message = parsed(lines({
                                            "From: a@example.com",
                                            "Subject: outer",
                                            "Content-Type: multipart/mixed; boundary=out",
                                            "",
                                            "--out",
                                            "Content-Type: text/plain",
                                            "",
                                            "outer text",
                                            "--out",
                                            "Content-Type: message/rfc822",
                                            "Content-Disposition: attachment",
                                            "",
                                        }) +
                                        forwarded +
                                        lines({
                                            "--out",
                                            "Content-Type: message/rfc822",
                                            "",
                                            "To: only@example.com",
                                            "Subject: one recognised field",
                                            "",
                                            "dropped",
                                            "--out--",
                                        }));
    EXPECT_EQ(message.subject, QStringLiteral("outer"));
    // The outer text is kept and the inner text is dropped, while the inner HTML is taken because
    // the outer message has none.
    EXPECT_EQ(message.text, QStringLiteral("outer text"));
    EXPECT_EQ(message.html, QStringLiteral("<p>inner html</p>"));
    // One attachment means that neither embedded message is kept as a file itself, not even the
    // first with its attachment disposition or the second, which is not recognised as a message.
    ASSERT_EQ(message.attachments.size(), 1u);
    EXPECT_EQ(message.attachments[0].name, QStringLiteral("inner.pdf"));
    EXPECT_EQ(message.attachments[0].data, pdfBytes);
}

TEST(EmailMessage, anEmbeddedInlineImageDoesNotReplaceOneAlreadyPresent)
{
    const EmailMessage message = parsed(lines({
        "Subject: s",
        "Content-Type: multipart/mixed; boundary=out",
        "",
        "--out",
        "Content-Type: text/html",
        "",
        "cid:x",
        "--out",
        "Content-Type: image/png",
        "Content-ID: <x>",
        "",
        "outer image",
        "--out",
        "Content-Type: message/rfc822",
        "",
        "Subject: inner",
        "Content-Type: multipart/related; boundary=in",
        "",
        "--in",
        "Content-Type: text/html",
        "",
        "cid:x cid:y",
        "--in",
        "Content-Type: image/png",
        "Content-ID: <x>",
        "",
        "inner image",
        "--in",
        "Content-Type: image/png",
        "Content-ID: <y>",
        "",
        "inner y",
        "--in--",
        "--out--",
    }));
    // y was referenced inside the forwarded message but not by the outer HTML.
    EXPECT_EQ(describe(message.inlineImages), "x=(none)|image/png|outer image\n");
    // The inner image with ID x is discarded, as x is already taken by the outer message. It is
    // not moved to the attachments, where just y appears.
    EXPECT_EQ(describe(message.attachments), "(none)|image/png|inner y\n");
}

TEST(EmailMessage, aMessageWithoutContentTypeIsOnePlainTextBody)
{
    const EmailMessage message = parsed("Subject: s\r\nFrom: f\r\n\r\nline one\r\nline two\r\n");
    // CR LF becomes LF in text bodies. The final line end stays, since no delimiter follows to
    // claim it.
    EXPECT_EQ(message.text, QStringLiteral("line one\nline two\n"));
}

TEST(EmailMessage, fileNamesComeFromTheDispositionThenTheContentType)
{
    // Builds headers with names in lower case, the form in which splitEntity returns them, so that
    // a name can be tested without composing a whole message.
    const auto fileName = [](std::initializer_list<std::pair<const char*, const char*>> fields) {
        EmailMessage::Headers headers;
        for (const auto& [name, value] : fields)
            headers.push_back({QString::fromLatin1(name), QString::fromLatin1(value)});
        return EmailMessage::fileName(headers);
    };
    // The disposition wins even though Content-Type is listed first, so the order of the fields
    // does not matter here.
    EXPECT_EQ(fileName({{"content-type", "image/png; name=b.png"},
                        {"content-disposition", "inline; filename=a.png"}}),
              QStringLiteral("a.png"));
    EXPECT_EQ(fileName({{"content-type", "image/png; name=b.png"}, {"content-disposition", "inline"}}),
              QStringLiteral("b.png"));
    // An encoded word is decoded even inside a quoted parameter and with plain text after it.
    EXPECT_EQ(fileName({{"content-disposition", "attachment; filename=\"=?utf-8?q?Re=C3=A7u?=.pdf\""}}),
              QStringLiteral("Reçu.pdf"));
    // In the extended form, the charset stands before the two quotes and the percent-encoded bytes
    // after them: %C3%A7 is "ç" in UTF-8.
    EXPECT_EQ(fileName({{"content-disposition", "attachment; filename*=utf-8''Re%C3%A7u.pdf"}}),
              QStringLiteral("Reçu.pdf"));
    // Each slash becomes "-", so the result is one file name and not a path that leads to other
    // directories.
    EXPECT_EQ(fileName({{"content-disposition", "attachment; filename=\"../../.bashrc\""}}),
              QStringLiteral("..-..-.bashrc"));
    // %00 and %0A decode to NUL and LF. Such control characters are removed after decoding, not
    // replaced, which leaves "ab.pdf".
    EXPECT_EQ(fileName({{"content-disposition", "attachment; filename*=utf-8''a%00%0Ab.pdf"}}),
              QStringLiteral("ab.pdf"));
    // A name of just ".." stands for a directory, so no name is returned, the same result as when
    // none was given.
    EXPECT_FALSE(fileName({{"content-disposition", "attachment; filename=\"..\""}}).has_value());
    EXPECT_FALSE(fileName({{"content-type", "image/png"}}).has_value());
}

TEST(EmailMessage, aNameUnfitToKeepStillMakesThePartAFile)
{
    const EmailMessage message = parsed(lines({
        "Subject: s",
        "Content-Type: multipart/related; boundary=b",
        "",
        "--b",
        "Content-Type: image/png; name=\"..\"",
        "Content-ID: <x>",
        "",
        "named",
        "--b--",
    }));
    // Named, so an attachment rather than an inline image; the name is not
    // kept.
    EXPECT_TRUE(message.inlineImages.empty());
    EXPECT_EQ(describe(message.attachments), "(none)|image/png|named\n");
}

// --- Transfer encodings and bytes ---

TEST(EmailMessage, decodeBodyUndoesTheTransferEncoding)
{
    // A null encoding leaves the header out altogether, which is how the last check covers a part
    // that names no transfer encoding.
    const auto decode = [](const char* encoding, QByteArrayView body) {
        EmailMessage::Headers headers;
        if (encoding)
            headers.push_back({QStringLiteral("content-transfer-encoding"), QString::fromLatin1(encoding)});
        return EmailMessage::decodeBody(headers, body);
    };
    // Line breaks and blanks within Base64 are skipped, and the name of the encoding matches in
    // any case and with a blank after it.
    EXPECT_EQ(decode("base64", "aGVs\r\nbG8=\n"), QByteArray("hello"));
    EXPECT_EQ(decode("BASE64 ", "aGVs bG8="), QByteArray("hello"));
    EXPECT_EQ(decode("base64", "aGVsbG8"), QByteArray()); // broken: no padding
    // Broken Base64 gives no data at all, not the part decoded up to the error.
    EXPECT_EQ(decode("base64", "aG=VsbG8"), QByteArray());
    // "=3D" gives "=", and "=" at a line end joins the lines. The underscore stays as it is; it
    // stands for a space only in encoded words in headers.
    EXPECT_EQ(decode("quoted-printable", "a=3Db=\nc_d"), QByteArray("a=bc_d"));
    EXPECT_EQ(decode("8bit", "raw\r\nbytes"), QByteArray("raw\r\nbytes"));
    // An encoding that is not known passes the bytes through unchanged, as 8bit does.
    EXPECT_EQ(decode("x-uuencode", "raw"), QByteArray("raw"));
    EXPECT_EQ(decode(nullptr, "raw"), QByteArray("raw"));
}

TEST(EmailMessage, binaryPartsKeepTheirBytesWhileTextBodiesGetLineFeeds)
{
    const QByteArray message = QByteArray("From: a@example.com\r\nSubject: binary\r\n"
                                          "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                                          "--b\r\nContent-Type: text/plain\r\n\r\nline one\r\nline two\r\n"
                                          "--b\r\nContent-Type: application/pdf; name=scan.pdf\r\n"
                                          "Content-Transfer-Encoding: binary\r\n\r\n") +
                               pdfBytes + "\r\n--b--\r\n";
    const EmailMessage parsedMessage = parsed(message);
    // The CR LF inside the text becomes LF, and the one before the delimiter is removed with it,
    // so the text has no line end at its close.
    EXPECT_EQ(parsedMessage.text, QStringLiteral("line one\nline two"));
    ASSERT_EQ(parsedMessage.attachments.size(), 1u);
    // The sample has its own CR LF, lone CR and NUL, so equality shows that splitting removed just
    // the CR LF in front of the delimiter and that no line end within the data was converted.
    EXPECT_EQ(parsedMessage.attachments[0].data, pdfBytes);
    EXPECT_EQ(parsedMessage.attachments[0].contentType, QStringLiteral("application/pdf"));
}

TEST(EmailMessage, receiptFilesAreTheAttachmentsOfAKnownKind)
{
    // The arrays returned by toBase64 are temporaries, and constData points into them. They live
    // until the end of this full expression, by which time lines() has copied their characters.
    // Storing those pointers in a variable for later use would leave them dangling.
    const EmailMessage message = parsed(lines({
        "From: a@example.com",
        "Subject: files",
        "Content-Type: multipart/mixed; boundary=b",
        "",
        "--b",
        "Content-Type: application/pdf; name=a.pdf",
        "Content-Transfer-Encoding: base64",
        "",
        pdfBytes.toBase64().constData(),
        "--b",
        "Content-Type: image/png; name=b.png",
        "Content-Transfer-Encoding: base64",
        "",
        pngBytes.toBase64().constData(),
        "--b",
        "Content-Type: application/vnd.openxmlformats-officedocument.wordprocessingml.document; name=c.docx",
        "Content-Transfer-Encoding: base64",
        "",
        "UEsDBBQAAAAIAA==",
        "--b",
        "Content-Type: image/jpeg; name=d.jpg",
        "Content-Transfer-Encoding: base64",
        "",
        "/9j/4AAQSkZJRgAB!broken",
        "--b",
        "Content-Type: text/html",
        "",
        "<img src=cid:inline>",
        "--b",
        "Content-Type: image/png",
        "Content-ID: <inline>",
        "Content-Transfer-Encoding: base64",
        "",
        pngBytes.toBase64().constData(),
        "--b--",
    }));
    ASSERT_EQ(message.attachments.size(), 4u);
    // Broken Base64 keeps name and type, with no data.
    EXPECT_EQ(message.attachments[3].name, QStringLiteral("d.jpg"));
    EXPECT_EQ(message.attachments[3].contentType, QStringLiteral("image/jpeg"));
    EXPECT_TRUE(message.attachments[3].data.isEmpty());

    const auto files = message.receiptFiles();
    // Of the four attachments, the Word document and the JPEG whose data could not be decoded are
    // left out; the PDF and the PNG remain in their original order.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], message.attachments[0]);
    EXPECT_EQ(files[0].data, pdfBytes);
    EXPECT_EQ(files[1].name, QStringLiteral("b.png"));
    EXPECT_EQ(files[1].data, pngBytes);
    // The second PNG is referenced as "cid:inline", so it is an inline image and does not count
    // among the receipt files although its bytes are the same as those of b.png.
    EXPECT_EQ(message.inlineImages.size(), 1u);
}

// --- Limits ---

TEST(EmailMessage, multipartsNestedBeyondTheLimitAreIgnored)
{
    // Level k is a multipart whose first part is level k + 1 and whose second
    // is the text "level k"; 100,000 levels.
    constexpr int levels = 100000;
    // The first loop opens the multiparts from the outside in, and the second closes them from the
    // inside out, adding each level's text. Boundaries such as "b1" and "b10" share a beginning,
    // which works because a delimiter must match the whole line.
    QByteArray data = "From: a@example.com\nSubject: deep\n";
    for (int k = 0; k < levels; ++k)
        data += "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(k) + "\n\n--b" +
                QByteArray::number(k) + "\n";
    data += "Content-Type: text/plain\n\ninnermost";
    for (int k = levels - 1; k >= 0; --k) {
        const QByteArray boundary = "b" + QByteArray::number(k);
        data += "\n--" + boundary + "\nContent-Type: text/plain\n\nlevel " + QByteArray::number(k) + "\n--" +
                boundary + "--";
    }
    const EmailMessage message = parsed(data);
    // The multipart at depth 31 is the deepest one split; its text part lies
    // at depth 32.
    EXPECT_EQ(message.text, QStringLiteral("level %1").arg(EmailMessage::maxDepth - 1));
}

TEST(EmailMessage, embeddedMessagesNestedBeyondTheLimitAreIgnored)
{
    constexpr int levels = 100000;
    // Each level has Subject and Content-Type, the two recognised names that an embedded message
    // needs to be read as one.
    QByteArray data;
    for (int k = 0; k < levels; ++k)
        data += "Subject: level " + QByteArray::number(k) + "\nContent-Type: message/rfc822\n\n";
    data += "Subject: innermost\nContent-Type: text/plain\n\ninnermost text\n";
    const EmailMessage message = parsed(data);
    EXPECT_EQ(message.subject, QStringLiteral("level 0"));
    // The nesting breaks off before the only text is reached. The outer message is still accepted,
    // with its own subject and no body.
    EXPECT_FALSE(message.text.has_value());

    // Within the limit the innermost body comes through.
    QByteArray shallow;
    // With maxDepth wrappers the innermost message lies at depth maxDepth exactly, which is the
    // last depth still read.
    for (int k = 0; k < EmailMessage::maxDepth; ++k)
        shallow += "Subject: level " + QByteArray::number(k) + "\nContent-Type: message/rfc822\n\n";
    shallow += "Subject: innermost\nContent-Type: text/plain\n\ninnermost text\n";
    EXPECT_EQ(parsed(shallow).text, QStringLiteral("innermost text\n"));
}

TEST(EmailMessage, atMostTenThousandPartsAreRead)
{
    QByteArray data = "Subject: many\nContent-Type: multipart/mixed; boundary=b\n\n";
    for (int i = 0; i < EmailMessage::maxParts + 50; ++i)
        data += "--b\nContent-Type: application/octet-stream\n\n" + QByteArray::number(i) + "\n";
    data += "--b--\n";
    const EmailMessage message = parsed(data);
    // The surplus parts are ignored and the message is not refused. The enclosing multipart does
    // not use up one of the parts, or one attachment fewer would be found.
    ASSERT_EQ(message.attachments.size(), static_cast<std::size_t>(EmailMessage::maxParts));
    // Numbering starts at 0, so this last value shows that the parts kept are the first ones in
    // the message.
    EXPECT_EQ(message.attachments.back().data, QByteArray::number(EmailMessage::maxParts - 1));
}

TEST(EmailMessage, manyInlineImagesAgainstALargeHtmlBodyStayQuick)
{
    // 5,000 images, each referenced, against an HTML body of about 100 KB:
    // each reference is found in one pass over the HTML.
    QByteArray html;
    QByteArray parts;
    for (int i = 0; i < 5000; ++i) {
        // The "@" after the number keeps one ID from being the beginning of another: "image1@"
        // does not occur in "image10@". Each reference thus belongs to exactly one image.
        const QByteArray id = "image" + QByteArray::number(i) + "@example.com";
        html += "<img src=\"cid:" + id + "\">";
        parts += "--b\nContent-Type: image/png\nContent-ID: <" + id + ">\n\nx\n";
    }
    const EmailMessage message = parsed("Subject: s\nContent-Type: multipart/related; boundary=b\n\n"
                                        "--b\nContent-Type: text/html\n\n" +
                                        html + "\n" + parts + "--b--\n");
    // No image is lost to another with the same ID, and none is left over as an unreferenced
    // attachment.
    EXPECT_EQ(message.inlineImages.size(), 5000u);
    EXPECT_TRUE(message.attachments.empty());
}

} // namespace
