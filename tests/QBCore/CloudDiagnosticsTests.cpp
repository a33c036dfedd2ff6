/*
 * Checks the text that CloudDiagnostics::report builds about an iCloud container, mostly against a
 * fake database. A test sets the fake's answers first, runs a report and compares the lines, then
 * reads the fake's logs to see what was asked. The report goes from account status to zone names,
 * then to a page-by-page listing of the mirroring zone, and finally to a trial download of some
 * attachment records; a failure on the way cuts it short. The listing tests use plain TEST, while
 * the download tests share a fixture whose zone holds attachment records. Elapsed times vary
 * between runs, so they are masked before texts are compared.
 */
#include "QBCore/Storage/CloudDiagnostics.h"

#include "Platform/CloudDatabase/CloudDatabase.h"
#include "Platform/CloudDatabase/UnavailableCloudDatabase.h"

#include <gtest/gtest.h>

#include "ScopedLocale.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <thread>

using namespace std::chrono_literals;
using qb::clouddatabase::Asset;
using qb::clouddatabase::CloudDatabase;
using qb::clouddatabase::CloudError;
using qb::clouddatabase::CloudResult;
using qb::clouddatabase::Field;
using qb::clouddatabase::FieldValue;
using qb::clouddatabase::Record;
using qb::clouddatabase::RecordOutcome;
using qb::clouddatabase::ZoneChangesPage;
using qb::clouddatabase::ZoneChangesRequest;
namespace AccountStatus = qb::clouddatabase::AccountStatus;
namespace CloudDiagnostics = qb::core::CloudDiagnostics;

namespace {

const QString kContainer = QStringLiteral("container.test");
const QString kMirroringZone = CloudDiagnostics::mirroringZoneName.toString();
// The time-out is given in whole seconds, so the tests that wait 50 ms or 0 ms both expect "0 s"
// here.
const QString kNoAnswer =
    QStringLiteral("no answer within 0 s: downloads from iCloud stall on this connection");

CloudError cloudError(qint64 code)
{
    return CloudError(CloudError::cloudDomain.toString(), code);
}

RecordOutcome record(const char* id, const char* type, std::vector<Field> fields = {})
{
    const QString name = QString::fromLatin1(id);
    return RecordOutcome{name, Record{name, QString::fromLatin1(type), std::move(fields)}};
}

RecordOutcome failedRecord(const char* id, CloudError error)
{
    return RecordOutcome{QString::fromLatin1(id), CloudResult<Record>(std::move(error))};
}

Field field(const char* key, FieldValue value)
{
    return Field{QString::fromLatin1(key), std::move(value)};
}

// The defaults make a last page: moreComing is false, so the listing ends after it. Pass true and
// a token of its own to have the report ask again from that token.
ZoneChangesPage page(std::vector<RecordOutcome> records, bool moreComing = false, const char* token = "end")
{
    ZoneChangesPage page;
    page.modifications = std::move(records);
    page.changeToken = QByteArray(token);
    page.moreComing = moreComing;
    return page;
}

// The seconds in "(listed in 0.0 s)" and "Files (0.0 s)" as "#", once checked
// for their form.
QString withoutTimes(const QString& report)
{
    // Wants exactly one decimal and the closing bracket, so "(listed in 0.0 s)" becomes "(listed
    // in # s)". A time in another form, such as "0.00 s)", stays as it is and makes the comparison
    // fail.
    static const QRegularExpression seconds(QStringLiteral("\\d+\\.\\d s\\)"));
    QString text = report;
    return text.replace(seconds, QStringLiteral("# s)"));
}

// Answers as it is told and keeps what it was asked.
class FakeCloudDatabase final : public CloudDatabase {
public:
    enum class Fetching { answerAtOnce, answerFromAnotherThread, neverAnswer };

    // A std::thread that is still joinable when destroyed ends the program, so the answering
    // thread is joined first.
    ~FakeCloudDatabase() override
    {
        if (answering.joinable())
            answering.join();
    }

