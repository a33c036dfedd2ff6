/*
 * Compares what EmailMessage::parse reads with what Python's email package reads from the same
 * files, then feeds the parser a long run of broken input. For the comparison, a Python script
 * returns its readings as JSON; both readings become texts of the same form, and each field that
 * differs must be in a table of departures, while each table entry must still show. For the broken
 * input, one seeded generator drives both the random builder and the mutator, so the order in
 * which they draw numbers decides each input.
 */
#include "QBCapture/Attachments/EmailMessage.h"

#include "Platform/Foundation/Json.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

using qb::capture::EmailMessage;
using qb::foundation::JsonValue;

namespace {

// --- Agreement with Python's email package ---

// Debian's libpython3.11-testsuite ships these sample messages.
const QString corpusFolder = QStringLiteral("/usr/lib/python3.11/test/test_email/data");
// The expected values are not stored: this interpreter works them out on each run. Another python3
// whose email package reads a sample differently would change the results, even with the samples
// and this reader unchanged.
const QString python = QStringLiteral("/usr/bin/python3");

// Where this reader departs from Python's email package (policy.default) on
// purpose, as the message format is read here. Every departure that shows in
// the sample messages is listed; a listed one that no longer shows fails too.
struct Departure {
    const char* message;
    // Must be spelt as in the array of compared fields in expectAgreementWithPython. A misspelt
    // name fails twice: the real difference counts as unlisted, and the entry as one that no
    // longer shows.
    const char* field; // subject, from, date, html, plain, files
    const char* reason;
};

constexpr const char* addressesKeptWhole =
    "addresses are not parsed: the field text stays whole, comments, quotes and angle brackets included";
constexpr const char* leadingBlankLinesDropped = "blank lines at the start of a body are dropped";
constexpr const char* embeddedBodies =
    "the bodies of an embedded message/rfc822 become the message's bodies when it "
    "has none; Python does not look inside";
constexpr const char* onlyRfc822IsEmbedded =
    "only message/rfc822 is read as an embedded message: other message/ types are file parts";

// Entries match on message and field alone, not on the values. For "files" the field is the
// complete list of parts, so one entry covers all the parts of that message.
const std::vector<Departure> departures = {
    {"msg_01.txt", "from", addressesKeptWhole},
    {"msg_01.txt", "plain", leadingBlankLinesDropped},
    {"msg_03.txt", "from", addressesKeptWhole},
    {"msg_03.txt", "plain", leadingBlankLinesDropped},
    {"msg_04.txt", "from", addressesKeptWhole},
    {"msg_04.txt", "files",
     "a text/plain part named only by its Content-Type, without disposition, is a body candidate: the second "
     "one "
     "is dropped, not a file"},
    {"msg_06.txt", "from", addressesKeptWhole},
    {"msg_06.txt", "plain", embeddedBodies},
    {"msg_14.txt", "from", addressesKeptWhole},
    {"msg_14.txt", "plain",
     "a media type without subtype (\"text\") is taken as written, not as text/plain: the part is no body"},
    {"msg_14.txt", "files", "a media type without subtype (\"text\") makes the part a file of that type"},
    {"msg_16.txt", "files", onlyRfc822IsEmbedded},
    {"msg_19.txt", "plain", "not recognised as a message: its first line is no header field"},
    {"msg_20.txt", "from", addressesKeptWhole},
    {"msg_20.txt", "plain", leadingBlankLinesDropped},
    {"msg_27.txt", "subject", "each fold of a header field becomes one space; Python keeps the folding tab"},
    {"msg_27.txt", "from", addressesKeptWhole},
    {"msg_28.txt", "plain", embeddedBodies},
    {"msg_29.txt", "from", addressesKeptWhole},
    {"msg_29.txt", "plain", leadingBlankLinesDropped},
    {"msg_30.txt", "plain",
     "a part without Content-Type is text/plain in every multipart, a digest too (RFC 2046 makes it "
     "message/rfc822 there)"},
    {"msg_34.txt", "plain", leadingBlankLinesDropped},
    {"msg_35.txt", "subject", "not recognised as a message: no blank line ends its header in a short file"},
    {"msg_35.txt", "from", "not recognised as a message: no blank line ends its header in a short file"},
    {"msg_35.txt", "plain", "not recognised as a message: no blank line ends its header in a short file"},
    {"msg_36.txt", "files", onlyRfc822IsEmbedded},
    {"msg_38.txt", "plain", leadingBlankLinesDropped},
    {"msg_39.txt", "files", "broken Base64 (\"XXX\") gives empty data; Python decodes what it can"},
    {"msg_41.txt", "from", addressesKeptWhole},
    {"msg_43.txt", "files", onlyRfc822IsEmbedded},
    {"msg_44.txt", "from", addressesKeptWhole},
    {"msg_44.txt", "files",
     "a text/plain part named only by its Content-Type, without disposition, is a body candidate: the second "
     "one "
     "is dropped, not a file"},
    {"msg_45.txt", "from", addressesKeptWhole},
    {"msg_46.txt", "from", addressesKeptWhole},
    {"msg_46.txt", "plain", embeddedBodies},
};

// One field's value as a comparable text; "(none)" when absent.
std::string text(const std::optional<QString>& value)
{
    // The quotes keep an empty value apart from an absent one: "" against (none). Without them a
    // field that is present but empty would print as nothing.
    return value ? "\"" + value->toStdString() + "\"" : "(none)";
}

std::string jsonText(const JsonValue* value)
{
    if (!value || value->isNull())
        return "(none)";
    return "\"" + value->toString().toStdString() + "\"";
}

std::string dateText(const EmailMessage& message)
{
    if (!message.date)
        return "(none)";
    // The cast drops fractions of a second. Mon, 5 Mar 2024 14:07:33 +0100 becomes
    // "unix=1709644053 offset=3600". Without an offset the second half is left out, as in
    // jsonDateText, so an offset on one side only counts as a difference.
    std::string out = "unix=" + std::to_string(static_cast<long long>(message.date->unixSeconds()));
    if (message.timeZone)
        out += " offset=" + std::to_string(message.timeZone->offsetFromUtc(message.date->toDateTime()));
    return out;
}

std::string jsonDateText(const JsonValue* value)
{
    if (!value || value->isNull())
        return "(none)";
    // A date that is not null must carry "unix", which is used below without a check; "offset" may
    // be missing or null.
    const JsonValue* unix = value->find(u"unix");
    const JsonValue* offset = value->find(u"offset");
    // Going through a double and an integer evens out the notation: 1709644053 and 1709644053.0
    // give the same text. The offset is copied as written, so it has to be whole seconds, like
    // 3600, to match dateText.
    std::string out = "unix=" + std::to_string(static_cast<long long>(std::stod(unix->numberText())));
    if (offset && !offset->isNull())
        out += " offset=" + offset->numberText();
    return out;
}

std::string sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
}

