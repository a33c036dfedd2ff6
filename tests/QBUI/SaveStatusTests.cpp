#include "QBUI/Services/SaveStatus.h"

#include "QBCore/Model/ReceiptTag.h"

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"

#include "LibraryFixture.h"
#include "QtPrinting.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <set>

namespace qb::ui {
namespace {

// Saves through a saver that fails for the contexts the test names.
class SaveStatusTest : public testsupport::LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        other_ = std::make_unique<objectstore::ModelContext>(*container_);
    }

    objectstore::ModelContext& a() { return container_->mainContext(); }
    objectstore::ModelContext& b() { return *other_; }

    void change(objectstore::ModelContext& context)
    {
        context.insert(core::ReceiptTag::make(QStringLiteral("tag %1").arg(++made_)));
    }

    SaveStatus status_{[this](objectstore::ModelContext& context) -> objectstore::StoreStatus {
        if (failing_.contains(&context))
            return objectstore::StoreError{objectstore::StoreError::Kind::io, QString(),
                                           QStringLiteral("disk full %1").arg(++failures_)};
        return context.save();
    }};
    std::set<objectstore::ModelContext*> failing_;
    std::unique_ptr<objectstore::ModelContext> other_;
    int made_ = 0;
    int failures_ = 0;
};

TEST_F(SaveStatusTest, aContextWithoutChangesCountsAsSavedAndChangesNothingEvenWhenListed)
{
    failing_.insert(&a());
    change(a());
    EXPECT_FALSE(status_.save(a()).ok());
    a().rollback();
    status_.setShowsAlert(false);
    EXPECT_TRUE(status_.save(a()).ok());
    EXPECT_TRUE(status_.isUnsaved(a()));
    EXPECT_EQ(status_.failure(), QStringLiteral("disk full 1"));
    EXPECT_FALSE(status_.showsAlert());
}

TEST_F(SaveStatusTest, onlyTheFirstFailureAfterACleanStateRaisesTheAlertAndTheLatestTextIsKept)
{
    QSignalSpy raised(&status_, &SaveStatus::showsAlertChanged);
    failing_ = {&a(), &b()};
    change(a());
    EXPECT_FALSE(status_.save(a()).ok());
    change(a());
    EXPECT_FALSE(status_.save(a()).ok());
    change(b());
    EXPECT_FALSE(status_.save(b()).ok());
    EXPECT_EQ(raised.size(), 1);
    EXPECT_EQ(status_.failure(), QStringLiteral("disk full 3"));

    // A first, then B: saving A leaves the failure while B is listed.
    failing_.clear();
    EXPECT_TRUE(status_.save(a()).ok());
    EXPECT_EQ(status_.failure(), QStringLiteral("disk full 3"));
    EXPECT_TRUE(status_.showsAlert()) << "a success does not take the alert down";
    EXPECT_TRUE(status_.save(b()).ok());
    EXPECT_TRUE(status_.failure().isEmpty());
    EXPECT_FALSE(status_.hasFailures());
}

TEST_F(SaveStatusTest, theAlertGoesWithTheLastUnsavedContext)
{
    failing_ = {&a(), &b()};
    change(a());
    change(b());
    status_.save(a());
    status_.save(b());
    ASSERT_TRUE(status_.showsAlert());
    status_.forget(b());
    EXPECT_TRUE(status_.showsAlert()) << "A is still unsaved";
    status_.forget(a());
    EXPECT_FALSE(status_.showsAlert());
    EXPECT_FALSE(status_.hasFailures());
    EXPECT_TRUE(status_.failure().isEmpty());
}

TEST_F(SaveStatusTest, afterNotNowLaterFailuresStayQuietUntilTheStatusWasCleanOnce)
{
    failing_.insert(&a());
    change(a());
    status_.save(a());
    status_.setShowsAlert(false); // "Not Now"
    change(a());
    status_.save(a());
    EXPECT_FALSE(status_.showsAlert());
    EXPECT_EQ(status_.failure(), QStringLiteral("disk full 2"));

    failing_.clear();
    EXPECT_TRUE(status_.save(a()).ok());
    failing_.insert(&a());
    change(a());
    status_.save(a());
    EXPECT_TRUE(status_.showsAlert());
}

TEST_F(SaveStatusTest, aRetrySavesEveryListedContextAndRaisesTheAlertAgainForOneThatStillFails)
{
    status_.setShowsAlert(true);
    status_.retryUnsaved(); // nothing listed
    EXPECT_FALSE(status_.showsAlert());
    EXPECT_TRUE(status_.failure().isEmpty());

    failing_ = {&a(), &b()};
    change(a());
    change(b());
    status_.save(a());
    status_.save(b());
    failing_ = {&b()};
    EXPECT_FALSE(status_.allSavedAfterRetry());
    EXPECT_FALSE(status_.isUnsaved(a()));
    EXPECT_TRUE(status_.isUnsaved(b()));
    EXPECT_TRUE(status_.showsAlert());
    EXPECT_FALSE(a().hasChanges());

    failing_.clear();
    EXPECT_TRUE(status_.allSavedAfterRetry());
    EXPECT_FALSE(status_.showsAlert());
    EXPECT_FALSE(b().hasChanges());
}

} // namespace
} // namespace qb::ui
