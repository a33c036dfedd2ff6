// The rules behind the settings window's vocabulary panes: filters, the
// numbering of ordered lists, new tag names, live receipts of tags, the
// names of deleted merchants, and renaming and merging merchants with the
// smart folders that name them, against real stores.

#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptTag.h"
#include "QBCore/Model/ReviewState.h"
#include "QBCore/Model/SavedSearch.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/SmartCondition.h"
#include "QBCore/Queries/TextMatching.h"
#include "QBCore/Vocabulary/ManagedVocabulary.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <QVariantList>

namespace qb::core {
namespace {

using foundation::Date;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using testsupport::dec;
using Token = ReceiptFilter::Token;

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(VocabularyListsTest, aFilterFoldsCaseAndAccentsAndSearchesTheWholeName)
{
    const struct {
        const char* name;
        const char* filter;
        bool passes;
    } cases[] = {
        {"Café Central", "", true},     {"Café Central", "   ", true},     {"Café Central", "cafe", true},
        {"Café Central", "CAFÉ", true}, {"Café Central", "central", true}, {"Café Central", "tea", false},
        {"Ｃａｆｅ", "cafe", true},     {"Bolt", "bolts", false},
    };
    for (const auto& next : cases) {
        EXPECT_EQ(VocabularyLists::passesFilter(text(next.name), foldForMatching(text(next.filter))),
                  next.passes)
            << next.name << " / " << next.filter;
    }
}

TEST(VocabularyListsTest, anAddedItemGoesAfterTheLargestOrder)
{
    const struct {
        QList<qint64> orders;
        qint64 next;
    } cases[] = {{{}, 1}, {{0, 1, 2}, 3}, {{1, 5}, 6}, {{7, 2}, 8}, {{-3}, -2}};
    for (const auto& next : cases)
        EXPECT_EQ(VocabularyLists::nextSortOrder(next.orders), next.next) << next.orders.size();
}

TEST(VocabularyListsTest, movedRowsLandWhereTheyWereDropped)
{
    const struct {
        const char* name;
        int count;
        QList<int> sources;
        int destination;
        QList<int> order;
    } cases[] = {
        {"the last of three to the top", 3, {2}, 0, {2, 0, 1}},
        {"the first of four after the last", 4, {0}, 4, {1, 2, 3, 0}},
        {"the last of four before the first", 4, {3}, 0, {3, 0, 1, 2}},
        {"the first onto the second's place after it", 4, {0}, 2, {1, 0, 2, 3}},
        {"two rows together", 5, {1, 3}, 5, {0, 2, 4, 1, 3}},
        {"nothing moved", 3, {}, 1, {0, 1, 2}},
        {"a row onto itself", 3, {1}, 1, {0, 1, 2}},
        {"sources outside the list", 2, {5, -1}, 0, {0, 1}},
    };
    for (const auto& next : cases)
        EXPECT_EQ(VocabularyLists::movedPositions(next.count, next.sources, next.destination), next.order)
            << next.name;
}

class ManagedVocabularyTest : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(container_);
        context_ = std::make_unique<ModelContext>(*container_);
        defaults_ = std::make_unique<foundation::Defaults>(dir_.filePath(QStringLiteral("Settings.json")));
    }

    ModelContext& context() { return *context_; }

    std::shared_ptr<Merchant> merchant(const char* name, QStringList otherNames = {})
    {
        auto made = Merchant::make(text(name));
        made->setOtherNames(otherNames);
        context_->insert(made);
        return made;
    }

    std::shared_ptr<Receipt> receipt(const char* merchantName, bool confirmed = true)
    {
        auto made = Receipt::make(dec("10"), QStringLiteral("EUR"));
        made->setMerchantName(text(merchantName));
        made->setReviewStateRaw(confirmed ? 0 : 1);
        context_->insert(made);
        return made;
    }

    std::shared_ptr<ReceiptTag> tag(const char* name)
    {
        auto made = ReceiptTag::make(text(name));
        context_->insert(made);
        return made;
    }

    void save() { ASSERT_TRUE(testsupport::succeeded(context_->save())); }

