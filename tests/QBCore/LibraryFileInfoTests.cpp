// Library files: packages with an "Info.plist" written and read as an XML
// property list, recognised by their extension, checked before opening,
// created whole or not at all, and given free names.

#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Storage/LibraryFileInfo.h"
#include "QBCore/Storage/LibraryStore.h"
#include "QBCore/Storage/PropertyList.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "QtPrinting.h"

#include <cmath>
#include <limits>

#include <sys/stat.h>

namespace qb::core {
namespace {

using foundation::Date;
using LibraryFile::OpenError;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using PropertyList::Value;

// Returns void because the ASSERT macros need it. A failed open ends just this helper, so the
// calling test carries on without the file. Opening WriteOnly cuts an existing file to nothing
// first, and the bytes are flushed when `file` goes out of scope, before the caller looks at the
// path.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// A file that cannot be opened and an empty one both give an empty array, so compare the result
// with non-empty content when the file's existence matters.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and System are included so that leftovers such as dot files and broken links show up too.
// Sorting by name lets tests compare the result with a literal list.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A property list document around `body`, as other tools write it.
QByteArray plist(const QByteArray& body)
{
    // The body goes in verbatim, without escaping, so that cases can pass broken markup as easily
    // as good markup.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           body + "\n</plist>\n";
}

// --- Property lists -----------------------------------------------------------

TEST(PropertyListCoding, everyKindOfValueReadsBackAsWritten)
{
    // The text mixes markup characters, a character outside the basic plane and carriage returns.
    // An XML parser turns a literal carriage return into a line feed, so the text comes back equal
    // only if the writer protects it. The smallest integer matters because its magnitude is one
    // more than the largest qint64, which breaks a reader that parses the digits first and negates
    // afterwards. The byte value has an explicit length because it starts with a zero byte.
    const Value root = Value::dictionary({
        {QStringLiteral("Text"),
         Value::string(QStringLiteral("Caf\u00e9 <&> \"quoted\" \U0001F9FE\ttab\nline\r\nend\r"))},
        {QStringLiteral("Empty"), Value::string(QString())},
        {QStringLiteral("Max"), Value::integer(std::numeric_limits<qint64>::max())},
        {QStringLiteral("Min"), Value::integer(std::numeric_limits<qint64>::min())},
        {QStringLiteral("Real"), Value::real(0.1)},
        {QStringLiteral("Huge"), Value::real(-1.5e300)},
        {QStringLiteral("Yes"), Value::boolean(true)},
        {QStringLiteral("No"), Value::boolean(false)},
        {QStringLiteral("When"), Value::date(Date(757382400))},
        {QStringLiteral("Long ago"), Value::date(Date::fromUnixSeconds(-62135596800.0))}, // 0001-01-01
        {QStringLiteral("Bytes"), Value::data(QByteArray("\x00\x01\xfe\xff", 4))},
        {QStringLiteral("NoBytes"), Value::data(QByteArray())},
        {QStringLiteral("List"), Value::array({Value::integer(1), Value::array(), Value::dictionary()})},
        {QStringLiteral("Nested"),
         Value::dictionary({{QStringLiteral("a"), Value::string(QStringLiteral("b"))}})},
    });

    const auto xml = PropertyList::toXml(root);
    ASSERT_TRUE(xml.ok()) << xml.error().description().toStdString();
    const auto back = PropertyList::fromXml(*xml);

    ASSERT_TRUE(back.ok()) << back.error().description().toStdString();
    // Compares the whole tree at once; the checks after it pin the exact text, which a reader and
    // writer sharing the same mistake would not reveal.
    EXPECT_TRUE(*back == root) << xml->toStdString();
    EXPECT_TRUE(xml->startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist"));
    // Date counts seconds from the start of 2001: 757382400 / 86400 = 8766 days, which is 24 years
    // of 365 days plus 6 leap days, hence 2025-01-01.
    EXPECT_TRUE(xml->contains("<date>2025-01-01T00:00:00Z</date>")) << xml->toStdString();
    EXPECT_TRUE(xml->contains("<date>0001-01-01T00:00:00Z</date>")) << xml->toStdString();
    EXPECT_TRUE(xml->contains("<integer>-9223372036854775808</integer>"));
    // The four bytes 00 01 fe ff encode as "AAH+" for the first three and "/w==" for the last one
    // with padding.
    EXPECT_TRUE(xml->contains("<data>AAH+/w==</data>"));
    EXPECT_TRUE(xml->contains("<true/>"));
}

TEST(PropertyListCoding, readsWhatOtherToolsWrite)
{
    // Forms this library's reader must accept although its writer need not produce them: a comment
    // before the root, blanks and a plus sign around an integer, base64 broken over indented
    // lines, an empty element tag, and a CDATA section that runs on into escaped text. Key A
    // appears twice with different types, so the later entry has to replace the earlier one
    // entirely.
    const auto read =
        PropertyList::fromXml(plist("<!-- made elsewhere -->\n<dict>\n"
                                    "\t<key>A</key>\t<integer> +42 </integer>\n"
                                    "\t<key>B</key><data>\n\tAAH+\n\t/w==\n\t</data>\n"
                                    "\t<key>C</key><string/>\n"
                                    "\t<key>D</key><string><![CDATA[<raw>]]> &amp; more</string>\n"
                                    "\t<key>A</key><real>2.5</real>\n"
                                    "</dict>"));
    ASSERT_TRUE(read.ok()) << read.error().description().toStdString();
    // Stops the test here rather than letting the next line dereference a null pointer.
    ASSERT_NE(read->find(QStringLiteral("A")), nullptr);
    EXPECT_EQ(read->find(QStringLiteral("A"))->toReal(), 2.5); // a repeated key: the last one
    EXPECT_EQ(read->find(QStringLiteral("B"))->toData(), QByteArray("\x00\x01\xfe\xff", 4));
    // A null and an empty QString compare equal, so this accepts either; what counts is that the
    // key is present with a text value.
    EXPECT_EQ(read->find(QStringLiteral("C"))->toString(), QString());
    EXPECT_EQ(read->find(QStringLiteral("D"))->toString(), QStringLiteral("<raw> & more"));
    EXPECT_EQ(read->find(QStringLiteral("missing")), nullptr);
}

// One document that must be refused. The name becomes the suffix of the test's name, so it must be
// unique in the list and made of letters, digits or underscores. The document is a QByteArray
// rather than a C string so that it can hold zero bytes.
struct Damaged {
    const char* name;
    QByteArray document;
};

class PropertyListRefusal : public testing::TestWithParam<Damaged> {};

// One body serves the whole list of cases below; a refusal must come with a message, not merely a
// failed result.
TEST_P(PropertyListRefusal, refusesWithAReasonAndReadsNothing)
{
    const auto read = PropertyList::fromXml(GetParam().document);
    ASSERT_FALSE(read.ok());
    EXPECT_FALSE(read.error().message.isEmpty());
}

// The count covers the arrays alone, not the plist element around them: a depth of 2 gives two
// opening tags followed by two closing ones, with the inner array empty.
QByteArray deeplyNested(int depth)
{
    return QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth);
}

// A document that declares the entity x as `declaration` and uses it.
QByteArray withEntity(const char* declaration)
{
    // The declaration must bring its own quotes or keyword, since it is pasted straight after the
    // entity's name. Passing "text" with its quotes declares x as that text, and the string
    // element then refers to it.
    return QByteArray("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY x ") + declaration +
           ">]><plist version=\"1.0\"><string>&x;</string></plist>";
}

// Several cases sit right beside an accepted form. 9223372036854775808 is one more than the
// largest qint64, and the deepest nesting is one level past the limit. Hour 24 is a form some ISO
// 8601 readers take as the next midnight, and 30 February has the right shape but no such day.
// Entities are refused whether they name a file or hold plain text, although a DOCTYPE as such is
// accepted. The binary list needs its explicit length of 20 because of its zero bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyListRefusal,
    testing::Values(Damaged{"empty", QByteArray()},
                    Damaged{"binaryList", QByteArray("bplist00\xd1\x01\x02QAQB\x08\x0b\x0d\x00\x00", 20)},
                    Damaged{"notXml", "FormatVersion = 1"},
                    Damaged{"otherXml", "<?xml version=\"1.0\"?><html><body/></html>"},
                    Damaged{"noValue", plist("")},
                    Damaged{"twoValues", plist("<string>a</string><string>b</string>")},
                    Damaged{"unknownElement", plist("<dict><key>A</key><uid>1</uid></dict>")},
                    Damaged{"textInDictionary", plist("<dict>stray<key>A</key><true/></dict>")},
                    Damaged{"keyWithoutValue", plist("<dict><key>A</key></dict>")},
                    Damaged{"valueWithoutKey", plist("<dict><string>A</string></dict>")},
                    Damaged{"elementInsideText", plist("<string>a<b/>c</string>")},
                    Damaged{"integerTooLarge", plist("<integer>9223372036854775808</integer>")},
                    Damaged{"integerNotANumber", plist("<integer>12abc</integer>")},
                    Damaged{"integerEmpty", plist("<integer></integer>")},
                    Damaged{"realNotANumber", plist("<real>two</real>")},
                    Damaged{"dateWithoutZone", plist("<date>2024-05-01T09:30:00</date>")},
                    Damaged{"dateWithFraction", plist("<date>2024-05-01T09:30:00.5Z</date>")},
                    Damaged{"dateImpossible", plist("<date>2024-02-30T09:30:00Z</date>")},
                    Damaged{"dateHour24", plist("<date>2024-05-01T24:00:00Z</date>")},
                    Damaged{"badBase64", plist("<data>@@@@</data>")},
                    Damaged{"booleanWithText", plist("<true>yes</true>")},
                    Damaged{"unclosed",
                            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key><string>x"},
                    Damaged{"trailingJunk", plist("<true/>") + "junk"},
                    Damaged{"undeclaredEntity", plist("<string>&nope;</string>")},
                    Damaged{"externalEntity", withEntity("SYSTEM \"file:///etc/passwd\"")},
                    Damaged{"internalEntity", withEntity("\"text\"")},
                    Damaged{"tooDeep", plist(deeplyNested(PropertyList::maximumDepth + 1))}),
    [](const testing::TestParamInfo<Damaged>& info) { return std::string(info.param.name); });

// Partner of the "tooDeep" case: exactly the limit is read and one level more is refused, so the
// two together fix the boundary on both sides.
TEST(PropertyListCoding, nestingUpToTheLimitIsRead)
{
    const auto read = PropertyList::fromXml(plist(deeplyNested(PropertyList::maximumDepth)));
    ASSERT_TRUE(read.ok()) << read.error().description().toStdString();
    EXPECT_EQ(read->type(), Value::Type::array);
}

TEST(PropertyListCoding, refusesToWriteWhatWouldNotReadBack)
{
    // XML 1.0 has no way to hold U+0001, not even as a character reference, and half of a
    // surrogate pair has no valid UTF-8 form. Both must therefore be caught while writing.
    const QString control = QStringLiteral("bad") + QChar(0x01);
    const QString loneSurrogate = QStringLiteral("bad") + QChar(0xD800);
    // The bad text stands in turn as the root value, as a dictionary key and inside an array, so
    // checking just the root would not be enough. The first date is one second before
    // 0001-01-01T00:00:00Z, the earliest date shown to work above, and NaN is no point in time at
    // all.
    for (const Value& root :
         {Value::string(control), Value::dictionary({{control, Value::boolean(true)}}),
          Value::array({Value::string(loneSurrogate)}), Value::date(Date::fromUnixSeconds(-62135596801.0)),
          Value::date(Date(std::numeric_limits<double>::quiet_NaN()))}) {
        const auto xml = PropertyList::toXml(root);
        EXPECT_FALSE(xml.ok());
    }
}

TEST(PropertyListCoding, datesKeepWholeSecondsRoundedDown)
{
    // The written form has no place for fractions. 757382400.999 must come back as 757382400;
    // rounding to the nearest second would give 757382401, a time later than the one stored.
    const auto xml = PropertyList::toXml(Value::date(Date(757382400.999)));
    ASSERT_TRUE(xml.ok());
    const auto back = PropertyList::fromXml(*xml);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->toDate(), Date(757382400));
}

TEST(PropertyListFile, isWrittenAtomicallyForTheOwnerOnlyAndReadBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Info.plist"));
    // Starting from an existing file tests replacement, not just creation. This file gets its mode
    // from the process's umask, while the one that replaces it must end up with 0600.
    writeFile(path, "old contents");
    const Value root = Value::dictionary({{QStringLiteral("Name"), Value::string(QStringLiteral("Taxes"))}});

    const auto written = PropertyList::writeFile(root, path);

    ASSERT_TRUE(written.ok()) << written.error().description().toStdString();
    // A temporary file left beside the target would appear in this list.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("Info.plist")});
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask drops the file type bits, which stat reports in the same field. What remains must
    // be read and write for the owner and nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const auto back = PropertyList::readFile(path);
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(*back == root);
}

TEST(PropertyListFile, aFailedEncodingLeavesTheOldFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Info.plist"));
    writeFile(path, "old contents");

    // U+0002 cannot be written as XML, so this call fails on the content while the folder itself
    // is writable.
    const auto written = PropertyList::writeFile(Value::string(QString(QChar(0x02))), path);

    ASSERT_FALSE(written.ok());
    // Even a failure to encode is reported as a file system error naming the target path, so
    // callers can handle one kind of error for the whole write.
    ASSERT_NE(written.error().fileSystem(), nullptr);
    EXPECT_EQ(written.error().fileSystem()->path, path);
    // The earlier content must survive byte for byte, and the listing after this shows that no
    // half-written file stays beside it.
    EXPECT_EQ(readFile(path), QByteArray("old contents"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("Info.plist")});
}

TEST(PropertyListFile, anOversizedFileIsRefusedUnread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Info.plist"));
    // The text alone already has maximumFileSize bytes, so the markup around it pushes the file
    // over the limit. The document is otherwise well formed, which leaves its size as the reason
    // for refusal.
    writeFile(path, plist("<string>" + QByteArray(PropertyList::maximumFileSize, 'a') + "</string>"));
    EXPECT_FALSE(PropertyList::readFile(path).ok());
    // A missing file is an error as well, not an empty value.
    EXPECT_FALSE(PropertyList::readFile(dir.filePath(QStringLiteral("missing.plist"))).ok());
}

// --- Information file -----------------------------------------------------------

class LibraryFileTest : public testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use dir_
    // without checking it again.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // A package folder with the given "Info.plist" body and, when asked, a store file.
    QString package(const QByteArray& info, bool withStore, const QString& name = QStringLiteral("Taxes"))
    {
        const QString path = dir_.filePath(name + QStringLiteral(".tallyworth"));
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns one.
        EXPECT_TRUE(QDir().mkpath(path));
        // Null and empty differ here: a null array leaves "Info.plist" out, while an empty array
        // that is not null would write a file of zero bytes.
        if (!info.isNull())
            writeFile(path + QStringLiteral("/Info.plist"), info);
        // The content is just a short text, not a working database. That is enough for
        // checkLibrary, whose accepted cases use it, but tests that open a container need a
        // library made by createLibrary.
        if (withStore)
            writeFile(path + QStringLiteral("/Library.store"), "SQLite format 3");
        return path;
    }