    CloudResult<int> status = AccountStatus::available;
    // Holds the mirroring zone by default, so that a test which sets nothing gets as far as the
    // listing.
    CloudResult<QStringList> zones = QStringList{kMirroringZone};
    // Answered in turn; past the last, an empty page that ends the listing.
    std::vector<CloudResult<ZoneChangesPage>> pages;
    Fetching fetching = Fetching::answerAtOnce;
    // By default a fetch succeeds with no records at all, which the report shows as "0 of 5
    // downloaded", not as an error.
    FetchAnswer fetchAnswer = std::vector<RecordOutcome>{};

    // One entry per database call of any kind, so the length also tells how many calls a report
    // made.
    QStringList containers;
    std::vector<ZoneChangesRequest> changeRequests;
    std::vector<QStringList> fetches;
    int cancels = 0;
    // The callback of a fetch under neverAnswer, kept so that a test can answer after the report
    // has given up.
    std::function<void(FetchAnswer)> heldAnswer;
    std::thread answering;

    CloudResult<int> accountStatus(const QString& container) override
    {
        containers.append(container);
        return status;
    }

    CloudResult<QStringList> allRecordZones(const QString& container) override
    {
        containers.append(container);
        return zones;
    }

    CloudResult<ZoneChangesPage> zoneChanges(const QString& container,
                                             const ZoneChangesRequest& request) override
    {
        containers.append(container);
        // Logged before the lookup, so the size is the number of this request counted from 1. With
        // two pages, request 2 gets pages[1] and request 3 gets the empty page. Clearing
        // changeRequests therefore starts the pages over.
        changeRequests.push_back(request);
        if (changeRequests.size() > pages.size())
            return page({});
        return pages[changeRequests.size() - 1];
    }

