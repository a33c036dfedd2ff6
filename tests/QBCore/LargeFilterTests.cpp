// Filters of hundreds and thousands of parts, as a stored filter or a
// pasted search may hold: the store counts, lists and pages what the same
// predicate selects in memory, while the search index waits and once it has
// caught up.

#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Queries/ReceiptPredicates.h"

#include <gtest/gtest.h>

#include "ReceiptSelection.h"

#include <string>
#include <vector>

namespace qb::core {
namespace {

using foundation::Date;
using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::Predicate;
using objectstore::SortDescriptor;
using testsupport::at;
using testsupport::athens;
using Scope = ReceiptFilter::Scope;
using Token = ReceiptFilter::Token;

const Date kNow = at("2026-03-15T12:00:00+02:00");

class LargeFilters : public testsupport::ReceiptSelectionTest {
protected:
    // The filter as a smart folder keeps it, read back.
    static ReceiptFilter stored(const ReceiptFilter& filter)
    {
        const auto bytes = filter.encoded();
        EXPECT_TRUE(bytes.ok());
        const std::optional<ReceiptFilter> read =
            ReceiptFilter::fromStoredData(bytes.ok() ? *bytes : QByteArray());
        EXPECT_TRUE(read.has_value());
        return read.value_or(ReceiptFilter());
    }

    static Predicate predicate(const ReceiptFilter& filter)
    {
        return ReceiptPredicates::predicate(filter, athens(), kNow);
    }

    // `expected` (labels in order, space-separated) is what the predicate
    // selects, counts, and shows on a page of two from the second.
    static void expectSelects(ModelContext& context, const Predicate& predicate, const std::string& expected,
                              const char* state)
    {
        EXPECT_EQ(labels(context, predicate), expected) << state;
        const QStringList all = QString::fromStdString(expected).split(u' ', Qt::SkipEmptyParts);
        auto count = context.fetchCount(FetchDescriptor::of<Receipt>(predicate));
        ASSERT_TRUE(count.ok()) << state << ": " << count.error().description().toStdString();
        EXPECT_EQ(*count, all.size()) << state;
        FetchDescriptor page = FetchDescriptor::of<Receipt>(
            predicate, {SortDescriptor{QStringLiteral("externalReference"), true}});
        page.fetchOffset = 1;
        page.fetchLimit = 2;
        auto receipts = context.fetch<Receipt>(page);
        ASSERT_TRUE(receipts.ok()) << state << ": " << receipts.error().description().toStdString();
        QStringList shown;
        for (const auto& receipt : *receipts)
            shown << receipt->externalReference().value_or(QString());
        EXPECT_EQ(shown, all.mid(1, 2)) << state;
    }

    // In memory on the unsaved receipts; saved, with the index perhaps
    // waiting; indexed; and with every receipt waiting for the index again.
    using Cases = std::vector<std::pair<Predicate, std::string>>;
    // Each query of these filters costs SQLite a moment to prepare, more
    // than in proportion to their size: the largest are checked in memory
    // and indexed only.
    enum class States { all, inMemoryAndIndexed };
    void expectEverywhere(const Cases& cases, States states = States::all)
    {
        for (const auto& [predicate, expected] : cases)
            expectSelects(*seeding_, predicate, expected, "in memory");
        ASSERT_TRUE(testsupport::succeeded(seeding_->save()));
        if (states == States::all) {
            ModelContext reader(*container_);
            for (const auto& [predicate, expected] : cases)
                expectSelects(reader, predicate, expected, "saved");
        }
        container_->waitForSearchIndexes();
        {
            ModelContext reader(*container_);
            for (const auto& [predicate, expected] : cases)
                expectSelects(reader, predicate, expected, "indexed");
        }
        if (states != States::all)
            return;
        shell(QStringLiteral("DELETE FROM Z_SEARCHRECEIPT; INSERT OR IGNORE INTO Z_SEARCHPENDINGRECEIPT "
                             "SELECT Z_PK FROM ZRECEIPT;"));
        ModelContext reader(*container_);
        for (const auto& [predicate, expected] : cases)
            expectSelects(reader, predicate, expected, "waiting for the index");
    }

    // Words that hold no other as a part: five letters, "q" and four more.
    static QStringList madeUpWords(int count)
    {
        QStringList words;
        for (int i = 0; i < count; ++i) {
            QString word = QStringLiteral("q");
            for (int n = i, d = 0; d < 4; ++d, n /= 26)
                word += QChar(u'a' + n % 26);
            words << word;
        }
        return words;
    }