// Every file part, attachments and inline images alike, as sorted
// "name|sha256" lines: Python's walk does not tell them apart.
std::string filesText(const EmailMessage& message)
{
    // A vector keeps duplicates, so the same file attached twice has to appear twice on both
    // sides. Sorting takes the order of the parts out of the comparison.
    std::vector<std::string> files;
    for (const auto& file : message.attachments)
        files.push_back(file.name.value_or(QStringLiteral("(none)")).toStdString() + "|" + sha256(file.data));
    for (const auto& [id, file] : message.inlineImages)
        files.push_back(file.name.value_or(QStringLiteral("(none)")).toStdString() + "|" + sha256(file.data));
    std::sort(files.begin(), files.end());
    std::string out;
    for (const auto& file : files)
        out += file + "\n";
    return out;
}

std::string jsonFilesText(const JsonValue* value)
{
    // The script has to give "files" for each message, as an empty array when there are none, and
    // a "sha256" for each file: both are used without a null check. Only the name may be missing
    // or null, and then reads (none) as in filesText.
    std::vector<std::string> files;
    for (const JsonValue& file : value->array()) {
        const JsonValue* name = file.find(u"name");
        files.push_back((name && !name->isNull() ? name->toString().toStdString() : std::string("(none)")) +
                        "|" + file.find(u"sha256")->toString().toStdString());
    }
    std::sort(files.begin(), files.end());
    std::string out;
    for (const auto& file : files)
        out += file + "\n";
    return out;
}