    Cancel fetchRecords(const QString& container, const QStringList& recordIDs,
                        std::function<void(FetchAnswer)> done) override
    {
        containers.append(container);
        fetches.push_back(recordIDs);
        switch (fetching) {
        case Fetching::answerAtOnce:
            // Runs before fetchRecords returns, so the caller gets its answer before it has the
            // Cancel.
            done(fetchAnswer);
            break;
        case Fetching::answerFromAnotherThread:
            // The callback and the answer are copied into the thread, which then uses no member of
            // the fake while the test goes on.
            answering = std::thread([done, answer = fetchAnswer] { done(answer); });
            break;
        case Fetching::neverAnswer:
            heldAnswer = std::move(done);
            break;
        }
        // Counts calls and stops nothing: a held callback can still be called afterwards. It
        // captures this, so it must not outlive the fake.
        return [this] { ++cancels; };
    }
};

QString report(FakeCloudDatabase& database, std::chrono::milliseconds timeout = 10s)
{
    return CloudDiagnostics::report(kContainer, timeout, database);
}

TEST(CloudDiagnostics, anAccountStatusThatFailsIsTheWholeReport)
{
    FakeCloudDatabase database;
    CloudError error = cloudError(4);
    // The underlying error should show up after ", from", with its own domain and code.
    error.setUnderlying(CloudError(QStringLiteral("NSURLErrorDomain"), -1009));
    database.status = error;

    EXPECT_EQ(report(database),
              QStringLiteral("iCloud check failed: CKError 4 networkFailure, from NSURLErrorDomain -1009"));
    // A single entry means that neither zones nor changes were asked for after the status failed.
    EXPECT_EQ(database.containers, QStringList{kContainer});
}

TEST(CloudDiagnostics, everyAccountStatusIsNamedAndTheZonesFollow)
{
    // Of these statuses "available" has a word of its own; the others appear as their number. None
    // of them stops the report, so the zones line follows even without an account.
    const std::pair<int, const char*> cases[] = {
        {AccountStatus::couldNotDetermine, "Account: status 0"},
        {AccountStatus::available, "Account: available"},
        {AccountStatus::restricted, "Account: status 2"},
        {AccountStatus::noAccount, "Account: status 3"},
        {AccountStatus::temporarilyUnavailable, "Account: status 4"},
    };
    for (const auto& [status, line] : cases) {
        SCOPED_TRACE(line);
        FakeCloudDatabase database;
        database.status = status;
        database.zones = QStringList();

        EXPECT_EQ(report(database),
                  QString::fromLatin1(line) + QStringLiteral("\nZones: \nNo Tallyworth zone in iCloud yet."));
    }
}

TEST(CloudDiagnostics, withoutTheMirroringZoneTheReportStopsAfterTheZones)
{
    FakeCloudDatabase database;
    // Only the exact name counts.
    database.zones = QStringList{QStringLiteral("_defaultZone"), kMirroringZone + QStringLiteral(".old"),
                                 kMirroringZone.toUpper()};

    EXPECT_EQ(report(database),
              QStringLiteral(
                  "Account: available\nZones: _defaultZone, %1.old, %2\nNo Tallyworth zone in iCloud yet.")
                  .arg(kMirroringZone, kMirroringZone.toUpper()));
    EXPECT_TRUE(database.changeRequests.empty());
}

TEST(CloudDiagnostics, aZoneListingThatFailsEndsTheReport)
{
    FakeCloudDatabase database;
    // The account line already gained is kept, and the failure takes the place of the zones line.
    database.zones = cloudError(3);

    EXPECT_EQ(report(database),
              QStringLiteral("Account: available\niCloud check failed: CKError 3 networkUnavailable"));
}

TEST(CloudDiagnostics, anEmptyMirroringZoneHasACountsLineWithoutEntries)
{
    FakeCloudDatabase database;
    database.zones = QStringList{QStringLiteral("Other"), kMirroringZone};
    database.pages = {page({})};

    const QString text = report(database);

    // The pattern is anchored at the end, so it also proves that nothing follows the colon and
    // space.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nIn iCloud \\(listed in \\d+\\.\\d s\\): $"))
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    EXPECT_EQ(withoutTimes(text),
              QStringLiteral("Account: available\nZones: Other, %1\nIn iCloud (listed in # s): ")
                  .arg(kMirroringZone));
    // Identities and types only, from the beginning, 400 at a time.
    ASSERT_EQ(database.changeRequests.size(), 1u);
    const ZoneChangesRequest& request = database.changeRequests.front();
    EXPECT_EQ(request.zoneName, kMirroringZone);
    EXPECT_EQ(request.since, std::nullopt);
    EXPECT_EQ(request.desiredKeys, std::optional<QStringList>(QStringList()));
    EXPECT_EQ(request.resultsLimit, 400);
    EXPECT_TRUE(database.fetches.empty());
    // Three calls: account status, zones and one page of changes.
    EXPECT_EQ(database.containers, QStringList(3, kContainer));
}

TEST(CloudDiagnostics, countsRecordsByTypeAndErrorsByDescription)
{
    FakeCloudDatabase database;
    // The server's record type is expected in brackets after the error's name, with its "CD_"
    // prefix kept, unlike the types in the counts line.
    CloudError conflict = cloudError(14);
    conflict.serverRecordType = QStringLiteral("CD_Receipt");
    // Receipts and unknownItem errors are spread over both pages to show that counts add up across
    // them: r1 and r2 give "Receipt 2", x1 and x2 give "×2". The deletion set below must not
    // appear in the counts.
    ZoneChangesPage first = page({record("r1", "CD_Receipt"), record("b1", "CD_Book"),
                                  failedRecord("x1", cloudError(11)), record("o1", "Box")},
                                 true, "after first");
    first.deletions = QStringList{QStringLiteral("gone")};
    // "CD_Receipt_CD_Copy" is to be shown as "Receipt_Copy", so "CD_" goes inside a name as well
    // as at its start.
    database.pages = {first, page({record("r2", "CD_Receipt"), failedRecord("x2", cloudError(11)),
                                   failedRecord("x3", conflict),
                                   failedRecord("x4", CloudError(QStringLiteral("NSCocoaErrorDomain"), 4)),
                                   record("c1", "CD_Receipt_CD_Copy")})};

    const QStringList lines = withoutTimes(report(database)).split(u'\n');

    // Account, zones, counts and record errors. There is no files line, since no record here is of
    // an attachment type.
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    // In the order of the types as they came: "Box" before "CD_Book".
    EXPECT_EQ(lines[2],
              QStringLiteral("In iCloud (listed in # s): Box 1, Book 1, Receipt 2, Receipt_Copy 1"));
    ASSERT_TRUE(lines[3].startsWith(QStringLiteral("Record errors: ")));
    // 15 is the length of "Record errors: ". The entries are sorted because the test does not fix
    // their order.
    QStringList errors = lines[3].mid(15).split(QStringLiteral("; "));
    errors.sort();
    EXPECT_EQ(errors, (QStringList{QStringLiteral("CKError 11 unknownItem \u00D72"),
                                   QStringLiteral("CKError 14 serverRecordChanged (CD_Receipt) \u00D71"),
                                   QStringLiteral("NSCocoaErrorDomain 4 \u00D71")}));
    ASSERT_EQ(database.changeRequests.size(), 2u);
    EXPECT_EQ(database.changeRequests[1].since, std::optional<QByteArray>("after first"));
}

TEST(CloudDiagnostics, theListingStopsAfterFiftyRequests)
{
    FakeCloudDatabase database;
    // Every page claims that more is coming, so nothing but the report's own limit can end the
    // listing. All records share the ID "r" and still count as 50, so the counts do not merge
    // equal IDs.
    for (int i = 0; i < 60; ++i)
        database.pages.push_back(page({record("r", "CD_Receipt")}, true, QByteArray::number(i).constData()));

    EXPECT_EQ(withoutTimes(report(database)),
              QStringLiteral("Account: available\nZones: %1\nIn iCloud (listed in # s): Receipt 50")
                  .arg(kMirroringZone));
    ASSERT_EQ(database.changeRequests.size(), 50u);
    EXPECT_EQ(database.changeRequests[0].since, std::nullopt);
    // Page i carries the token i, and request i must continue from the page before it: request 1
    // sends "0", request 49 sends "48". Request 0 has no token and is checked above.
    for (std::size_t i = 1; i < database.changeRequests.size(); ++i)
        EXPECT_EQ(database.changeRequests[i].since,
                  std::optional<QByteArray>(QByteArray::number(int(i) - 1)));
}

TEST(CloudDiagnostics, aLaterPageThatFailsDropsTheCountsSoFar)
{
    FakeCloudDatabase database;
    // The first page brings both a count and a record error, so either line would show if the
    // report kept partial results.
    database.pages = {page({record("r1", "CD_Receipt"), failedRecord("x", cloudError(11))}, true),
                      cloudError(6)};

    EXPECT_EQ(report(database),
              QStringLiteral("Account: available\nZones: %1\niCloud check failed: CKError 6 "
                             "serviceUnavailable")
                  .arg(kMirroringZone));
}

class CloudDiagnosticsDownload : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs without
        // its directory.
        ASSERT_TRUE(files_.isValid());
        // Seven attachment records of both types, met in this order, among
        // others.
        database_.pages = {page({record("a1", "CD_ReceiptAttachment"), record("a2", "CD_AttachmentBlob"),
                                 record("r1", "CD_Receipt"), record("a3", "CD_AttachmentBlob")},
                                true),
                           page({record("a4", "CD_ReceiptAttachment"), record("a5", "CD_AttachmentBlob"),
                                 record("a6", "CD_AttachmentBlob"), record("a7", "CD_ReceiptAttachment")})};
    }

    // Writes a file of the given size for an Asset to point at. The local QFile closes on return,
    // so all bytes are on disk before a report looks at the size.
    QString file(const char* name, qsizetype size)
    {
        const QString path = files_.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return path;
    }

    // The download line, its seconds checked and left out.
    QString downloadLine(std::chrono::milliseconds timeout = 10s)
    {
        // Each report lists the zone from its first page.
        database_.changeRequests.clear();
        const QStringList lines = report(database_, timeout).split(u'\n');
        // Account, zones, counts and files; a record error in the listing would add a line. EXPECT
        // is used because ASSERT macros need a function that returns void.
        EXPECT_EQ(lines.size(), 4);
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^Files \\(\\d+\\.\\d s\\): ")).match(lines.last()).hasMatch())
            << lines.last().toStdString();
        return withoutTimes(lines.last());
    }

    QTemporaryDir files_;
    FakeCloudDatabase database_;
};