    // A search of `count` different words finds the receipts holding every
    // one of them, in any of the searched fields and in any case.
    void searchOfWords(int count, States states)
    {
        QStringList words = madeUpWords(count);
        const auto allBut = [&](qsizetype left) {
            QStringList rest = words;
            rest.removeAt(left);
            return rest.join(u' ');
        };
        add("all-in-text")->setRecognizedText(words.join(u' ').toUpper());
        auto spread = add("all-spread");
        spread->setMerchantName(words[0]);
        spread->setNotes(QStringLiteral("see ") + words[1]);
        spread->setDocumentNumber(words[2]);
        spread->setMerchantTaxID(words[3]);
        spread->setCategory(insert(
            ReceiptCategory::make(words[4].toUpper(), QStringLiteral("tag"), QStringLiteral("#000000"))));
        spread->setRecognizedText(words.mid(5).join(u'\n'));
        add("middle-missing")->setRecognizedText(allBut(count / 2));
        add("last-missing")->setRecognizedText(allBut(count - 1));
        add("first-few")->setRecognizedText(words.mid(0, 10).join(u' '));
        // Some words typed in capitals, one with a diacritic the text lacks.
        for (qsizetype i = 0; i < words.size(); i += 7)
            words[i] = words[i].toUpper();
        words[1].replace(0, 1, QStringLiteral("q\u0301"));
        expectEverywhere({{predicate(stored(ReceiptFilter(Scope::all(), words.join(u' '), {}))),
                           "all-in-text all-spread"}},
                         states);
    }
};

TEST_F(LargeFilters, aStoredGroupOfHundredsOrThousandsOfYearsSelectsTheirReceipts)
{
    std::string expected;
    for (int year = 1990; year < 2030; ++year) {
        const std::string label = "y" + std::to_string(year);
        add(label.c_str())
            ->setPurchaseDate(at(QStringLiteral("%1-07-01T12:00:00Z").arg(year).toLatin1().constData()));
        if (year % 2 == 0)
            expected += (expected.empty() ? "" : " ") + label;
    }
    // Undated: its creation in 2020 counts.
    add("z-undated");
    expected += " z-undated";

    // Every other year, from before the first receipt to well after the last.
    const auto everyOtherYear = [&](int years, int first) {
        QList<Token> group;
        for (int i = 0; i < years; ++i)
            group << Token::year(first + 2 * i);
        const ReceiptFilter filter = stored(ReceiptFilter(Scope::all(), QString(), {Token::anyOf(group)}));
        EXPECT_EQ(filter.tokens.front().payload<QList<Token>>().size(), years);
        return predicate(filter);
    };
    const Predicate hundreds = everyOtherYear(500, 1600);
    const Predicate thousands = everyOtherYear(2000, 1000);
    expectSelects(*seeding_, thousands, expected, "in memory");
    expectEverywhere({{hundreds, expected}});
    ModelContext reader(*container_);
    expectSelects(reader, thousands, expected, "waiting for the index");
}

TEST_F(LargeFilters, aSearchOf999WordsFindsTheReceiptsHoldingEveryOne)
{
    searchOfWords(999, States::all);
}

TEST_F(LargeFilters, aSearchOf2000WordsFindsTheReceiptsHoldingEveryOne)
{
    searchOfWords(2000, States::inMemoryAndIndexed);
}

TEST_F(LargeFilters, aStoredGroupOfHundredsOfMerchantsSelectsTheirReceipts)
{
    QList<Token> group;
    for (int i = 0; i < 600; ++i)
        group << Token::merchant(QStringLiteral("shop-%1").arg(i, 4, 10, QLatin1Char('0')));
    add("a-downtown")->setMerchantName(QStringLiteral("Shop-0005 Downtown"));
    add("b-last")->setMerchantName(QStringLiteral("SHOP-0599"));
    add("c-past-the-group")->setMerchantName(QStringLiteral("shop-0600"));
    add("d-other")->setMerchantName(QStringLiteral("Corner shop"));
    add("e-none");
    expectEverywhere({{predicate(stored(ReceiptFilter(Scope::all(), QString(), {Token::anyOf(group)}))),
                       "a-downtown b-last"}});
}

} // namespace
} // namespace qb::core