// Reads each message of `folder` named in `names` here and with Python's
// email package, and expects every field to agree or its departure to be
// listed; a listed departure that no longer shows fails too.
void expectAgreementWithPython(const QString& folder, const QStringList& names,
                               const std::vector<Departure>& departures)
{
    // A failed ASSERT leaves only this function, not the test that called it. Both tests call it
    // as their last step, so nothing runs on after a failure here. ASSERT also needs the function
    // to return void.
    ASSERT_TRUE(QFileInfo(python).isExecutable()) << python.toStdString() << " is missing: install python3";

    // Given what Python reads from every message
    QStringList arguments{QStringLiteral(QB_TEST_DATA_DIR "/email_reference.py")};
    // Full paths go in, but the answers are looked up by bare file name further down, so the
    // script has to key its JSON object that way. One Python process reads all the files.
    for (const QString& name : names)
        arguments.append(folder + u'/' + name);
    QProcess process;
    process.start(python, arguments);
    ASSERT_TRUE(process.waitForFinished(60000)) << "python did not finish";
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const auto reference = qb::foundation::json::parse(process.readAllStandardOutput());
    ASSERT_TRUE(reference.ok()) << "python's output is no JSON";

    std::map<std::pair<std::string, std::string>, const Departure*> listed;
    for (const Departure& departure : departures)
        listed[{departure.message, departure.field}] = &departure;
    std::map<std::pair<std::string, std::string>, bool> shown;

    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const JsonValue* expected = reference->find(name);
        ASSERT_NE(expected, nullptr);
        // A failure inside Python stops the comparison. Otherwise a field it could not read might
        // pass for an absent one and be taken for agreement or for a departure.
        const JsonValue* errors = expected->find(u"errors");
        ASSERT_TRUE(errors != nullptr && errors->array().empty())
            << "python failed on " << name.toStdString();

        // When this reader reads it
        const std::optional<EmailMessage> message = EmailMessage::parse(file.readAll());
        // A file this reader does not recognise is compared as an empty message, so what Python
        // finds in it appears as differences. For msg_19.txt only "plain" is listed, so its other
        // five fields must be absent or empty in Python's reading too. This is a named object
        // because "ours" refers to it.
        const EmailMessage empty;
        const EmailMessage& ours = message ? *message : empty;

        // Then every field agrees or its departure is listed
        const std::array<std::tuple<const char*, std::string, std::string>, 6> fields{{
            {"subject", text(ours.subject), jsonText(expected->find(u"subject"))},
            {"from", text(ours.from), jsonText(expected->find(u"from"))},
            {"date", dateText(ours), jsonDateText(expected->find(u"date"))},
            {"html", text(ours.html), jsonText(expected->find(u"html"))},
            {"plain", text(ours.text), jsonText(expected->find(u"plain"))},
            {"files", filesText(ours), jsonFilesText(expected->find(u"files"))},
        }};
        for (const auto& [field, mine, theirs] : fields) {
            const auto key = std::make_pair(name.toStdString(), std::string(field));
            if (mine == theirs)
                continue;
            shown[key] = true;
            EXPECT_TRUE(listed.contains(key))
                << key.first << " " << field << " differs from Python's and no departure is listed\n"
                << "  here:   " << mine << "\n  Python: " << theirs;
        }
    }
    // This also catches an entry whose message is not in the folder, for instance after a file was
    // renamed: nothing marks its key as shown.
    for (const auto& [key, departure] : listed) {
        EXPECT_TRUE(shown.contains(key)) << "listed departure no longer shows: " << key.first << " "
                                         << key.second << " (" << departure->reason << ")";
    }
}