TEST_F(CloudDiagnosticsDownload, asksForTheFirstFiveAttachmentRecords)
{
    (void)downloadLine();

    // One fetch for all five IDs. They span both pages, r1 is passed over for its type, and a6 and
    // a7 fall beyond the limit.
    ASSERT_EQ(database_.fetches.size(), 1u);
    EXPECT_EQ(database_.fetches.front(),
              (QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3"),
                           QStringLiteral("a4"), QStringLiteral("a5")}));
    EXPECT_EQ(database_.containers.last(), kContainer);
}

TEST_F(CloudDiagnosticsDownload, countsRecordsAndFileSizesAndNamesTheErrors)
{
    const qb::testsupport::ScopedLocale locale(QStringLiteral("en_US"));
    // Three sizes are expected from seven fields. The 12345-byte file gives 12.35 kB, and bytes
    // stored in the record count when there are more than 10000: 20000 gives 20.00 kB and 10001
    // gives 10.00 kB, while exactly 10000 is left out. A missing file, an asset without a path and
    // an empty value add nothing. Error 11 comes twice but is named once.
    database_.fetchAnswer = std::vector<RecordOutcome>{
        record("a1", "CD_ReceiptAttachment",
               {field("asset", Asset{file("one", 12345)}), field("data", QByteArray(20000, 'd')),
                field("small", QByteArray(10000, 's')), field("other", std::monostate())}),
        record("a2", "CD_AttachmentBlob",
               {field("gone", Asset{files_.filePath(QStringLiteral("missing"))}), field("notHere", Asset{}),
                field("edge", QByteArray(10001, 'e'))}),
        failedRecord("a3", cloudError(11)),
        failedRecord("a4", cloudError(16)),
        failedRecord("a5", cloudError(11)),
    };

    EXPECT_EQ(downloadLine(),
              QStringLiteral("Files (# s): 2 of 5 downloaded (12.35 kB, 20.00 kB, 10.00 kB); errors: "
                             "CKError 11 unknownItem; CKError 16 assetFileNotFound"));
}