    // The region and base currency of the one settings row of the library
    // at `path`; none when there is not exactly one.
    static std::optional<std::pair<RegionProfile, QString>> regionAndCurrency(const QString& path)
    {
        // An open that fails, a fetch that fails and a wrong number of rows all give an empty
        // result, so a caller cannot tell them apart but will never mistake one for a real answer.
        auto container = LibraryStore::openContainer(path, std::nullopt);
        if (!container.ok())
            return std::nullopt;
        // Declared after `container`, so it is destroyed before it.
        ModelContext context(**container);
        auto settings = context.fetch<LibrarySettings>(FetchDescriptor::of<LibrarySettings>());
        if (!settings.ok() || settings->size() != 1)
            return std::nullopt;
        // The pair holds its own values, which stay valid after the context and container are gone
        // on return.
        return std::make_pair(settings->front()->region(), settings->front()->baseCurrencyCode());
    }

    // GoogleTest builds a new fixture for each test, so each gets its own empty folder, which is
    // deleted with its contents when the fixture is destroyed.
    QTemporaryDir dir_;
};

TEST_F(LibraryFileTest, informationReadsBackEqualAndIsAnXmlPropertyList)
{
    // A bare folder without information or store: write() has to create "Info.plist" itself and
    // does not ask for a store beside it.
    const QString path = package(QByteArray(), false);
    LibraryFileInfo info;
    info.formatVersion = 1;
    info.libraryID = QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    info.name = QStringLiteral("Taxes & Receipts \u00e9");
    // A whole number of seconds, since a fraction would be lost in the file and the comparison
    // below would fail.
    info.createdAt = Date(757382400);
    info.lastWrittenBy = QStringLiteral("3.1 (412)");

    const auto written = info.write(path);

    ASSERT_TRUE(written.ok()) << written.error().description().toStdString();
    const auto back = LibraryFileInfo::read(path);
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(*back == info);
    const QByteArray xml = readFile(LibraryFile::infoURL(path));
    EXPECT_TRUE(xml.contains("<plist version=\"1.0\">"));
    EXPECT_TRUE(xml.contains("<key>FormatVersion</key>"));
    EXPECT_TRUE(xml.contains("<integer>1</integer>"));
    // The identifier was given in lower case but is stored in upper case. The reader takes both,
    // as the "lowerCaseIdentifier" case further down shows.
    EXPECT_TRUE(xml.contains("<string>0F8FAD5B-D9CB-469F-A165-70867728950E</string>"));
    EXPECT_TRUE(xml.contains("<date>2025-01-01T00:00:00Z</date>"));
    // The ampersand is escaped, while the accented letter is stored directly as its two UTF-8
    // bytes.
    EXPECT_TRUE(xml.contains("<string>Taxes &amp; Receipts \xc3\xa9</string>"));

    // Without a value the key must vanish from the file rather than stay with an empty string. The
    // second write goes over the first file, so this also shows that nothing of the old content
    // remains.
    info.lastWrittenBy.reset();
    ASSERT_TRUE(info.write(path).ok());
    EXPECT_FALSE(readFile(LibraryFile::infoURL(path)).contains("LastWrittenBy"));
    const auto without = LibraryFileInfo::read(path);
    ASSERT_TRUE(without.ok());
    EXPECT_TRUE(*without == info);
}

