// The receipts' search index narrows searches and never changes their
// results: random searches give the same receipts with the index (caught up,
// partly pending, or emptied) as without it.

#include "Platform/ObjectStore/ModelContainer.h"
#include "Platform/ObjectStore/ModelContext.h"
#include "Platform/ObjectStore/Predicate.h"
#include "Platform/ObjectStore/PredicateEngine.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Queries/ReceiptPredicates.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "QtPrinting.h"
#include "ScopedLocale.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <random>

namespace qb::core {
namespace {

using namespace qb::objectstore;
using E = Expression;
using testsupport::dec;
using testsupport::succeeded;

// The receipt schema without its search index: the same store read by
// plain scanning.
const Schema& unindexedSchema()
{
    static const Schema schema(SchemaV4::schema().versionIdentifier(), SchemaV4::schema().entities(),
                               SchemaV4::schema().orderIndexes(), {});
    return schema;
}

const QStringList kWords = {
    QStringLiteral("Café"),  QStringLiteral("LUMIÈRE"),    QStringLiteral("straße"), QStringLiteral("coffee"),
    QStringLiteral("beans"), QStringLiteral("ＡＢＣ"),     QStringLiteral("9999"),   QStringLiteral("12.50"),
    QStringLiteral("naïve"), QStringLiteral("Ωmega"),      QStringLiteral("rice"),   QStringLiteral("price"),
    QStringLiteral("x"),     QStringLiteral("\"quoted\""), QStringLiteral("50%"),    QStringLiteral("a_b")};

class SearchIndex : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    QString randomText(int words)
    {
        QStringList parts;
        for (int i = 0; i < words; ++i)
            parts << kWords[static_cast<qsizetype>(rng_() % kWords.size())];
        return parts.join(rng_() % 3 ? u' ' : u'\n');
    }
    std::optional<QString> maybeText(int words)
    {
        if (rng_() % 4 == 0)
            return std::nullopt;
        return randomText(words);
    }

    void seed(ModelContext& context, int count)
    {
        std::vector<std::shared_ptr<ReceiptCategory>> categories;
        for (int i = 0; i < 4; ++i) {
            categories.push_back(
                ReceiptCategory::make(randomText(1), QStringLiteral("tag"), QStringLiteral("#336699")));
            context.insert(categories.back());
        }
        for (int i = 0; i < count; ++i) {
            // Totals a word can read as: whole, with cents, refunds below zero.
            const qint64 cents = static_cast<qint64>(rng_() % 400) - 100;
            auto receipt =
                Receipt::make(Decimal(cents) / Decimal(rng_() % 2 ? 100 : 1), QStringLiteral("EUR"));
            receipt->setMerchantName(maybeText(2));
            receipt->setNotes(maybeText(3));
            receipt->setDocumentNumber(maybeText(1));
            receipt->setMerchantTaxID(maybeText(1));
            receipt->setRecognizedText(maybeText(40));
            context.insert(receipt);
            if (rng_() % 2)
                receipt->setCategory(categories[rng_() % categories.size()]);
        }
    }

    // A needle: a piece of a word (changed in case now and then), or a
    // random string.
    QString randomNeedle()
    {
        if (rng_() % 5 == 0)
            return QString::number(rng_() % 300);
        if (rng_() % 8 == 0)
            return QStringLiteral("%1.%2").arg(rng_() % 3).arg(rng_() % 100, 2, 10, QLatin1Char('0'));
        const QString word = kWords[static_cast<qsizetype>(rng_() % kWords.size())];
        const qsizetype start = static_cast<qsizetype>(rng_() % word.size());
        QString piece = word.mid(start, 1 + static_cast<qsizetype>(rng_() % word.size()));
        return rng_() % 2 ? piece.toUpper() : piece;
    }

    // The search-word test as searches build it: the receipt's texts, its
    // category's name, its custom values, and its total when the word reads
    // as an amount.
    static E word(const QString& needle) { return ReceiptPredicates::wordPredicate(needle); }

