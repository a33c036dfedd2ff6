/*
 * Checks how receipts become search index items, how those items are kept current, and what
 * opening one does. A recording index stands behind nearly every test: it logs each request in
 * order and answers at once, so a test acts and then reads the log. Receipts are made in the
 * fixture's main context and reach the indexer only after save(). Indexers built through the
 * fixture's helper do their filling inline, so the log can be read as soon as start() returns; the
 * one test that uses the default runner must wait for the thread pools first.
 */
#include "QBUI/Services/ReceiptSpotlight.h"
#include "QBUI/Services/ReceiptSpotlightIndexer.h"
#include "QBUI/Services/SpotlightSetting.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"

#include "Platform/Foundation/Uuid.h"
#include "Platform/SearchIndex/UnavailableSearchIndex.h"

#include "LibraryFixture.h"
#include "QBUI/Shared/BackgroundWork.h"

#include <QThread>
#include <QThreadPool>

#include <functional>
#include <vector>

namespace qb::ui {
namespace {

using searchindex::SearchableItem;

// An index that keeps what it is asked, in order, and answers at once.
class RecordingIndex final : public searchindex::SearchIndex {
public:
    // One request. The names are item identifiers for "index" and "delete", domains for
    // "deleteDomains", and empty for "deleteAll"; items are filled only for "index".
    struct Call {
        QString kind;
        QStringList names;
        std::vector<SearchableItem> items;
    };

    bool isAvailable() const override { return true; }
    void indexItems(std::vector<SearchableItem> items, Done done) override
    {
        // The identifiers are copied out first because the items are moved into the record below.
        QStringList ids;
        for (const auto& item : items)
            ids.append(item.identifier);
        record({QStringLiteral("index"), ids, std::move(items)}, done);
    }
    void deleteItems(const QStringList& identifiers, Done done) override
    {
        record({QStringLiteral("delete"), identifiers, {}}, done);
    }
    void deleteDomains(const QStringList& domains, Done done) override
    {
        record({QStringLiteral("deleteDomains"), domains, {}}, done);
    }
    void deleteAllItems(Done done) override { record({QStringLiteral("deleteAll"), {}, {}}, done); }

    std::vector<Call> calls;
    // Told after each call is recorded, before it is answered.
    std::function<void()> onCall;

private:
    void record(Call call, const Done& done)
    {
        // The order matters: the call is logged before onCall runs, so a hook can look at
        // calls.back(), and the caller gets its answer only after the hook has finished. A hook
        // that stops the indexer therefore acts while the batch is still unanswered.
        calls.push_back(std::move(call));
        if (onCall)
            onCall();
        // Callers may pass an empty Done, so it is tested before it is called.
        if (done)
            done(std::nullopt);
    }
};

class ReceiptSpotlightTest : public testsupport::LibraryFixture {
protected:
    objectstore::ModelContext& context() { return container_->mainContext(); }

    // Makes a receipt in the main context without saving it; the test calls save() when the
    // indexer or the store should see it. The fixed amount and date are what the expected
    // "1234.5", "1,234.50" and "Mar" rest on.
    std::shared_ptr<core::Receipt> receipt(const std::optional<QString>& merchant, bool deleted = false)
    {
        auto made =
            core::Receipt::make(foundation::Decimal::fromString(u"1234.5").value(), QStringLiteral("EUR"));
        made->setMerchantName(merchant);
        made->setPurchaseDate(foundation::Date::fromDateTime(QDateTime(QDate(2025, 3, 14), QTime(12, 0))));
        // A deletion date only marks the receipt as deleted; the record stays in the store, unlike
        // after deleteObject().
        if (deleted)
            made->setDeletedAt(foundation::Date::now());
        context().insert(made);
        return made;
    }

    // Kept as a void function because ASSERT_TRUE returns from the function it stands in.
    void save() { ASSERT_TRUE(context().save().ok()); }