TEST(EmailCorpus, agreesWithPythonsEmailPackageOnItsSampleMessages)
{
    const QStringList names =
        QDir(corpusFolder).entryList({QStringLiteral("msg_*.txt")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty()) << "no sample messages in " << corpusFolder.toStdString()
                                  << ": install the Debian package libpython3.11-testsuite (deps/debian.txt)";
    expectAgreementWithPython(corpusFolder, names, departures);
}

// Header fields written in raw 8-bit bytes rather than encoded words: UTF-8
// (RFC 6532) in subjects, sender names and file names, and ISO Latin 1 as
// older programs write it.
constexpr const char* latin1Kept =
    "raw bytes that are not UTF-8 are read as ISO Latin 1; Python puts U+FFFD in their place";
constexpr const char* wholeFieldLatin1 =
    "a field holding any byte that is not UTF-8 is read as ISO Latin 1 whole; Python reads its UTF-8 "
    "sequences as UTF-8 and puts U+FFFD for the other bytes";

const std::vector<Departure> rawHeaderDepartures = {
    {"latin1-subject-from-and-file-name.eml", "subject", latin1Kept},
    {"latin1-subject-from-and-file-name.eml", "from", latin1Kept},
    {"latin1-subject-from-and-file-name.eml", "files", latin1Kept},
    {"utf8-then-latin1-in-one-field.eml", "from", wholeFieldLatin1},
};

TEST(EmailCorpus, agreesWithPythonsEmailPackageOnRawEightBitHeaders)
{
    const QString folder = QStringLiteral(QB_TEST_DATA_DIR "/raw-header-messages");
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    // A fixed count, to be changed along with the folder. Without it a message that has no listed
    // departure could vanish unnoticed, since the final check only misses listed ones.
    ASSERT_EQ(names.size(), 5);
    expectAgreementWithPython(folder, names, rawHeaderDepartures);
}

// --- Bad input ---

// Pieces of message syntax, so that random input reaches deep into the
// parser rather than failing recognition on the first line.
const std::vector<QByteArray>& tokens()
{
    // Neighbouring pieces can join into working syntax: "=?", "utf-8", "?q?", "b" and "?=" in a
    // row make an encoded word, and "--b" is the delimiter for boundary "b". The line feed is
    // listed twice, which doubles its chance. The zero byte needs the count constructor, as a
    // plain literal would end at it.
    static const std::vector<QByteArray> pieces = {
        "From: ",
        "Subject: ",
        "Date: ",
        "To: ",
        "MIME-Version: 1.0",
        "Content-Type: ",
        "Content-Disposition: ",
        "Content-Transfer-Encoding: ",
        "Content-ID: <",
        ">",
        "multipart/mixed; boundary=",
        "multipart/related; boundary=\"b\"",
        "message/rfc822",
        "text/html",
        "text/plain; charset=",
        "image/png; name=",
        "application/pdf",
        "attachment; filename=",
        "inline",
        "filename*0*=utf-8''",
        "filename*1*=",
        "name*=iso-8859-1'de'",
        "b",
        "--b",
        "--b--",
        "--",
        "base64",
        "quoted-printable",
        "8bit",
        "utf-8",
        "iso-8859-8",
        "shift_jis",
        "x-unknown",
        "=?",
        "?=",
        "?q?",
        "?B?",
        "=?utf-8?q?caf=C3=A9?=",
        "=?utf-8?b?w6k=?=",
        "cid:",
        "Mon, 5 Mar 2024 14:07:33 +0100",
        "5 Mar 24 14:07 -0000",
        "(comment)",
        "%PDF-1.4",
        "\x89PNG\r\n\x1A\n",
        "\xFF\xD8\xFF",
        "%",
        "%E2%82%AC",
        "=3D",
        "=\n",
        "'",
        "\"",
        ";",
        "=",
        ":",
        "*",
        " ",
        "\t",
        "\n",
        "\n",
        "\r\n",
        "\r",
        QByteArray(1, '\0'),
        "aGVsbG8=",
        "\xC3\xA9",
        "\xE9",
    };
    return pieces;
}

// Small messages that use the features the parser has, to be mutated.
const std::vector<QByteArray>& seeds()
{
    static const std::vector<QByteArray> messages = {
        "From: a@example.com\nSubject: =?utf-8?q?Re=C3=A7u?=\nDate: Mon, 5 Mar 2024 14:07:33 "
        "+0100\n\nHello\n",
        "From: a\r\nSubject: b\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: "
        "text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: "
        "quoted-printable\r\n\r\ncaf=E9=\r\n!\r\n--b\r\n"
        "Content-Type: application/pdf; name=\"a.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
        "JVBERi0xLjQKJSVFT0YK\r\n--b--\r\n",
        "Subject: s\nContent-Type: multipart/related; boundary=r\n\n--r\nContent-Type: text/html\n\n<img "
        "src=cid:x>\n--r\nContent-Type: image/png\nContent-ID: <x>\nContent-Transfer-Encoding: base64\n\n"
        "iVBORw0KGgo=\n--r\nContent-Type: image/gif\nContent-ID: <y>\n\nGIF89a\n--r--\n",
        "Subject: outer\nContent-Type: multipart/mixed; boundary=o\n\n--o\nContent-Type: message/rfc822\n\n"
        "Subject: inner\nFrom: x\nContent-Type: multipart/alternative; boundary=i\n\n--i\nContent-Type: "
        "text/plain\n\ninner\n--i\nContent-Type: text/html; charset=\"utf-8\"\n\n<b>x</b>\n--i--\n--o\n"
        "Content-Type: image/jpeg\nContent-Disposition: attachment; filename*0*=utf-8''%E2%82%AC; "
        "filename*1*=.jpg\n"
        "Content-Transfer-Encoding: base64\n\n/9j/4AAQ\n--o--\n",
        "From MAILER-DAEMON Fri Apr 06 16:46:09 2001\nFrom: x\nSubject: y\nContent-Type: message/rfc822\n"
        "Content-Transfer-Encoding: base64\n\nU3ViamVjdDogYQpGcm9tOiBiCgpib2R5Cg==\n",
    };
    return messages;
}

// Each input small, so the many of them stay quick.
constexpr qsizetype maxInputSize = 2048;

// The generator is shared with mutated(), so one draw more or less here shifts all later inputs.
// The input number in a failure message then stands for other bytes than before.
QByteArray randomInput(std::mt19937_64& random)
{
    const auto& pieces = tokens();
    QByteArray data;
    if (random() % 2 == 0)
        data = "From: a\nSubject: b\n";
    const int count = static_cast<int>(random() % 120);
    // The size is checked before a piece is added, so the last piece may carry the data slightly
    // past the limit.
    for (int i = 0; i < count && data.size() < maxInputSize; ++i) {
        if (random() % 8 == 0)
            data += static_cast<char>(random() % 256);
        else
            data += pieces[random() % pieces.size()];
    }
    return data;
}

QByteArray mutated(std::mt19937_64& random)
{
    const auto& pieces = tokens();
    QByteArray data = seeds()[random() % seeds().size()];
    const int mutations = 1 + static_cast<int>(random() % 8);
    for (int m = 0; m < mutations; ++m) {
        const qsizetype size = data.size();
        // Worked out anew each round, since an earlier cut may have left nothing. The remainder by
        // a size of 0 would be a division by zero, so the position is then simply 0.
        const qsizetype at = size == 0 ? 0 : static_cast<qsizetype>(random() % static_cast<quint64>(size));
        switch (random() % 6) {
        case 0: // one byte changed
            if (size > 0)
                data[at] = static_cast<char>(random() % 256);
            break;
        case 1: // a piece of syntax inserted
            data.insert(at, pieces[random() % pieces.size()]);
            break;
        case 2: // a range removed
            data.remove(at, static_cast<qsizetype>(random() % 32));
            break;
        case 3: { // a range repeated, which nests multiparts and messages
            const qsizetype length = std::min<qsizetype>(size - at, static_cast<qsizetype>(random() % 256));
            // mid() copies the range and insert() puts the copy before the original: with "abcd",
            // position 1 and length 2, the result is "abcbcd".
            data.insert(at, data.mid(at, length));
            break;
        }
        case 4: // cut off
            data.truncate(at);
            break;
        default: // a line end swapped for the other kind
            // On a CR LF pair the outcome depends on the byte hit: a CR is removed and leaves LF
            // alone, while an LF gains another CR before it. Other bytes are left as they are, so
            // this round may change nothing.
            if (size > 0 && data[at] == '\n')
                data.replace(at, 1, "\r\n");
            else if (size > 1 && data[at] == '\r')
                data.remove(at, 1);
            break;
        }
        if (data.size() > maxInputSize)
            data.truncate(maxInputSize);
    }
    return data;
}

TEST(EmailCorpus, randomAndMutatedInputNeitherCrashesNorHangs)
{
    // Given 200,000 seeded inputs, random pieces of syntax and mutated
    // messages
    std::mt19937_64 random(20240305);
    // Counts for the floors at the end. Only a quarter of the inputs, 50,000, come from
    // randomInput, so more than 50,000 messages cannot come from there alone: mutated ones must be
    // recognised as well.
    int messages = 0;
    int withFiles = 0;
    for (int i = 0; i < 200000; ++i) {
        const QByteArray data = i % 4 == 0 ? randomInput(random) : mutated(random);

        // When each is recognised and read
        const bool recognised = EmailMessage::looksLikeMessage(data);
        const auto message = EmailMessage::parse(data);

        // Then reading agrees with recognition and every name is safe
        ASSERT_EQ(message.has_value(), recognised)
            << "input " << i << ": " << data.toPercentEncoding().toStdString();
        if (!message)
            continue;
        ++messages;
        for (const auto& file : message->attachments) {
            if (file.name) {
                // Applying safeFileName to its own result must change nothing, so a second pass
                // shows whether parse() already applied it. The function returns an optional, and
                // a refused name is unequal to any text, so it fails here as well.
                ASSERT_EQ(qb::capture::safeFileName(*file.name), *file.name) << "input " << i;
            }
        }
        for (const auto& [id, file] : message->inlineImages)
            ASSERT_FALSE(id.isEmpty()) << "input " << i;
        withFiles += message->attachments.empty() && message->inlineImages.empty() ? 0 : 1;
        // The result is dropped: this call and the decoding calls below only have to return.
        message->receiptFiles();
        if (i % 4 == 0) {
            // latin1Text turns each byte into one character, so arbitrary bytes can go to
            // functions that take text. Only inputs recognised as messages get here, since the
            // loop has skipped the others.
            const QString text = EmailMessage::latin1Text(data);
            EmailMessage::decodeEncodedWords(text);
            EmailMessage::parameter(u"filename", text);
            EmailMessage::parseSentDay(text);
        }
    }
    // The inputs reached the parser's depths.
    EXPECT_GT(messages, 50000);
    EXPECT_GT(withFiles, 10000);
}

} // namespace