// Defaults for infoBody. The identifier and the date are the same ones the check below expects
// from accepted libraries, so changing them here means changing them there.
const QByteArray usualVersion = "<integer>1</integer>";
const QByteArray usualID = "<string>0F8FAD5B-D9CB-469F-A165-70867728950E</string>";
const QByteArray usualCreatedAt = "<date>2025-01-01T00:00:00Z</date>";
const QByteArray usualExtra = "<key>LastWrittenBy</key><string>3.1 (412)</string>";

// An "Info.plist" with "Name" and the given entries; an empty one leaves its key out.
QByteArray infoBody(const QByteArray& formatVersion = usualVersion, const QByteArray& libraryID = usualID,
                    const QByteArray& createdAt = usualCreatedAt, const QByteArray& extra = usualExtra)
{
    // Builds the entries in a fixed order. An empty argument drops the key along with its value:
    // infoBody("") has no FormatVersion. `extra` is pasted as it is and must therefore contain its
    // own key element. The arguments go by position, so a case that changes a later one has to
    // pass the usual values before it.
    QByteArray body = "<dict>";
    if (!formatVersion.isEmpty())
        body += "<key>FormatVersion</key>" + formatVersion;
    if (!libraryID.isEmpty())
        body += "<key>LibraryID</key>" + libraryID;
    body += "<key>Name</key><string>Taxes</string>";
    if (!createdAt.isEmpty())
        body += "<key>CreatedAt</key>" + createdAt;
    body += extra + "</dict>";
    return plist(body);
}