    // The merchants of a fresh context as "name[other|names]", by name.
    QStringList storedMerchants()
    {
        ModelContext reading(*container_);
        auto merchants = reading.fetch<Merchant>(FetchDescriptor::of<Merchant>(
            std::nullopt, {objectstore::SortDescriptor{QStringLiteral("name"), true}}));
        EXPECT_TRUE(merchants.ok());
        QStringList lines;
        for (const auto& merchant : merchants.ok() ? *merchants : QList<std::shared_ptr<Merchant>>())
            lines.append(merchant->name() + u'[' + merchant->otherNames().join(u'|') + u']');
        return lines;
    }

    // Each receipt of a fresh context as "name→merchant", "-" when unlinked.
    QStringList storedReceipts()
    {
        ModelContext reading(*container_);
        auto receipts = reading.fetch<Receipt>(FetchDescriptor::of<Receipt>());
        EXPECT_TRUE(receipts.ok());
        QStringList lines;
        for (const auto& receipt : receipts.ok() ? *receipts : QList<std::shared_ptr<Receipt>>())
            lines.append(receipt->merchantName().value_or(QStringLiteral("?")) + QStringLiteral("→") +
                         (receipt->merchant() ? receipt->merchant()->name() : QStringLiteral("-")));
        lines.sort();
        return lines;
    }

    std::unique_ptr<ModelContext> context_;
    std::unique_ptr<foundation::Defaults> defaults_;
};

TEST_F(ManagedVocabularyTest, deletedMerchantsLeaveTheirFoldedNamesOnceEachInOrder)
{
    // Given a merchant Acme also read as ACME Corp.
    const auto acme = merchant("Acme", {QStringLiteral("ACME Corp.")});
    // When it is deleted, then a merchant ACME is
    DeletedMerchantNames::remember(*acme, *defaults_);
    DeletedMerchantNames::remember(*merchant("ACME"), *defaults_);
    // Then the list holds each folded name once, sorted.
    EXPECT_EQ(defaults_->list(DeletedMerchantNames::key.toString()),
              QVariantList({QStringLiteral("acme"), QStringLiteral("acme corp.")}));
    EXPECT_EQ(DeletedMerchantNames::read(*defaults_),
              QSet<QString>({QStringLiteral("acme"), QStringLiteral("acme corp.")}));
}

TEST_F(ManagedVocabularyTest, aDeletedMerchantsListOfAnotherKindReadsAsNone)
{
    defaults_->setValue(DeletedMerchantNames::key.toString(), QStringLiteral("acme"));
    EXPECT_TRUE(DeletedMerchantNames::read(*defaults_).isEmpty());
    defaults_->setValue(DeletedMerchantNames::key.toString(), QVariantList{QStringLiteral("acme"), 3});
    EXPECT_EQ(DeletedMerchantNames::read(*defaults_), QSet<QString>({QStringLiteral("acme")}));
}

TEST_F(ManagedVocabularyTest, linkingForThePaneCreatesNoMerchantThePersonDeleted)
{
    // Given receipts of Acme (deleted before), Bolt, one waiting in Needs
    // Review and one of a name another merchant knows as an other name.
    receipt("Acme");
    receipt("Bolt");
    receipt("Volt", false);
    merchant("Zeta", {QStringLiteral("acme")});
    receipt("ACME");
    save();
    defaults_->setValue(DeletedMerchantNames::key.toString(), QVariantList{QStringLiteral("acme")});

    const auto created = VocabularyLists::linkReceiptsForPane(context(), *defaults_);
    ASSERT_TRUE(created.ok());
    save();

    // Then Bolt is made; Acme is not, yet its receipts join the merchant
    // that knows the name; the receipt in Needs Review stays unlinked.
    EXPECT_EQ(*created, 1);
    EXPECT_EQ(storedMerchants(), QStringList({QStringLiteral("Bolt[]"), QStringLiteral("Zeta[acme]")}));
    EXPECT_EQ(storedReceipts(), QStringList({QStringLiteral("ACME→Zeta"), QStringLiteral("Acme→Zeta"),
                                             QStringLiteral("Bolt→Bolt"), QStringLiteral("Volt→-")}));
}