    // Runs the fill where it is asked, at once.
    std::unique_ptr<ReceiptSpotlightIndexer> indexer(std::function<std::optional<QString>()> name = {},
                                                     searchindex::SearchIndex* index = nullptr)
    {
        // A null index selects the recording one. The last argument runs the work directly, so a
        // whole fill has ended by the time start() returns.
        return std::make_unique<ReceiptSpotlightIndexer>(container_, QStringLiteral("main"), std::move(name),
                                                         index ? *index : index_, *defaults_,
                                                         [](std::function<void()> work) { work(); });
    }

    QList<int> batchSizes() const
    {
        QList<int> sizes;
        // Counts only "index" calls, so the domain clearing that opens a fill does not show up as
        // a batch.
        for (const auto& call : index_.calls) {
            if (call.kind == QLatin1String("index"))
                sizes.append(static_cast<int>(call.items.size()));
        }
        return sizes;
    }

    RecordingIndex index_;
    // Pins month names and digit grouping, which the description checks depend on.
    const foundation::Locale locale_{QStringLiteral("en_US")};
};

TEST(ReceiptSpotlightIdentifierTest, readsTheLibraryKeyAndTheReceiptID)
{
    const QUuid id = foundation::uuid::make();
    const QUuid other = foundation::uuid::make();
    const QString text = foundation::uuid::toString(id);
    const QString otherText = foundation::uuid::toString(other);
    struct Case {
        QString identifier;
        std::optional<std::pair<QString, QUuid>> expected;
    };
    // An identifier is a library key, one slash and a UUID. A single leading slash is dropped, so
    // "/main/ID" reads as "main" and ID, while "/ID" is left without a key and gives nothing. An
    // empty middle part, an extra part or a tail that is no UUID also gives nothing. Letter case
    // in the UUID does not matter.
    const Case cases[] = {
        {QStringLiteral("main/") + text, std::pair(QStringLiteral("main"), id)},
        {otherText + u'/' + text, std::pair(otherText, id)},
        {QStringLiteral("/main/") + text, std::pair(QStringLiteral("main"), id)},
        {QStringLiteral("main/") + text.toLower(), std::pair(QStringLiteral("main"), id)},
        {text, std::nullopt},
        {QStringLiteral("main/"), std::nullopt},
        {QStringLiteral("main/receipt"), std::nullopt},
        {QStringLiteral("main//") + text, std::nullopt},
        {QStringLiteral("main/") + text + QStringLiteral("/more"), std::nullopt},
        {QStringLiteral("/") + text, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReceiptSpotlight::receiptID(c.identifier), c.expected) << c.identifier.toStdString();
    // The written form has no leading slash, so it reads back through the first case above.
    EXPECT_EQ(ReceiptSpotlight::itemIdentifier(QStringLiteral("main"), id), QStringLiteral("main/") + text);
}

TEST_F(ReceiptSpotlightTest, anItemCarriesTheReceiptsWordsInOrder)
{
    // The padding and line break must be gone from the title. The trimmed name equals the merchant
    // record's name below, yet it is expected only once among the keywords.
    auto made = receipt(QStringLiteral("  Corner Shop \n"));
    auto category = core::ReceiptCategory::make(QStringLiteral("Meals"), QStringLiteral("cart"),
                                                QStringLiteral("#FF8800"));
    auto book = core::Book::make(QStringLiteral("2025"), 2025);
    auto type = core::DocumentType::make(QStringLiteral("Invoice"), QStringLiteral("doc"));
    auto merchant = core::Merchant::make(QStringLiteral("Corner Shop"));
    merchant->setOtherNames({QStringLiteral("CORNER SHOP LTD")});
    auto tag = core::ReceiptTag::make(QStringLiteral("lunch"));
    auto plain = core::Folder::make(QStringLiteral("Taxes"));
    auto smart = core::Folder::make(QStringLiteral("Big ones"));
    // Filter data is what makes this folder a smart one; its name must not appear among the
    // keywords, while the plain folder's does.
    smart->setFilterData(QByteArray("{}"));
    for (const std::shared_ptr<objectstore::PersistentModel>& object :
         std::initializer_list<std::shared_ptr<objectstore::PersistentModel>>{category, book, type, merchant,
                                                                              tag, plain, smart})
        context().insert(object);
    made->setCategory(category);
    made->setBook(book);
    made->setDocumentType(type);
    made->setMerchant(merchant);
    made->setTags({tag});
    made->setFolders({plain, smart});
    made->setDocumentNumber(QStringLiteral("INV-7"));
    // Only the last suffix is cut from a file name, so "scan.final.pdf" yields the keyword
    // "scan.final".
    auto second =
        core::ReceiptAttachment::make(QStringLiteral("com.adobe.pdf"), QStringLiteral("scan.final.pdf"));
    second->setSortOrder(1);
    second->setThumbnail(QByteArray("second"));
    // Has no file name, so it adds no keyword. It keeps the default sort order and is listed after
    // the other attachment, which shows that the thumbnail is picked by sort order and not by list
    // position.
    auto first = core::ReceiptAttachment::make(QStringLiteral("public.jpeg"), std::nullopt);
    first->setThumbnail(QByteArray("first"));
    made->setAttachments({second, first});
    made->setNotes(QStringLiteral("Team lunch"));
    made->setRecognizedText(QStringLiteral("CORNER SHOP\nTOTAL 1234.50"));
    save();

    const SearchableItem item =
        ReceiptSpotlight::makeItem(*made, QStringLiteral("main"), QStringLiteral("Work"), locale_);
    EXPECT_EQ(item.identifier, QStringLiteral("main/") + foundation::uuid::toString(made->id()));
    EXPECT_EQ(item.domain, QStringLiteral("main"));
    EXPECT_EQ(item.title, QStringLiteral("Corner Shop"));
    EXPECT_EQ(item.displayName, QStringLiteral("Corner Shop"));
    // The order is part of the check. The amount is the plain number "1234.5", without grouping or
    // padding, whereas the description shows it formatted as "1,234.50".
    EXPECT_EQ(item.keywords,
              (QStringList{QStringLiteral("Corner Shop"), QStringLiteral("CORNER SHOP LTD"),
                           QStringLiteral("Meals"), QStringLiteral("2025"), QStringLiteral("Invoice"),
                           QStringLiteral("lunch"), QStringLiteral("Taxes"), QStringLiteral("scan.final"),
                           QStringLiteral("INV-7"), QStringLiteral("1234.5")}));
    const QStringList parts = item.contentDescription.split(QStringLiteral(" \u00B7 "));
    // Must be an ASSERT, since the lines below index into the parts.
    ASSERT_EQ(parts.size(), 4) << item.contentDescription.toStdString();
    // Looks only for the month, so the rest of the date format stays free to change.
    EXPECT_TRUE(parts[0].contains(QStringLiteral("Mar"))) << parts[0].toStdString();
    EXPECT_TRUE(parts[1].contains(QStringLiteral("1,234.50"))) << parts[1].toStdString();
    EXPECT_EQ(parts.mid(2), (QStringList{QStringLiteral("Meals"), QStringLiteral("Work")}));
    EXPECT_EQ(item.creationDate, made->effectiveDate());
    EXPECT_EQ(item.modificationDate, made->effectiveDate());
    // Notes come before the recognized text, joined by a line break.
    EXPECT_EQ(item.textContent, QStringLiteral("Team lunch\nCORNER SHOP\nTOTAL 1234.50"));
    EXPECT_EQ(item.thumbnail, QByteArray("first"));
    EXPECT_EQ(item.expiration, foundation::Date::distantFuture());
}

TEST_F(ReceiptSpotlightTest, aReceiptWithoutWordsOfItsOwnIsTitledReceipt)
{
    // A missing name and one of blanks only must behave alike: both fall back to the title
    // "Receipt" and add no keyword.
    for (const std::optional<QString>& merchant :
         {std::optional<QString>(), std::optional(QStringLiteral("   "))}) {
        auto made = receipt(merchant);
        const SearchableItem item =
            ReceiptSpotlight::makeItem(*made, QStringLiteral("main"), std::nullopt, locale_);
        EXPECT_EQ(item.title, QStringLiteral("Receipt"));
        EXPECT_EQ(item.keywords, QStringList{QStringLiteral("1234.5")}) << "no merchant keyword";
        // With neither a category nor a library name, their parts are left out rather than kept
        // empty, so four parts shrink to two.
        EXPECT_EQ(item.contentDescription.split(QStringLiteral(" \u00B7 ")).size(), 2)
            << "date and amount only";
        EXPECT_EQ(item.textContent, std::nullopt);
        EXPECT_EQ(item.thumbnail, std::nullopt);
    }
    auto read = receipt(QStringLiteral("Shop"));
    // Text is cut at 20000 characters; the 25000 here lie well past that limit.
    read->setRecognizedText(QString(25000, u'x'));
    EXPECT_EQ(ReceiptSpotlight::makeItem(*read, QStringLiteral("main"), QString(), locale_).textContent,
              QString(20000, u'x'));
}

TEST_F(ReceiptSpotlightTest, aFillClearsTheDomainAndIndexesLiveReceiptsInBatchesOf200)
{
    // 450 live receipts split into 200, 200 and 50. If the three deleted ones below slipped in,
    // the last batch would hold 53.
    for (int i = 0; i < 450; ++i)
        receipt(QStringLiteral("Shop %1").arg(i));
    QSet<QString> deleted;
    for (int i = 0; i < 3; ++i)
        deleted.insert(ReceiptSpotlight::itemIdentifier(QStringLiteral("main"),
                                                        receipt(QStringLiteral("Gone"), true)->id()));
    save();
    int names = 0;
    auto indexer = this->indexer([&names] {
        ++names;
        return std::optional(QStringLiteral("Home"));
    });
    indexer->start();

    ASSERT_FALSE(index_.calls.empty());
    // Clearing has to come first: done after the batches, it would wipe the items just added. The
    // domain is the library key, so only this library's items go.
    EXPECT_EQ(index_.calls.front().kind, QStringLiteral("deleteDomains"));
    EXPECT_EQ(index_.calls.front().names, QStringList{QStringLiteral("main")});
    EXPECT_EQ(batchSizes(), (QList<int>{200, 200, 50}));
    EXPECT_EQ(names, 1) << "the name is asked once per fill";
    QSet<QString> indexed;
    for (const auto& call : index_.calls) {
        for (const auto& item : call.items) {
            indexed.insert(item.identifier);
            EXPECT_TRUE(item.contentDescription.endsWith(QStringLiteral("Home")));
        }
    }
    // The set drops duplicates, so 450 here means that no receipt was sent twice across the
    // batches.
    EXPECT_EQ(indexed.size(), 450);
    EXPECT_FALSE(indexed.intersects(deleted)) << "Recently Deleted stays out";
    EXPECT_FALSE(indexer->isFilling());
}

TEST_F(ReceiptSpotlightTest, theFillRunsOffTheGuiThreadOnContextsOfItsOwn)
{
    for (int i = 0; i < 250; ++i)
        receipt(QStringLiteral("Shop %1").arg(i));
    save();
    Qt::HANDLE fillThread = nullptr;
    // Runs on whichever thread calls the index, which is how the test learns where the fill took
    // place.
    index_.onCall = [&] { fillThread = QThread::currentThreadId(); };
    // Built without a work runner, so the indexer uses its default one.
    ReceiptSpotlightIndexer indexer(container_, QStringLiteral("main"), {}, index_, *defaults_);
    indexer.start();
    // Both pools must be idle before the checks, because the recording index is filled from
    // another thread and has no lock.
    qb::ui::BackgroundWork::pool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(batchSizes(), (QList<int>{200, 50}));
    EXPECT_NE(fillThread, QThread::currentThreadId());
    EXPECT_FALSE(indexer.isFilling());
}

TEST_F(ReceiptSpotlightTest, stoppingBetweenBatchesEndsTheFill)
{
    for (int i = 0; i < 450; ++i)
        receipt(QStringLiteral("Shop"));
    save();
    auto indexer = this->indexer();
    // Stops only on an "index" call; the domain clearing is recorded first and must not end the
    // fill early. The stop lands inside the first batch of 200, so the other 250 receipts are
    // never sent.
    index_.onCall = [&] {
        if (index_.calls.back().kind == QLatin1String("index"))
            indexer->stop();
    };
    indexer->start();
    EXPECT_EQ(batchSizes(), QList<int>{200}) << "the batch under way finishes, no other starts";
}

TEST_F(ReceiptSpotlightTest, theSettingOffOrNoIndexLeavesEverythingAlone)
{
    receipt(QStringLiteral("Shop"));
    save();
    {
        // With the setting off, start() neither fills nor follows later saves, which is why
        // another receipt is saved after it.
        defaults_->setValue(SpotlightSetting::key.toString(), false);
        auto indexer = this->indexer();
        indexer->start();
        receipt(QStringLiteral("New"));
        save();
        EXPECT_TRUE(index_.calls.empty());
    }
    {
        // Anything but a Boolean reads on.
        defaults_->setValue(SpotlightSetting::key.toString(), QStringLiteral("no"));
        EXPECT_TRUE(SpotlightSetting::isEnabled(*defaults_));
        // An absent value counts as on. Removing it also leaves the setting on for the rest of the
        // test, so only the unavailable index can hold the indexer back there.
        defaults_->remove(SpotlightSetting::key.toString());
        EXPECT_TRUE(SpotlightSetting::isEnabled(*defaults_));
    }
    searchindex::UnavailableSearchIndex unavailable;
    bool named = false;
    // A fill asks for the library name, so the flag reveals whether one began, even though this
    // index records nothing.
    auto indexer = this->indexer(
        [&named] {
            named = true;
            return std::nullopt;
        },
        &unavailable);
    indexer->start();
    // Tries the other two triggers as well: the setting being turned on and a save.
    SpotlightSetting::shared().postTurnedOn();
    receipt(QStringLiteral("Later"));
    save();
    EXPECT_FALSE(named) << "no receipt is read for an index that is not there";
}

TEST_F(ReceiptSpotlightTest, savesAddReplaceAndRemoveTheirReceiptsItems)
{
    auto kept = receipt(QStringLiteral("Kept"));
    auto moved = receipt(QStringLiteral("Moved"));
    save();
    auto indexer = this->indexer([] { return std::nullopt; });
    indexer->start();
    // Drops the calls of the first fill, so that what follows comes from saves alone.
    index_.calls.clear();

    const QString movedItem = ReceiptSpotlight::itemIdentifier(QStringLiteral("main"), moved->id());
    // Moving a receipt to Recently Deleted removes its item, though the record still exists.
    moved->setDeletedAt(foundation::Date::now());
    save();
    ASSERT_EQ(index_.calls.size(), 1u);
    EXPECT_EQ(index_.calls[0].kind, QStringLiteral("delete"));
    EXPECT_EQ(index_.calls[0].names, QStringList{movedItem});

    index_.calls.clear();
    // Restoring a receipt and adding a new one in the same save lead to one "index" call holding
    // both.
    moved->setDeletedAt(std::nullopt);
    auto added = receipt(QStringLiteral("Added"));
    save();
    ASSERT_EQ(index_.calls.size(), 1u);
    EXPECT_EQ(index_.calls[0].kind, QStringLiteral("index"));
    // Compared as sets because the order of items within a call is not fixed.
    EXPECT_EQ(
        QSet<QString>(index_.calls[0].names.begin(), index_.calls[0].names.end()),
        (QSet<QString>{movedItem, ReceiptSpotlight::itemIdentifier(QStringLiteral("main"), added->id())}));

    index_.calls.clear();
    // Deleting for good sends nothing, so the item stays in the index until someone opens it;
    // openItem() then removes it, as the last test shows.
    context().deleteObject(kept);
    auto category = core::ReceiptCategory::make(QStringLiteral("Other"), QStringLiteral("cart"),
                                                QStringLiteral("#FF8800"));
    context().insert(category);
    save();
    EXPECT_TRUE(index_.calls.empty()) << "deleting for good and other records change nothing";

    indexer->stop();
    added->setNotes(QStringLiteral("after stop"));
    save();
    EXPECT_TRUE(index_.calls.empty());
}

TEST_F(ReceiptSpotlightTest, turningTheSettingOnFillsAgainAndTurningItOffRemovesEverything)
{
    receipt(QStringLiteral("Shop"));
    save();
    auto indexer = this->indexer();
    indexer->start();
    index_.calls.clear();
    // The notice travels through the shared setting object, not through the stored value, which
    // this test never changes.
    SpotlightSetting::shared().postTurnedOn();
    // The single saved receipt is sent again, so the notice starts a whole new fill.
    EXPECT_EQ(batchSizes(), QList<int>{1});
    index_.calls.clear();
    // Needs only the index, not an indexer, and clears every domain with one call.
    ReceiptSpotlight::removeAllItems(index_);
    ASSERT_EQ(index_.calls.size(), 1u);
    EXPECT_EQ(index_.calls[0].kind, QStringLiteral("deleteAll"));
}

TEST_F(ReceiptSpotlightTest, openingAResultRevealsItsReceiptOrRemovesAGoneOne)
{
    auto shown = receipt(QStringLiteral("Shown"));
    auto gone = receipt(QStringLiteral("Gone"));
    // Taken while the receipt still exists, since its identifier is needed after the deletion.
    const QString goneItem = ReceiptSpotlight::itemIdentifier(QStringLiteral("main"), gone->id());
    save();
    context().deleteObject(gone);
    save();
    auto model = makeModel();
    // The live receipt lies outside this scope, so opening it has to work even when the current
    // list does not show it.
    model->setScope(core::ReceiptFilter::Scope::recentlyDeleted());
    QStringList asked;
    // Hands out a model only for "main" and notes each key it is asked for, so the test can also
    // tell when no library was looked up.
    const auto resolve = [&](const QString& key) -> LibraryModel* {
        asked.append(key);
        return key == QLatin1String("main") ? model.get() : nullptr;
    };

    ReceiptSpotlight::openItem(ReceiptSpotlight::itemIdentifier(QStringLiteral("main"), shown->id()), resolve,
                               index_);
    EXPECT_TRUE(model->selection().contains(shown->id()));
    EXPECT_TRUE(index_.calls.empty());

    // The library is found but the receipt is not, so its stale item is removed.
    ReceiptSpotlight::openItem(goneItem, resolve, index_);
    ASSERT_EQ(index_.calls.size(), 1u);
    EXPECT_EQ(index_.calls[0].kind, QStringLiteral("delete"));
    EXPECT_EQ(index_.calls[0].names, QStringList{goneItem});

    index_.calls.clear();
    // No model comes back for this key, so nothing can be said about the receipt and its item is
    // kept.
    ReceiptSpotlight::openItem(QStringLiteral("elsewhere/") + foundation::uuid::toString(gone->id()), resolve,
                               index_);
    ReceiptSpotlight::openItem(QStringLiteral("not an item"), resolve, index_);
    EXPECT_TRUE(index_.calls.empty()) << "a library that cannot be shown keeps its items";
    // Four items were opened but only three keys asked: "not an item" fails to parse and never
    // reaches the lookup.
    EXPECT_EQ(asked,
              (QStringList{QStringLiteral("main"), QStringLiteral("main"), QStringLiteral("elsewhere")}));
}

} // namespace
} // namespace qb::ui