TEST_F(CloudDiagnosticsDownload, fileSizesFollowThePersonsLocale)
{
    const qb::testsupport::ScopedLocale locale(QStringLiteral("de_DE"));
    // One record answers for five asked, and the four without an outcome lower the count without
    // being named as errors. 1234567 bytes become 1,23 MB, with the German decimal comma.
    database_.fetchAnswer = std::vector<RecordOutcome>{
        record("a1", "CD_AttachmentBlob", {field("asset", Asset{file("one", 1234567)})})};

    EXPECT_EQ(downloadLine(), QStringLiteral("Files (# s): 1 of 5 downloaded (1,23 MB)"));
}

TEST_F(CloudDiagnosticsDownload, recordsWithoutFilesSaySo)
{
    // A record counts as downloaded whether it has a field with no value or no fields at all; "(no
    // files)" then stands in place of the sizes.
    database_.fetchAnswer =
        std::vector<RecordOutcome>{record("a1", "CD_AttachmentBlob", {field("id", std::monostate())}),
                                   record("a2", "CD_ReceiptAttachment")};

    EXPECT_EQ(downloadLine(), QStringLiteral("Files (# s): 2 of 5 downloaded (no files)"));
}

TEST_F(CloudDiagnosticsDownload, aFetchThatFailsAsAWholeSaysWhy)
{
    database_.fetchAnswer = cloudError(4);

    EXPECT_EQ(downloadLine(), QStringLiteral("Files (# s): download failed: CKError 4 networkFailure"));
    // An answer that is an error still ends the wait, so there is nothing left to cancel.
    EXPECT_EQ(database_.cancels, 0);
}