    static QList<qint64> keys(ModelContext& context, const E& predicate)
    {
        FetchDescriptor descriptor = FetchDescriptor::of<Receipt>(predicate);
        descriptor.includePendingChanges = false;
        auto ids = context.fetchIdentifiers(descriptor);
        EXPECT_TRUE(ids.ok()) << (ids.ok() ? "" : ids.error().description().toStdString());
        QList<qint64> out;
        if (ids) {
            for (const auto& id : *ids)
                out << id.primaryKey;
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // The receipts the predicate holds for, tested on the objects.
    static QList<qint64> inMemory(ModelContext& context, const E& predicate)
    {
        auto all = context.fetch<Receipt>(FetchDescriptor::of<Receipt>());
        EXPECT_TRUE(all.ok());
        QList<qint64> out;
        if (all) {
            for (const auto& receipt : *all) {
                if (PredicateEngine::evaluate(predicate, receipt))
                    out << receipt->persistentModelID().primaryKey;
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Random searches of one to three words, and a single field test, give
    // the same receipts both ways.
    void expectSameResults(ModelContext& indexed, ModelContext& plain, int rounds)
    {
        for (int round = 0; round < rounds; ++round) {
            std::optional<E> predicate;
            QStringList needles;
            for (int n = 1 + static_cast<int>(rng_() % 3); n > 0; --n) {
                needles << randomNeedle();
                predicate = predicate ? E::both(*predicate, word(needles.back())) : word(needles.back());
            }
            if (rng_() % 4 == 0) {
                needles << randomNeedle();
                predicate = E::standardContains(E::root().member(QStringLiteral("recognizedText")),
                                                E::constant(needles.back()));
            }
            const QList<qint64> found = keys(indexed, *predicate);
            ASSERT_EQ(found, keys(plain, *predicate)) << needles.join(u'|').toStdString();
            ASSERT_EQ(found, inMemory(plain, *predicate)) << needles.join(u'|').toStdString();
            FetchDescriptor count = FetchDescriptor::of<Receipt>(*predicate);
            ASSERT_EQ(indexed.fetchCount(count).value(), plain.fetchCount(count).value());
        }
    }

    std::mt19937 rng_{23};
};

TEST_F(SearchIndex, givesTheResultsOfAPlainScan)
{
    auto plainContainer = ModelContainer::open(storePath(), unindexedSchema());
    ASSERT_TRUE(plainContainer.ok()) << plainContainer.error().description().toStdString();
    ModelContext writer(*container_);
    seed(writer, 400);
    ASSERT_TRUE(succeeded(writer.save()));
    ModelContext indexed(*container_);
    ModelContext plain(**plainContainer);

    // Just saved: some or all receipts still wait for the index.
    expectSameResults(indexed, plain, 60);

    // Caught up: every receipt is in the index and none waits.
    container_->waitForSearchIndexes();
    EXPECT_EQ(
        shell(QStringLiteral("SELECT (SELECT COUNT(*) FROM Z_SEARCHRECEIPT) || ' ' || (SELECT COUNT(*) FROM "
                             "Z_SEARCHPENDINGRECEIPT)")),
        QStringLiteral("400 0"));
    expectSameResults(indexed, plain, 200);

    // Edited and deleted receipts wait again, and are found by their new texts.
    auto receipts = writer.fetch<Receipt>(FetchDescriptor::of<Receipt>()).value();
    for (int i = 0; i < 60; ++i) {
        const auto& receipt = receipts[static_cast<qsizetype>(rng_() % receipts.size())];
        if (receipt->isDeleted())
            continue;
        if (i % 3 == 0)
            writer.deleteObject(receipt);
        else
            receipt->setRecognizedText(randomText(20));
    }
    ASSERT_TRUE(succeeded(writer.save()));
    expectSameResults(indexed, plain, 60);
    container_->waitForSearchIndexes();
    expectSameResults(indexed, plain, 100);

    // An index emptied behind the store's back, with every receipt pending.
    shell(QStringLiteral(
        "DELETE FROM Z_SEARCHRECEIPT; INSERT OR IGNORE INTO Z_SEARCHPENDINGRECEIPT SELECT Z_PK FROM "
        "ZRECEIPT;"));
    expectSameResults(indexed, plain, 60);
}

TEST_F(SearchIndex, aStoreWithoutOneGetsItAndFillsIt)
{
    {
        ModelContext writer(*container_);
        seed(writer, 50);
        ASSERT_TRUE(succeeded(writer.save()));
    }
    container_.reset();
    shell(QStringLiteral("DROP TABLE Z_SEARCHRECEIPT; DROP TABLE Z_SEARCHPENDINGRECEIPT;"));
    container_ = open();
    ASSERT_TRUE(container_);
    container_->waitForSearchIndexes();
    EXPECT_EQ(
        shell(QStringLiteral("SELECT (SELECT COUNT(*) FROM Z_SEARCHRECEIPT) || ' ' || (SELECT COUNT(*) FROM "
                             "Z_SEARCHPENDINGRECEIPT)")),
        QStringLiteral("50 0"));
    EXPECT_EQ(shell(QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
}

} // namespace
} // namespace qb::core

namespace qb::core {
namespace {

class StoreOrder : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    // Merchant names in the order the store pages them, ascending.
    QStringList merchantsInStoreOrder()
    {
        ModelContext reader(*container_);
        FetchDescriptor d = FetchDescriptor::of<Receipt>(
            std::nullopt, {SortDescriptor{QStringLiteral("merchantName"), true,
                                          SortDescriptor::Comparator::localizedStandard}});
        d.fetchLimit = 100;
        const auto receipts = reader.fetch<Receipt>(d).value();
        QStringList names;
        for (const auto& receipt : receipts)
            names << receipt->merchantName().value_or(QStringLiteral("-"));
        return names;
    }
};

TEST_F(StoreOrder, merchantsPageInTheLocalesOrderAndAreKeyedAgainInAnother)
{
    const QStringList names = {QStringLiteral("Zebra"),   QStringLiteral("Äpfel"), QStringLiteral("apple 10"),
                               QStringLiteral("Apple 9"), QStringLiteral("Öl"),    QStringLiteral("Oslo")};
    {
        testsupport::ScopedLocale german(QStringLiteral("de_DE"));
        container_ = open(); // keyed in German
        ModelContext writer(*container_);
        for (const QString& name : names) {
            auto receipt = Receipt::make(dec("1"), QStringLiteral("EUR"));
            receipt->setMerchantName(name);
            writer.insert(receipt);
        }
        writer.insert(Receipt::make(dec("2"), QStringLiteral("EUR"))); // no merchant: first
        ASSERT_TRUE(succeeded(writer.save()));
        EXPECT_EQ(merchantsInStoreOrder().join(u','),
                  QStringLiteral("-,Äpfel,Apple 9,apple 10,Öl,Oslo,Zebra"));
    }
    container_.reset();
    {
        // Swedish puts Ä and Ö after Z: opening in Swedish keys every
        // receipt again.
        testsupport::ScopedLocale swedish(QStringLiteral("sv_SE"));
        container_ = open();
        EXPECT_EQ(merchantsInStoreOrder().join(u','),
                  QStringLiteral("-,Apple 9,apple 10,Oslo,Zebra,Äpfel,Öl"));
        EXPECT_EQ(shell(QStringLiteral("SELECT Z_LOCALE FROM Z_SORTKEYLOCALE")), QStringLiteral("sv_SE"));
        EXPECT_EQ(shell(QStringLiteral("PRAGMA quick_check")), QStringLiteral("ok"));
    }
}

} // namespace
} // namespace qb::core