// One package and the verdict on it. With `error` unset the package must be accepted; otherwise
// checkLibrary has to return exactly that error.
struct CheckCase {
    const char* name;
    QByteArray info; // null: no "Info.plist"
    bool withStore;
    std::optional<OpenError> error;
};

// The package helpers come from the fixture and GetParam from the interface. Deriving from
// TestWithParam instead would bring in testing::Test a second time.
class LibraryFileCheck : public LibraryFileTest, public testing::WithParamInterface<CheckCase> {};

TEST_P(LibraryFileCheck, acceptsOnlyAReadableInformationFileOfAKnownFormatBesideAStore)
{
    const CheckCase& c = GetParam();
    const QString path = package(c.info, c.withStore);

    const auto checked = LibraryFile::checkLibrary(path);

    // The message prints kind and version as numbers, because a failed comparison of two errors
    // would otherwise say little about which one came back.
    if (c.error) {
        ASSERT_FALSE(checked.ok());
        EXPECT_TRUE(checked.error() == *c.error) << "case " << static_cast<int>(checked.error().kind)
                                                 << " version " << checked.error().formatVersion;
    } else {
        ASSERT_TRUE(checked.ok()) << "case " << static_cast<int>(checked.error().kind);
        // These values come from infoBody, so each accepted case must keep its usual identifier,
        // date and name, at most in another spelling.
        EXPECT_EQ(checked->name, QStringLiteral("Taxes"));
        EXPECT_EQ(checked->libraryID, QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}")));
        EXPECT_EQ(checked->createdAt, Date(757382400));
    }
}