TEST_F(ManagedVocabularyTest, linkingIsNeededOnlyWhenAReceiptWouldBeLinkedOrAMerchantMade)
{
    const auto need = [this] {
        const auto answer =
            VocabularyLists::receiptsNeedLinking(context(), DeletedMerchantNames::read(*defaults_));
        EXPECT_TRUE(answer.ok());
        return answer.ok() && *answer;
    };
    // Linked, in Needs Review, in Recently Deleted: nothing to do.
    const auto bolt = merchant("Bolt");
    receipt("Bolt")->setMerchant(bolt);
    receipt("Volt", false);
    receipt("Gone")->setDeletedAt(Date::now());
    save();
    EXPECT_FALSE(need());
    // A deleted name that no merchant has: nothing to do either.
    defaults_->setValue(DeletedMerchantNames::key.toString(), QVariantList{QStringLiteral("acme")});
    receipt(" ACME ");
    save();
    EXPECT_FALSE(need());
    // Another merchant knows it as an other name: it would be linked.
    const auto zeta = merchant("Zeta", {QStringLiteral("Acme")});
    save();
    EXPECT_TRUE(need());
    context().deleteObject(zeta);
    save();
    EXPECT_FALSE(need());
    // A name nobody deleted would make a merchant.
    receipt("Kappa");
    save();
    EXPECT_TRUE(need());
}

TEST_F(ManagedVocabularyTest, aNewTagTakesTheFirstFreeNumber)
{
    const struct {
        QStringList existing;
        const char* expected;
    } cases[] = {
        {{}, "New Tag"},
        {{QStringLiteral("New Tag"), QStringLiteral("New Tag 2")}, "New Tag 3"},
        {{QStringLiteral("new tag")}, "New Tag 2"},
        {{QStringLiteral("New Tag 2")}, "New Tag"},
    };
    for (const auto& next : cases) {
        ModelContext scratch(*container_);
        for (const QString& name : next.existing)
            scratch.insert(ReceiptTag::make(name));
        EXPECT_EQ(VocabularyLists::freeTagName(QStringLiteral("New Tag"), scratch), text(next.expected))
            << next.existing.join(u',').toStdString();
        scratch.rollback();
    }
}

TEST_F(ManagedVocabularyTest, tagsCountTheirLiveReceiptsOnceEach)
{
    // Given two tags that share one live receipt, each with one more, and a
    // receipt in Recently Deleted on both.
    const auto travel = tag("Travel");
    const auto client = tag("Client");
    const auto shared = receipt("Shared");
    const auto onlyTravel = receipt("Train");
    const auto onlyClient = receipt("Lunch");
    const auto deleted = receipt("Gone");
    deleted->setDeletedAt(Date::now());
    shared->setTags({travel, client});
    onlyTravel->setTags({travel});
    onlyClient->setTags({client});
    deleted->setTags({travel, client});
    save();

    EXPECT_EQ(VocabularyLists::liveReceiptCount(*travel), 2);
    EXPECT_EQ(VocabularyLists::liveReceiptCount(QList<std::shared_ptr<ReceiptTag>>{travel, client}), 3);
    EXPECT_EQ(VocabularyLists::liveReceiptCount(QList<std::shared_ptr<ReceiptTag>>{}), 0);
}

TEST_F(ManagedVocabularyTest, renamingAMerchantRenamesItsReceiptsAndKeepsTheOldName)
{
    // Given Acme with a linked receipt and an unlinked one of its name.
    const auto acme = merchant("Acme");
    receipt("Acme")->setMerchant(acme);
    receipt("acme");
    receipt("Other");
    save();

    const auto result =
        VocabularyLists::renameOrMergeMerchant(acme, QStringLiteral("  Acme Corp "), context());
    ASSERT_TRUE(result.ok());
    save();

    EXPECT_EQ(result->merchant, acme);
    EXPECT_EQ(result->receiptsMoved, 2);
    EXPECT_EQ(storedMerchants(), QStringList({QStringLiteral("Acme Corp[Acme]")}));
    EXPECT_EQ(storedReceipts(),
              QStringList({QStringLiteral("Acme Corp→Acme Corp"), QStringLiteral("Acme Corp→Acme Corp"),
                           QStringLiteral("Other→-")}));
}

