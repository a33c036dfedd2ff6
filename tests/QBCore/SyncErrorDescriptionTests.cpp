/*
 * Pins down the one line of text that a sync error turns into, which errors count as busy, and
 * that error values survive copying and conversion. Small builders put together errors with record
 * types, causes and batch items; describe() then turns them into text, which is compared whole, so
 * the order of the parts and their punctuation count too. The parts come in a fixed order: domain
 * and code, retry delay, record type, batch summary, then the causes. The value tests at the end
 * use the same text to show that nothing was lost.
 */
#include "QBCore/Transfer/SyncError.h"
#include "QBCore/Transfer/SyncLog.h"

#include "Platform/CloudDatabase/CloudDatabase.h"

#include <gtest/gtest.h>

#include "ParamNames.h"

#include <cmath>
#include <limits>

using qb::core::describeSyncError;
using qb::core::SyncError;
using qb::core::SyncLog;

namespace {

SyncError foundationError(const char* domain, qint64 code)
{
    return SyncError(QString::fromLatin1(domain), code);
}

// Takes the error by value and returns it, so calls can be nested inside a list of items and the
// caller's own error stays as it was.
SyncError withRecordType(SyncError error, const char* type)
{
    error.serverRecordType = QString::fromLatin1(type);
    return error;
}

// Nests from the outside in: the first argument is the error described first, the second is what
// follows "from" in the text. Both are copies, so one error can serve as a cause in several
// chains.
SyncError causedBy(SyncError error, SyncError cause)
{
    error.setUnderlying(std::move(cause));
    return error;
}

// Sets the list of items even when it is empty. That differs from a plain SyncError::cloud(2),
// which has no list and is described without the bracketed summary.
SyncError partialFailure(std::vector<SyncError> items)
{
    SyncError error = SyncError::cloud(2);
    error.partialErrors = std::move(items);
    return error;
}

// Starts at depth 0, the outermost error, from where up to three errors of a chain are shown.
QString describe(const SyncError& error)
{
    return SyncLog::describe(error, 0);
}

// The name is the text expected after the number; codes without a name of their own expect the
// word "code".
struct CodeName {
    qint64 code;
    const char* name;
};

class SyncErrorCodeName : public testing::TestWithParam<CodeName> {};

TEST_P(SyncErrorCodeName, followsTheCodeNumber)
{
    const CodeName& c = GetParam();
    EXPECT_EQ(describe(SyncError::cloud(c.code)),
              QStringLiteral("CKError %1 %2").arg(c.code).arg(QString::fromLatin1(c.name)));
}

// The table leaves out 13 and jumps from 28 to 36, so names cannot be looked up by position alone;
// the unnamed codes are checked next.
INSTANTIATE_TEST_SUITE_P(
    SyncErrorNamedCodes, SyncErrorCodeName,
    testing::Values(
        CodeName{1, "internalError"}, CodeName{2, "partialFailure"}, CodeName{3, "networkUnavailable"},
        CodeName{4, "networkFailure"}, CodeName{5, "badContainer"}, CodeName{6, "serviceUnavailable"},
        CodeName{7, "requestRateLimited"}, CodeName{8, "missingEntitlement"}, CodeName{9, "notAuthenticated"},
        CodeName{10, "permissionFailure"}, CodeName{11, "unknownItem"}, CodeName{12, "invalidArguments"},
        CodeName{14, "serverRecordChanged"}, CodeName{15, "serverRejectedRequest"},
        CodeName{16, "assetFileNotFound"}, CodeName{17, "assetFileModified"},
        CodeName{18, "incompatibleVersion"}, CodeName{19, "constraintViolation"},
        CodeName{20, "operationCancelled"}, CodeName{21, "changeTokenExpired"},
        CodeName{22, "batchRequestFailed"}, CodeName{23, "zoneBusy"}, CodeName{24, "badDatabase"},
        CodeName{25, "quotaExceeded"}, CodeName{26, "zoneNotFound"}, CodeName{27, "limitExceeded"},
        CodeName{28, "userDeletedZone"}, CodeName{36, "accountTemporarilyUnavailable"}),
    qb::testsupport::paramNames([](const CodeName& c) { return qb::testsupport::nameOf(c.name, c.code); }));

// These sit at the edges of the named codes: 0 and -1 below the first, 13 in the gap, 29 and 35 on
// either side of the long gap, 37 past the last. 134419 is the code that gets the busy suffix in
// NSCocoaErrorDomain, and must not get it as a cloud error.
INSTANTIATE_TEST_SUITE_P(SyncErrorUnnamedCodes, SyncErrorCodeName,
                         testing::Values(CodeName{0, "code"}, CodeName{13, "code"}, CodeName{29, "code"},
                                         CodeName{30, "code"}, CodeName{35, "code"}, CodeName{37, "code"},
                                         CodeName{-1, "code"}, CodeName{134419, "code"}),
                         qb::testsupport::paramNames([](const CodeName& c) {
                             // The code is passed along because each case here has the same name,
                             // "code", and GoogleTest needs parameter names that differ within a
                             // suite.
                             return qb::testsupport::nameOf(c.name, c.code);
                         }));

struct RetryCase {
    double seconds;
    const char* expected;
};

class SyncErrorRetry : public testing::TestWithParam<RetryCase> {};

// The fraction is cut off, not rounded or floored: 2.9 gives 2, and -2.9 gives -2 where flooring
// would give -3. A delay of 0.4 is still shown, as 0 s.
TEST_P(SyncErrorRetry, isWholeSecondsTowardsZeroOrLeftOut)
{
    SyncError error = SyncError::cloud(7);
    error.retryAfterSeconds = GetParam().seconds;
    EXPECT_EQ(describe(error), QString::fromLatin1(GetParam().expected));
}

// The range is not symmetric: -0x1p63 is exactly the smallest signed 64-bit value and is shown,
// while 0x1p63 is one more than the largest and is left out. Converting a double outside the range
// to an integer is undefined in C++, so the range has to be tested before the conversion.
INSTANTIATE_TEST_SUITE_P(
    SyncErrorRetryDelays, SyncErrorRetry,
    testing::Values(RetryCase{30.0, "CKError 7 requestRateLimited, retry after 30 s"},
                    RetryCase{2.9, "CKError 7 requestRateLimited, retry after 2 s"},
                    RetryCase{0.4, "CKError 7 requestRateLimited, retry after 0 s"},
                    RetryCase{-2.9, "CKError 7 requestRateLimited, retry after -2 s"},
                    RetryCase{9.2e18, "CKError 7 requestRateLimited, retry after 9200000000000000000 s"},
                    RetryCase{-0x1p63, "CKError 7 requestRateLimited, retry after -9223372036854775808 s"},
                    // Beyond 64 bits or not a number: no retry part.
                    RetryCase{0x1p63, "CKError 7 requestRateLimited"},
                    RetryCase{1e300, "CKError 7 requestRateLimited"},
                    RetryCase{-1e300, "CKError 7 requestRateLimited"},
                    RetryCase{std::numeric_limits<double>::infinity(), "CKError 7 requestRateLimited"},
                    RetryCase{-std::numeric_limits<double>::infinity(), "CKError 7 requestRateLimited"},
                    RetryCase{std::numeric_limits<double>::quiet_NaN(), "CKError 7 requestRateLimited"}),
    qb::testsupport::paramNames([](const RetryCase& c) {
        return qb::testsupport::nameOf(c.seconds, "seconds");
    }));

// The same error is described without and then with a delay, which shows that the delay goes
// between the name and the record type.
TEST(SyncErrorDescription, namesTheServerRecordTypeAfterTheRetryDelay)
{
    SyncError error = withRecordType(SyncError::cloud(14), "CD_Receipt");
    EXPECT_EQ(describe(error), QStringLiteral("CKError 14 serverRecordChanged (CD_Receipt)"));
    error.retryAfterSeconds = 5;
    EXPECT_EQ(describe(error),
              QStringLiteral("CKError 14 serverRecordChanged, retry after 5 s (CD_Receipt)"));
}

struct BatchCase {
    const char* name;
    std::vector<SyncError> items;
    const char* expected;
};

// Items with code 22 and items from other domains are only counted as sent along; the rest are
// grouped by code, name and record type, each with its count. In the last case seven items give
// five kinds, 1 + 2 + 1 + 1 + 1 = 6, and one sent along. Kinds are ordered as text, not by number:
// "14" comes before "3", and "3 " before "30".
TEST(SyncErrorDescription, summarisesABatchByKind)
{
    const BatchCase cases[] = {
        {"empty", {}, "CKError 2 partialFailure [nothing but batch failures; 0 only sent along]"},
        {"only batch failures",
         {SyncError::cloud(22), SyncError::cloud(22)},
         "CKError 2 partialFailure [nothing but batch failures; 2 only sent along]"},
        {"a foundation error and a batch failure are sent along",
         {foundationError("NSURLErrorDomain", -1009), SyncError::cloud(22)},
         "CKError 2 partialFailure [nothing but batch failures; 2 only sent along]"},
        {"one kind three times",
         {withRecordType(SyncError::cloud(14), "CD_Receipt"), SyncError::cloud(22),
          withRecordType(SyncError::cloud(14), "CD_Receipt"),
          withRecordType(SyncError::cloud(14), "CD_Receipt"), SyncError::cloud(22), SyncError::cloud(22),
          SyncError::cloud(22), SyncError::cloud(22)},
         "CKError 2 partialFailure [14 serverRecordChanged (CD_Receipt) \u00D73; 5 only sent along]"},
        {"kinds in text order, record types apart",
         {SyncError::cloud(3), withRecordType(SyncError::cloud(14), "CD_Receipt"),
          withRecordType(SyncError::cloud(14), "CD_Book"), withRecordType(SyncError::cloud(14), "CD_Book"),
          SyncError::cloud(14), SyncError::cloud(30), foundationError("NSCocoaErrorDomain", 134419)},
         "CKError 2 partialFailure [14 serverRecordChanged \u00D71, 14 serverRecordChanged (CD_Book) "
         "\u00D72, "
         "14 serverRecordChanged (CD_Receipt) \u00D71, 3 networkUnavailable \u00D71, 30 code \u00D71; "
         "1 only sent along]"},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Read as UTF-8 because the multiplication sign before each count takes two bytes there;
        // Latin-1 would turn it into two characters.
        EXPECT_EQ(describe(partialFailure(c.items)), QString::fromUtf8(c.expected));
    }
}

// The batch's own delay of 10 seconds is shown, but the item's delay of 3 and its cause are not. A
// kind thus stays a matter of code, name and record type.
TEST(SyncErrorDescription, anItemsRetryDelayAndCauseStayOutOfItsKind)
{
    SyncError item = causedBy(SyncError::cloud(7), foundationError("NSURLErrorDomain", -1001));
    item.retryAfterSeconds = 3;
    SyncError error = partialFailure({item});
    error.retryAfterSeconds = 10;
    EXPECT_EQ(
        describe(error),
        QStringLiteral(
            "CKError 2 partialFailure, retry after 10 s [7 requestRateLimited \u00D71; 0 only sent along]"));
}

// Other domains have no table of names, so the text is just domain and number. The busy suffix
// needs both the domain and the code to match: 134410 in the same domain goes without it, and so
// does 134419 in another domain.
TEST(SyncErrorDescription, describesOtherErrorsByDomainAndCode)
{
    EXPECT_EQ(describe(foundationError("NSURLErrorDomain", -1009)), QStringLiteral("NSURLErrorDomain -1009"));
    EXPECT_EQ(describe(foundationError("NSCocoaErrorDomain", 134410)),
              QStringLiteral("NSCocoaErrorDomain 134410"));
    EXPECT_EQ(describe(foundationError("NSCocoaErrorDomain", 134419)),
              QStringLiteral("NSCocoaErrorDomain 134419 (busy: another sync step was running; harmless)"));
    // The suffix belongs to the store's domain only.
    EXPECT_EQ(describe(foundationError("NSPOSIXErrorDomain", 134419)),
              QStringLiteral("NSPOSIXErrorDomain 134419"));
    // What only cloud errors carry is not shown for others.
    SyncError other = withRecordType(foundationError("NSURLErrorDomain", 1), "CD_Receipt");
    other.retryAfterSeconds = 4;
    EXPECT_EQ(describe(other), QStringLiteral("NSURLErrorDomain 1"));
}

// The depth passed in uses up part of the limit of three: depth 0 shows three errors, depth 1 two
// and depth 2 one. The error called "Fourth" is therefore missing from the first text.
TEST(SyncErrorDescription, followsTheChainDownToTheThirdError)
{
    const SyncError fourth = foundationError("Fourth", 4);
    const SyncError third = causedBy(foundationError("NSPOSIXErrorDomain", 50), fourth);
    const SyncError second = causedBy(foundationError("NSURLErrorDomain", -1009), third);
    const SyncError first = causedBy(SyncError::cloud(4), second);

    EXPECT_EQ(
        describe(first),
        QStringLiteral("CKError 4 networkFailure, from NSURLErrorDomain -1009, from NSPOSIXErrorDomain 50"));
    EXPECT_EQ(SyncLog::describe(first, 1),
              QStringLiteral("CKError 4 networkFailure, from NSURLErrorDomain -1009"));
    EXPECT_EQ(SyncLog::describe(first, 2), QStringLiteral("CKError 4 networkFailure"));
    // The limit counts from the error described, not from the end of the chain: starting one link
    // further down brings "Fourth" into view.
    EXPECT_EQ(describe(second),
              QStringLiteral("NSURLErrorDomain -1009, from NSPOSIXErrorDomain 50, from Fourth 4"));
}

// In the text, each error of a chain gets its suffix by its own domain and code, so a busy cause
// is marked inside an outer error. The busy test looks at the outermost error alone: a busy cause
// does not make the outer error busy, and a cloud cause does not stop a busy one from being so.
TEST(SyncErrorDescription, theBusySuffixAndTestLookAtTheirOwnErrorOnly)
{
    const SyncError busy = foundationError("NSCocoaErrorDomain", 134419);
    const SyncError outer = causedBy(foundationError("NSCocoaErrorDomain", 134060), busy);

    EXPECT_EQ(describe(outer),
              QStringLiteral("NSCocoaErrorDomain 134060, from NSCocoaErrorDomain 134419 (busy: "
                             "another sync step was running; harmless)"));
    EXPECT_FALSE(SyncLog::isBusyError(outer));
    EXPECT_TRUE(SyncLog::isBusyError(busy));
    EXPECT_TRUE(SyncLog::isBusyError(causedBy(busy, SyncError::cloud(4))));
    // A cloud error with the same code is not the store's busy error.
    EXPECT_FALSE(SyncLog::isBusyError(SyncError::cloud(134419)));
    // No bracketed summary appears here although the code is 2, because no list of items was set.
    EXPECT_EQ(describe(causedBy(SyncError::cloud(2), busy)),
              QStringLiteral(
                  "CKError 2 partialFailure, from NSCocoaErrorDomain 134419 (busy: another sync step was "
                  "running; harmless)"));
}

// Both functions accept a missing error, so callers need not check first. For a present error,
// describeSyncError gives the text with its causes.
TEST(SyncErrorDescription, noErrorIsNamedSoAndIsNotBusy)
{
    EXPECT_EQ(describeSyncError(std::nullopt), QStringLiteral("no error"));
    EXPECT_FALSE(SyncLog::isBusyError(std::nullopt));
    const SyncError error = causedBy(SyncError::cloud(3), foundationError("NSURLErrorDomain", -1009));
    EXPECT_EQ(describeSyncError(error),
              QStringLiteral("CKError 3 networkUnavailable, from NSURLErrorDomain -1009"));
}

// The original is destroyed before the copies are described, so a copy that merely pointed at the
// original's items or cause would not pass. Copy construction and assignment are both covered, as
// each has to copy the nested errors.
TEST(SyncErrorValue, copiesOwnTheirItemsAndCauses)
{
    std::optional<SyncError> original =
        causedBy(partialFailure({withRecordType(SyncError::cloud(14), "CD_Book")}), SyncError::cloud(6));
    const SyncError copy = *original;
    SyncError assigned;
    assigned = *original;
    // Must be taken before the reset below, after which there is no original to describe.
    const QString expected = describe(*original);
    original.reset();

    EXPECT_EQ(describe(copy), expected);
    EXPECT_EQ(describe(assigned), expected);
    // Comparing the copies with the original is not enough, as all three could lack the same part;
    // this shows that the text held both the item and the cause.
    EXPECT_EQ(expected,
              QStringLiteral("CKError 2 partialFailure [14 serverRecordChanged (CD_Book) \u00D71; 0 only "
                             "sent along], from CKError 6 serviceUnavailable"));
}

// Covers each part that the conversion must carry over: code, delay, items with their record
// types, and a chain of two causes. The delay of 12.5 shows as 12, and of the three items one is a
// conflict, while the batch failure and the URL error make the two sent along.
TEST(SyncErrorValue, takesEverythingFromTheCloudDatabasesError)
{
    using qb::clouddatabase::CloudError;
    // The domain comes from CloudError itself, since it decides whether the converted error counts
    // as a cloud error and gets the "CKError" form.
    const QString cloud = CloudError::cloudDomain.toString();
    CloudError conflict(cloud, 14);
    conflict.serverRecordType = QStringLiteral("CD_Receipt");
    CloudError batchOnly(cloud, 22);
    CloudError error(cloud, 2);
    error.retryAfterSeconds = 12.5;
    error.partialErrors =
        std::vector<CloudError>{conflict, batchOnly, CloudError(QStringLiteral("NSURLErrorDomain"), 1)};
    CloudError cause(QStringLiteral("NSURLErrorDomain"), -1005);
    cause.setUnderlying(CloudError(QStringLiteral("NSPOSIXErrorDomain"), 54));
    error.setUnderlying(cause);

    const SyncError converted = qb::core::toSyncError(error);

    EXPECT_TRUE(converted.isCloudError());
    EXPECT_EQ(describe(converted),
              QStringLiteral("CKError 2 partialFailure, retry after 12 s [14 serverRecordChanged "
                             "(CD_Receipt) \u00D71; 2 only sent along], from NSURLErrorDomain "
                             "-1005, from NSPOSIXErrorDomain 54"));
}

} // namespace