// Format 1 and anything lower, even -3, is accepted; 2 and 17 are refused with the version found.
// "newerWithoutStore" fixes the order of the checks: a newer format is reported as such even when
// the store is missing too. LastWrittenBy may be absent, but when present it must be text, and
// unknown keys are ignored. In "truncated", the last 40 bytes include the closing tags, the text
// "3.1 (412)" and most of the string tag before it, so the document ends in the middle of a tag.
INSTANTIATE_TEST_SUITE_P(
    Cases, LibraryFileCheck,
    testing::Values(
        CheckCase{"current", infoBody(), true, std::nullopt},
        CheckCase{"newerWithoutStore", infoBody("<integer>2</integer>"), false, OpenError::newerFormat(2)},
        CheckCase{"muchNewer", infoBody("<integer>17</integer>"), true, OpenError::newerFormat(17)},
        CheckCase{"versionZero", infoBody("<integer>0</integer>"), true, std::nullopt},
        CheckCase{"versionNegative", infoBody("<integer>-3</integer>"), true, std::nullopt},
        CheckCase{"noLastWrittenBy", infoBody(usualVersion, usualID, usualCreatedAt, ""), true, std::nullopt},
        CheckCase{"extraKey",
                  infoBody(usualVersion, usualID, usualCreatedAt, "<key>Colour</key><array><true/></array>"),
                  true, std::nullopt},
        CheckCase{"lowerCaseIdentifier",
                  infoBody(usualVersion, "<string>0f8fad5b-d9cb-469f-a165-70867728950e</string>"), true,
                  std::nullopt},
        CheckCase{"noStore", infoBody(), false, OpenError::notALibrary()},
        CheckCase{"noInformation", QByteArray(), true, OpenError::notALibrary()},
        CheckCase{"noCreatedAt", infoBody(usualVersion, usualID, ""), true, OpenError::notALibrary()},
        CheckCase{"noFormatVersion", infoBody(""), true, OpenError::notALibrary()},
        CheckCase{"identifierNotAUuid", infoBody(usualVersion, "<string>library-1</string>"), true,
                  OpenError::notALibrary()},
        CheckCase{"versionAsText", infoBody("<string>1</string>"), true, OpenError::notALibrary()},
        CheckCase{"createdAtAsText", infoBody(usualVersion, usualID, "<string>2025-01-01</string>"), true,
                  OpenError::notALibrary()},
        CheckCase{
            "lastWrittenByNotText",
            infoBody(usualVersion, usualID, usualCreatedAt, "<key>LastWrittenBy</key><integer>3</integer>"),
            true, OpenError::notALibrary()},
        CheckCase{"rootNotADictionary", plist("<array/>"), true, OpenError::notALibrary()},
        CheckCase{"truncated", infoBody().chopped(40), true, OpenError::notALibrary()},
        CheckCase{"binary", QByteArray("bplist00\x00\x01", 10), true, OpenError::notALibrary()}),
    [](const testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// --- Packages -----------------------------------------------------------------

TEST_F(LibraryFileTest, aPackageIsAFolderWithTheExtensionInAnyLetterCase)
{
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("Taxes.tallyworth"))));
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("Loud.TALLYWORTH"))));
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("Other.library"))));
    // A name that consists of the extension alone, which must not count as a library with an empty
    // name.
    ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral(".tallyworth"))));
    // The right extension on a plain file: the name alone does not make a package.
    writeFile(dir_.filePath(QStringLiteral("File.tallyworth")), "not a folder");

    EXPECT_TRUE(LibraryFile::isLibrary(dir_.filePath(QStringLiteral("Taxes.tallyworth"))));
    // With a trailing slash, QFileInfo sees an empty file name, so the extension is found only if
    // the path is tidied first.
    EXPECT_TRUE(LibraryFile::isLibrary(dir_.filePath(QStringLiteral("Taxes.tallyworth/"))));
    EXPECT_TRUE(LibraryFile::isLibrary(dir_.filePath(QStringLiteral("Loud.TALLYWORTH"))));
    EXPECT_FALSE(LibraryFile::isLibrary(dir_.filePath(QStringLiteral("Other.library"))));
    EXPECT_FALSE(LibraryFile::isLibrary(dir_.filePath(QStringLiteral(".tallyworth"))));
    EXPECT_FALSE(LibraryFile::isLibrary(dir_.filePath(QStringLiteral("File.tallyworth"))));
    EXPECT_FALSE(LibraryFile::isLibrary(dir_.filePath(QStringLiteral("Missing.tallyworth"))));
    // The path is worked out from the text alone; this folder is not created by the test.
    EXPECT_EQ(LibraryFile::infoURL(QStringLiteral("/x/T.tallyworth")),
              QStringLiteral("/x/T.tallyworth/Info.plist"));
}