TEST_F(ManagedVocabularyTest, mergingAMerchantMovesItsReceiptsAndRepointsTheSmartFoldersThatNameIt)
{
    // Given Volt (also read as VOLT LTD) and Bolt, with receipts, a smart
    // folder and a saved search that look for Volt, and one that looks for
    // Voltage.
    const auto volt = merchant("Volt", {QStringLiteral("VOLT LTD")});
    const auto bolt = merchant("Bolt");
    receipt("Volt")->setMerchant(volt);
    receipt("Bolt")->setMerchant(bolt);
    SmartCondition rule(SmartCondition::Field::merchant, SmartCondition::Operator::is);
    rule.text = QStringLiteral("volt ltd");
    const auto folder = Folder::make(QStringLiteral("Power"));
    folder->setFilterData(*ReceiptFilter({}, QString(), {Token::condition(rule)}).encoded());
    context().insert(folder);
    const auto search = SavedSearch::make(QStringLiteral("Volt receipts"));
    search->setQueryData(
        *ReceiptFilter({}, QString(),
                       {Token::anyOf({Token::merchant(QStringLiteral("VOLT")), Token::year(2024)})})
             .encoded());
    context().insert(search);
    const auto unrelated = Folder::make(QStringLiteral("Voltage"));
    const QByteArray voltage =
        *ReceiptFilter({}, QString(), {Token::merchant(QStringLiteral("Voltage"))}).encoded();
    unrelated->setFilterData(voltage);
    context().insert(unrelated);
    save();

    // When Volt is renamed BOLT, which Bolt carries
    const auto result = VocabularyLists::renameOrMergeMerchant(volt, QStringLiteral("BOLT"), context());
    ASSERT_TRUE(result.ok());
    save();

    // Then Bolt keeps its spelling and takes Volt's receipt and names.
    EXPECT_EQ(result->merchant, bolt);
    EXPECT_EQ(storedMerchants(), QStringList({QStringLiteral("Bolt[Volt|VOLT LTD]")}));
    EXPECT_EQ(storedReceipts(), QStringList({QStringLiteral("Bolt→Bolt"), QStringLiteral("Bolt→Bolt")}));
    // And the smart folder and the saved search look for Bolt.
    ModelContext reading(*container_);
    const auto folders = reading.fetch<Folder>(FetchDescriptor::of<Folder>());
    ASSERT_TRUE(folders.ok());
    for (const auto& stored : *folders) {
        const auto filter = stored->filter();
        ASSERT_TRUE(filter);
        if (stored->name() == QLatin1String("Voltage")) {
            EXPECT_EQ(stored->filterData(), voltage);
            continue;
        }
        ASSERT_EQ(filter->tokens.size(), 1);
        EXPECT_EQ(filter->tokens.first().payload<SmartCondition>().text, QStringLiteral("Bolt"));
    }
    const auto searches = reading.fetch<SavedSearch>(FetchDescriptor::of<SavedSearch>());
    ASSERT_TRUE(searches.ok() && searches->size() == 1);
    const auto query = ReceiptFilter::fromStoredData(searches->first()->queryData());
    ASSERT_TRUE(query);
    const auto& members = query->tokens.first().payload<QList<Token>>();
    EXPECT_EQ(members.first(), Token::merchant(QStringLiteral("Bolt")));
    EXPECT_EQ(members.last(), Token::year(2024));
}

TEST_F(ManagedVocabularyTest, aRenameLeavesSmartFoldersAlone)
{
    const auto acme = merchant("Acme");
    const auto folder = Folder::make(QStringLiteral("Acme"));
    const QByteArray data =
        *ReceiptFilter({}, QString(), {Token::merchant(QStringLiteral("Acme"))}).encoded();
    folder->setFilterData(data);
    context().insert(folder);
    save();

    ASSERT_TRUE(VocabularyLists::renameOrMergeMerchant(acme, QStringLiteral("Acme Corp"), context()).ok());
    save();

    ModelContext reading(*container_);
    const auto folders = reading.fetch<Folder>(FetchDescriptor::of<Folder>());
    ASSERT_TRUE(folders.ok() && folders->size() == 1);
    EXPECT_EQ(folders->first()->filterData(), data);
}

} // namespace
} // namespace qb::core