TEST_F(CloudDiagnosticsDownload, anAnswerFromAnotherThreadIsTaken)
{
    // The callback runs on a thread of its own while the report waits, up to the default 10 s.
    database_.fetching = FakeCloudDatabase::Fetching::answerFromAnotherThread;
    database_.fetchAnswer = std::vector<RecordOutcome>{record("a1", "CD_AttachmentBlob")};

    EXPECT_EQ(downloadLine(), QStringLiteral("Files (# s): 1 of 5 downloaded (no files)"));
}

TEST_F(CloudDiagnosticsDownload, noAnswerWithinTheTimeOutCancelsTheFetchAndIgnoresItsLateAnswer)
{
    database_.fetching = FakeCloudDatabase::Fetching::neverAnswer;

    EXPECT_EQ(downloadLine(50ms), QStringLiteral("Files (# s): ") + kNoAnswer);
    EXPECT_EQ(database_.cancels, 1);

    // The answer that comes after all is dropped, harmlessly.
    ASSERT_TRUE(database_.heldAnswer);
    // The report has returned by now, so the callback may touch only state that it keeps alive
    // itself, not locals of the finished call.
    database_.heldAnswer(std::vector<RecordOutcome>{record("a1", "CD_AttachmentBlob")});
}

TEST_F(CloudDiagnosticsDownload, aZeroTimeOutTakesOnlyAnAnswerGivenAtOnce)
{
    // The fake answers inside fetchRecords, before any waiting begins, so even 0 ms is enough. Its
    // default answer has no records, hence 0 of 5.
    EXPECT_EQ(downloadLine(0ms), QStringLiteral("Files (# s): 0 of 5 downloaded (no files)"));

    database_.fetching = FakeCloudDatabase::Fetching::neverAnswer;
    // A second report on the same fake; downloadLine clears the logged requests, so the same
    // attachment records are found again.
    EXPECT_EQ(downloadLine(0ms), QStringLiteral("Files (# s): ") + kNoAnswer);
    EXPECT_EQ(database_.cancels, 1);
}

TEST(CloudDiagnosticsUnavailable, saysThereIsNoAccountAndThatTheCheckFailed)
{
    qb::clouddatabase::UnavailableCloudDatabase database;

    EXPECT_EQ(CloudDiagnostics::report(kContainer, 30s, database),
              QStringLiteral("Account: status 3\niCloud check failed: CKError 9 notAuthenticated"));

    // Empty until the callback runs. The check straight after the call proves that the answer
    // comes before fetchRecords returns; the callback holds a reference to this local.
    std::optional<CloudDatabase::FetchAnswer> answer;
    const CloudDatabase::Cancel cancel = database.fetchRecords(
        kContainer, {QStringLiteral("a1")}, [&](CloudDatabase::FetchAnswer a) { answer = a; });
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error().code, 9);
    EXPECT_EQ(answer->error().domain, CloudError::cloudDomain);
    // Cancelling after the answer must be harmless, and the returned function must not be empty,
    // as calling an empty std::function throws.
    cancel();
}

} // namespace