TEST_F(LibraryFileTest, freeNamesCountFromTwoPastEveryTakenName)
{
    const QString folder = dir_.path();
    // Asking for a name reserves nothing, so the test has to create the folder itself before the
    // next call can see the name as taken.
    EXPECT_EQ(LibraryFile::uniqueLibraryURL(folder, QStringLiteral("Taxes")),
              folder + QStringLiteral("/Taxes.tallyworth"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Taxes.tallyworth")));
    EXPECT_EQ(LibraryFile::uniqueLibraryURL(folder, QStringLiteral("Taxes")),
              folder + QStringLiteral("/Taxes 2.tallyworth"));
    // Anything at the path blocks the name, not just another package. With "Taxes" and "Taxes 2"
    // both gone, the next answer is "Taxes 3".
    writeFile(folder + QStringLiteral("/Taxes 2.tallyworth"), "a file takes the name too");
    EXPECT_EQ(LibraryFile::uniqueLibraryURL(folder, QStringLiteral("Taxes")),
              folder + QStringLiteral("/Taxes 3.tallyworth"));
}

TEST_F(LibraryFileTest, aNewLibraryHasACompleteStoreAndInformationThatReadsBackEqual)
{
    const QString path = dir_.filePath(QStringLiteral("Shop.tallyworth"));
    // Rounded down because createdAt holds whole seconds. If the clock reads 100.7, the library is
    // stamped 100, and an unrounded start time of 100.7 would make the later comparison fail.
    const double before = std::floor(Date::now().timeIntervalSinceReferenceDate());

    const auto made =
        LibraryFile::createLibrary(path, QStringLiteral("Shop"), QStringLiteral("3.1 (412)"),
                                   RegionProfile::greece, foundation::Locale(QStringLiteral("en_US")), true);

    ASSERT_TRUE(made.ok()) << made.error().description().toStdString();
    EXPECT_EQ(made->formatVersion, 1);
    EXPECT_FALSE(made->libraryID.isNull());
    EXPECT_EQ(made->name, QStringLiteral("Shop"));
    EXPECT_EQ(made->lastWrittenBy, QStringLiteral("3.1 (412)"));
    const double created = made->createdAt.timeIntervalSinceReferenceDate();
    // The time must already be whole in the returned value. A fraction would be dropped in the
    // file, and the comparison with checkLibrary's result would then fail.
    EXPECT_EQ(created, std::floor(created));
    EXPECT_GE(created, before);
    const auto checked = LibraryFile::checkLibrary(path);
    ASSERT_TRUE(checked.ok());
    // What createLibrary returns has to equal what is read back from disk, so callers can use the
    // result without reading the file again.
    EXPECT_TRUE(*checked == *made);

    // Opens the store for real, which the placeholder stores in the check cases above could not
    // stand in for.
    auto container = LibraryStore::openContainer(path, std::nullopt);
    ASSERT_TRUE(container.ok());
    ModelContext context(**container);
    auto settings = context.fetch<LibrarySettings>(FetchDescriptor::of<LibrarySettings>());
    ASSERT_TRUE(settings.ok());
    ASSERT_EQ(settings->size(), 1);
    EXPECT_EQ(settings->front()->region(), RegionProfile::greece);
    // The settings row records that the default categories were added; the import case below
    // expects this to stay empty.
    EXPECT_TRUE(settings->front()->defaultCategoriesSeededAt().has_value());
    auto categories = context.fetchCount(FetchDescriptor::of<ReceiptCategory>());
    ASSERT_TRUE(categories.ok());
    // The number of default categories, which has to be updated here when that list grows or
    // shrinks.
    EXPECT_EQ(*categories, 16);
}

TEST_F(LibraryFileTest, aLibraryMadeToReceiveAnImportHasNoCategories)
{
    const QString path = dir_.filePath(QStringLiteral("Import.tallyworth"));
    // The last argument is false, so the default categories are left out. The settings row must
    // exist all the same, with the region set and no seeding time, or the library would look as if
    // its defaults had been added.
    const auto made =
        LibraryFile::createLibrary(path, QStringLiteral("Import"), QStringLiteral("3.1 (412)"),
                                   RegionProfile::spain, foundation::Locale(QStringLiteral("es_ES")), false);
    ASSERT_TRUE(made.ok()) << made.error().description().toStdString();

    auto container = LibraryStore::openContainer(path, std::nullopt);
    ASSERT_TRUE(container.ok());
    ModelContext context(**container);
    auto categories = context.fetchCount(FetchDescriptor::of<ReceiptCategory>());
    ASSERT_TRUE(categories.ok());
    EXPECT_EQ(*categories, 0);
    auto settings = context.fetch<LibrarySettings>(FetchDescriptor::of<LibrarySettings>());
    ASSERT_TRUE(settings.ok());
    ASSERT_EQ(settings->size(), 1);
    EXPECT_EQ(settings->front()->region(), RegionProfile::spain);
    EXPECT_FALSE(settings->front()->defaultCategoriesSeededAt().has_value());
}

TEST_F(LibraryFileTest, aNewLibraryTakesTheCurrencyItIsGivenElseItsRegions)
{
    struct Case {
        RegionProfile region;
        QString given;
        QString expected;
    };
    // A null currency means the region decides; any given code wins, even one that differs from
    // the region's own.
    const Case cases[] = {
        {RegionProfile::greece, QString(), QStringLiteral("EUR")},
        {RegionProfile::unitedStates, QString(), QStringLiteral("USD")},
        {RegionProfile::greece, QStringLiteral("CHF"), QStringLiteral("CHF")},
        {RegionProfile::unitedStates, QStringLiteral("CAD"), QStringLiteral("CAD")},
    };
    int number = 0;
    for (const Case& c : cases) {
        // Gives "Library 1" to "Library 4", since createLibrary refuses a path that is already
        // taken. The same number names the failing case in the messages below.
        const QString path = dir_.filePath(QStringLiteral("Library %1.tallyworth").arg(++number));
        // The locale is en_US throughout, so EUR for Greece shows that the currency follows the
        // region and not the locale.
        const auto made =
            LibraryFile::createLibrary(path, QStringLiteral("New"), QStringLiteral("3.1 (412)"), c.region,
                                       foundation::Locale(QStringLiteral("en_US")), false, c.given);
        ASSERT_TRUE(made.ok()) << made.error().description().toStdString();
        // An empty optional is unequal to any pair, so a library that cannot be read fails here
        // too.
        EXPECT_EQ(regionAndCurrency(path), std::make_pair(c.region, c.expected)) << number;
    }
}

TEST_F(LibraryFileTest, aTakenPlaceIsRefusedAndWhatStandsThereIsUntouched)
{
    const QString file = dir_.filePath(QStringLiteral("File.tallyworth"));
    writeFile(file, "someone's file");
    const QString folder = package(infoBody(), true, QStringLiteral("Folder"));
    const QByteArray folderInfo = readFile(folder + QStringLiteral("/Info.plist"));
    const QString link = dir_.filePath(QStringLiteral("Link.tallyworth"));
    // The link points to nothing. QFileInfo::exists follows links and would report the path as
    // absent, so createLibrary must look at the link itself to see that the place is taken.
    ASSERT_TRUE(QFile::link(dir_.filePath(QStringLiteral("nowhere")), link));

    for (const QString& path : {file, folder, link}) {
        const auto made = LibraryFile::createLibrary(path, QStringLiteral("New"), QStringLiteral("3.1 (412)"),
                                                     RegionProfile::unitedStates,
                                                     foundation::Locale(QStringLiteral("en_US")), true);
        ASSERT_FALSE(made.ok()) << path.toStdString();
        ASSERT_NE(made.error().fileSystem(), nullptr);
        // All three obstacles must give the same error as fileExistsError does for that path,
        // whatever kind of thing stands there.
        EXPECT_TRUE(*made.error().fileSystem() == *LibraryFile::fileExistsError(path).fileSystem());
    }
    EXPECT_EQ(readFile(file), QByteArray("someone's file"));
    EXPECT_EQ(entries(folder), (QStringList{QStringLiteral("Info.plist"), QStringLiteral("Library.store")}));
    EXPECT_EQ(readFile(folder + QStringLiteral("/Info.plist")), folderInfo);
    // Nothing may be created through the link at the place it points to.
    EXPECT_FALSE(QFileInfo::exists(dir_.filePath(QStringLiteral("nowhere"))));
}

TEST_F(LibraryFileTest, aFailureAfterThePackageWasMadeRemovesItAgain)
{
    // A name that no XML text can hold fails when "Info.plist" is written,
    // after the store was set up.
    const QString path = dir_.filePath(QStringLiteral("Bad.tallyworth"));

    const auto made = LibraryFile::createLibrary(path, QStringLiteral("Bad") + QChar(0x07),
                                                 QStringLiteral("3.1 (412)"), RegionProfile::unitedStates,
                                                 foundation::Locale(QStringLiteral("en_US")), true);

    ASSERT_FALSE(made.ok());
    EXPECT_NE(made.error().fileSystem(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(path));
    // The surrounding folder must be empty too, so a working copy left under another name would
    // also be noticed.
    EXPECT_TRUE(entries(dir_.path()).isEmpty());
}

TEST_F(LibraryFileTest, aPackageFolderThatCannotBeMadeIsTheFileSystemsErrorWithNothingMade)
{
    writeFile(dir_.filePath(QStringLiteral("Up")), "a file where a folder must be made");
    const QString path = dir_.filePath(QStringLiteral("Up/New.tallyworth"));

    const auto made = LibraryFile::createLibrary(path, QStringLiteral("New"), QStringLiteral("3.1 (412)"),
                                                 RegionProfile::unitedStates,
                                                 foundation::Locale(QStringLiteral("en_US")), false);

    ASSERT_FALSE(made.ok());
    ASSERT_NE(made.error().fileSystem(), nullptr);
    // The error names the file that blocks the way, not the package that was asked for, so the
    // user learns which item to move.
    EXPECT_EQ(made.error().fileSystem()->path, dir_.filePath(QStringLiteral("Up")));
    EXPECT_EQ(readFile(dir_.filePath(QStringLiteral("Up"))),
              QByteArray("a file where a folder must be made"));
}

TEST(LibraryFilesFolder, isMadeInTheApplicationsDataFolder)
{
    // Test mode points QStandardPaths at separate folders, which keeps this test out of the user's
    // own data.
    QStandardPaths::setTestModeEnabled(true);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Only what this test makes is removed again; other tests may use the same folders.
    QStringList made;
    // Notes which folders are missing beforehand, deepest first because of the prepend. If none
    // exists, `made` holds Libraries, then Quillbin3, then the data folder, which is the order in
    // which they can be removed.
    for (const QString& folder :
         {data, data + QStringLiteral("/Quillbin3"), data + QStringLiteral("/Quillbin3/Libraries")})
        if (!QFileInfo::exists(folder))
            made.prepend(folder);

    const auto folder = LibraryFile::librariesFolder();

    // Switched off before the first ASSERT, because a failing one returns at once and would leave
    // test mode on for the tests that follow.
    QStandardPaths::setTestModeEnabled(false);
    ASSERT_TRUE(folder.ok()) << folder.error().description().toStdString();
    EXPECT_EQ(*folder, data + QStringLiteral("/Quillbin3/Libraries"));
    EXPECT_TRUE(QFileInfo(*folder).isDir());
    // rmdir removes a folder only when it is empty, so anything another test has put there in the
    // meantime stays.
    for (const QString& path : std::as_const(made))
        QDir().rmdir(path);
}

} // namespace
} // namespace qb::core
