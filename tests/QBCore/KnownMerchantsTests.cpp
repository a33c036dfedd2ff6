// Recognising the library's merchants in file names and recognised text, and
// cleaning trademark signs out of names.

#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Vocabulary/KnownMerchants.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include "DecimalText.h"
#include "ParamNames.h"
#include "ReadableText.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <QHash>

#include <optional>
#include <string>
#include <vector>

namespace qb::core {
namespace {

using KnownMerchants::Entry;
using objectstore::ModelContext;
using testsupport::readable;

// Decodes UTF-8, so the tables can hold accents, full-width letters and combining marks as plain
// literals. An empty literal gives an empty but not a null QString; tests that need a null one
// pass QString() themselves.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Turns a word list into one string, so a table row can state its expectation as a literal and a
// failure shows where the words were split. A list without words gives an empty string.
std::string joined(const QStringList& words)
{
    return words.join(u'|').toStdString();
}

// ---------------------------------------------------------------------------
// Cleaning and words

struct CleanCase {
    const char* input;
    const char* expected;
};

// GoogleTest finds this overload through the namespace of its argument, so it has to stay in the
// same namespace as CleanCase. Without it a failing row would be printed as the raw bytes of the
// struct.
void PrintTo(const CleanCase& c, std::ostream* out)
{
    *out << readable(c.input);
}

class KnownMerchantsCleanedText : public testing::TestWithParam<CleanCase> {};

TEST_P(KnownMerchantsCleanedText, dropsSignsAndTheSpaceTheyLeave)
{
    // The left side is a std::string, so the two are compared by content and not by pointer.
    EXPECT_EQ(KnownMerchants::cleanedText(text(GetParam().input)).toStdString(), GetParam().expected);
}

// Once a sign has been dropped, a run of several blanks shrinks to one plain space, even with a
// line break inside ("Acme™  \n Store © ") or made of ideographic spaces. A sign between two
// letters leaves no space behind: "Acme®Store" becomes "AcmeStore".
INSTANTIATE_TEST_SUITE_P(
    Table, KnownMerchantsCleanedText,
    testing::Values(CleanCase{"Acme® Store", "Acme Store"},
                    // Without a sign the text comes back as it was, spacing and ends included.
                    CleanCase{"Acme  Store", "Acme  Store"}, CleanCase{"  Acme \n", "  Acme \n"},
                    CleanCase{"  Acme™  \n Store © ", "Acme Store"}, CleanCase{"Acme®Store", "AcmeStore"},
                    CleanCase{"℠Ⓡ©™®", ""},
                    // Line breaks are not trimmed at the ends, only spaces and tabs.
                    CleanCase{"Ⓡ\nAcme\t", "\nAcme"}, CleanCase{"Acme™\u3000\u3000Store", "Acme Store"}),
    qb::testsupport::paramNames([](const CleanCase& c) { return c.input; }));

struct WordsCase {
    const char* input;
    const char* expected; // the words joined by "|"
};

void PrintTo(const WordsCase& c, std::ostream* out)
{
    *out << readable(c.input);
}

class KnownMerchantsWords : public testing::TestWithParam<WordsCase> {};

TEST_P(KnownMerchantsWords, areFoldedRunsOfLettersAndNumbers)
{
    EXPECT_EQ(joined(KnownMerchants::words(text(GetParam().input))), GetParam().expected);
}

// Accents, case and full width are folded away, and apostrophes vanish without splitting a word,
// while "&", "-" and "_" split. Ⅻ is lower-cased and ½ kept as it is, so a full compatibility
// normalisation (NFKC), which spells them out as letters and digits, would break that row. In the
// Hindi row the non-spacing virama is dropped just as an accent is.
INSTANTIATE_TEST_SUITE_P(
    Table, KnownMerchantsWords,
    testing::Values(WordsCase{"Café Dupont’s", "cafe|duponts"}, WordsCase{"O'Brien's Bar", "obriens|bar"},
                    WordsCase{"K&L", "k|l"}, WordsCase{"ＡＣＭＥ-2024_05", "acme|2024|05"},
                    WordsCase{"Cafe\u0301 Ü", "cafe|u"}, WordsCase{"  --- ", ""}, WordsCase{"", ""},
                    WordsCase{"Acme®Store", "acmestore"}, WordsCase{"STRASSE Straße", "strasse|strasse"},
                    WordsCase{"Room Ⅻ, ½ off", "room|ⅻ|½|off"},
                    // A spacing mark stays with its letter: one word, not three.
                    WordsCase{"हिन्दी", "हिनदी"}, WordsCase{"東京 タワー", "東京|タワー"}),
    qb::testsupport::paramNames([](const WordsCase& c) { return c.input; }));

struct PositionCase {
    // The run to look for; its words must follow one another in `words` without a gap.
    std::vector<const char*> name;
    std::vector<const char*> words;
    // Index in `words` at which the run starts, counted from 0; nullopt when it does not occur.
    std::optional<qsizetype> expected;
};

QStringList list(const std::vector<const char*>& words)
{
    QStringList result;
    for (const char* word : words)
        result.append(text(word));
    return result;
}

class KnownMerchantsWordPosition : public testing::TestWithParam<PositionCase> {};

TEST_P(KnownMerchantsWordPosition, findsTheFirstConsecutiveRun)
{
    const PositionCase& c = GetParam();
    // The case type has no printer of its own, so the message spells out both lists.
    EXPECT_EQ(KnownMerchants::wordPosition(list(c.name), list(c.words)), c.expected)
        << joined(list(c.name)) << " in " << joined(list(c.words));
}

// An empty name is not found, rather than found at 0. With {"b", "a", "a"} the first of the two
// matches counts, so the answer is 1. "ab" is not found in {"a", "b"} because words are compared
// whole, never joined.
INSTANTIATE_TEST_SUITE_P(Table, KnownMerchantsWordPosition,
                         testing::Values(PositionCase{{}, {"a"}, std::nullopt},
                                         PositionCase{{"a", "b"}, {"a"}, std::nullopt},
                                         PositionCase{{"b", "c"}, {"a", "b", "c"}, 1},
                                         PositionCase{{"a", "c"}, {"a", "b", "c"}, std::nullopt},
                                         PositionCase{{"a"}, {"b", "a", "a"}, 1},
                                         PositionCase{{"a", "b"}, {"a", "b"}, 0},
                                         PositionCase{{"ab"}, {"a", "b"}, std::nullopt}),
                         qb::testsupport::paramNames([](const PositionCase& c) {
                             // GoogleTest wants a distinct name for each row. Two rows share the
                             // name {"a", "b"} and two others the words {"a", "b", "c"}, so only
                             // both lists together tell them apart.
                             return qb::testsupport::nameOf(c.name, "in", c.words);
                         }));

TEST(KnownMerchantsDeclined, comparesTheWordsOfTheNames)
{
    const Entry entry{QUuid::createUuid(), {text("Bolt"), text("Bolt Oil")}, {text("bolt oil")}};
    EXPECT_TRUE(KnownMerchants::isDeclined(text("Bolt Oil"), entry));
    // Blanks, case, the dash and the exclamation mark are gone once the name is cut into words:
    // bolt, oil.
    EXPECT_TRUE(KnownMerchants::isDeclined(text("  BOLT—OIL! "), entry));
    // The whole word list has to be equal; sharing the first word with a declined name is not
    // enough.
    EXPECT_FALSE(KnownMerchants::isDeclined(text("Bolt"), entry));
    EXPECT_FALSE(KnownMerchants::isDeclined(text("Bolt Oils"), entry));
    // Being one of the merchant's names does not matter here: with nothing declined, the same name
    // passes.
    EXPECT_FALSE(KnownMerchants::isDeclined(text("Bolt Oil"), Entry{entry.id, entry.names, {}}));
}

TEST(KnownMerchantsPaymentWords, areTheSevenWords)
{
    const QSet<QString> expected{text("pay"),    text("card"),  text("cash"), text("wallet"),
                                 text("credit"), text("debit"), text("gift")};
    // Compared as sets, so order is free, but an added word fails as surely as a missing one.
    EXPECT_EQ(KnownMerchants::paymentWords(), expected);
    // searchesOnlyTheFirstTenLines builds its lines by hand for this limit, so the two have to
    // change together.
    EXPECT_EQ(KnownMerchants::lineLimit, 10);
}

// ---------------------------------------------------------------------------
// Matching, on entries made by hand: each merchant is known by a letter.

class KnownMerchantsMatching {
public:
    // One entry per merchant: names (the first is the merchant's name) and
    // declined names.
    Entry add(const char* label, std::initializer_list<const char*> names,
              std::initializer_list<const char*> declined = {})
    {
        Entry entry{QUuid::createUuid(), {}, {}};
        for (const char* name : names)
            entry.names.append(text(name));
        for (const char* name : declined)
            entry.declined.append(text(name));
        // The order of the add() calls is the order of the entries, which settles a tie when
        // everything else is equal.
        entries_.append(entry);
        labels_.insert(entry.id, label);
        return entry;
    }

    // The ranks are kept by id, so the label is looked up by value. A second call replaces the
    // earlier rank, and a label that was never added changes nothing.
    void setRank(const char* label, qint64 rank)
    {
        for (auto it = labels_.cbegin(); it != labels_.cend(); ++it) {
            if (it.value() == label)
                ranks_.insert(it.key(), rank);
        }
    }

    std::string inFileName(const std::optional<QString>& fileName) const
    {
        return label(KnownMerchants::matchFileName(fileName, entries_, rank()));
    }
    std::string inText(const std::optional<QString>& recognized) const
    {
        return label(KnownMerchants::matchText(recognized, entries_, rank()));
    }

private:
    // The function reads ranks_ through `this` at each call, so it must not outlive this object. A
    // merchant without a set rank counts as 0.
    KnownMerchants::Rank rank() const
    {
        return [this](const QUuid& id) { return ranks_.value(id, 0); };
    }
    std::string label(const std::optional<QUuid>& id) const
    {
        if (!id)
            return "none";
        // An id that was never added shows as "unknown", so a matcher returning a wrong id cannot
        // pass for "none".
        return labels_.value(*id, "unknown");
    }

    QList<Entry> entries_;
    // Leads from the random ids back to the labels, so that the tests can compare plain words.
    QHash<QUuid, std::string> labels_;
    QHash<QUuid, qint64> ranks_;
};

struct FileNameCase {
    const char* fileName;
    const char* expected;
};

void PrintTo(const FileNameCase& c, std::ostream* out)
{
    *out << readable(c.fileName);
}

class KnownMerchantsFileNameTable : public testing::TestWithParam<FileNameCase> {
protected:
    // GoogleTest builds a new fixture for each row, so no row sees what another did to the
    // library.
    KnownMerchantsFileNameTable()
    {
        library_.add("acme", {"Acme"});
        library_.add("kl", {"K&L"});
        library_.add("bp", {"BP"});
        library_.add("x", {"X"});
        library_.add("coffee", {"Coffee"});
        library_.add("coffeeHouse", {"Coffee House"});
        // The merchant declines its own second name, so "Bolt Oil.pdf" can reach it only through
        // the single word "Bolt".
        library_.add("bolt", {"Bolt", "Bolt Oil"}, {"bolt oil"});
        library_.add("kiosk", {"Kiosk Nord", "Nordkiosk"});
    }
    KnownMerchantsMatching library_;
};

TEST_P(KnownMerchantsFileNameTable, findsANameAsWholeWords)
{
    EXPECT_EQ(library_.inFileName(text(GetParam().fileName)), GetParam().expected);
}

// A payment word in the file name turns a match into none, as in "Acme_Pay.pdf". For short names,
// "beside" means anywhere in the file name: in "BP 0042 Station.jpg" the number stands between,
// yet "Station" still rules BP out. A single letter such as "X" does not count even with only a
// number next to it.
INSTANTIATE_TEST_SUITE_P(
    Table, KnownMerchantsFileNameTable,
    testing::Values(FileNameCase{"Acme 2024-05-01.pdf", "acme"}, FileNameCase{"acme-receipt.jpeg", "acme"},
                    FileNameCase{"Acme Family.pdf", "acme"}, FileNameCase{"ACMÉ.PDF", "acme"},
                    FileNameCase{"Acmeco 2024.pdf", "none"}, FileNameCase{"Acme gift card.pdf", "none"},
                    FileNameCase{"Acme_Pay.pdf", "none"}, FileNameCase{"Acme Gift.pdf", "none"},
                    // ".card" is an extension and goes first; "credit" is too long for one.
                    FileNameCase{"Acme.card", "acme"}, FileNameCase{"Acme.credit", "none"},
                    // A name of two or three letters counts only with nothing but numbers beside it.
                    FileNameCase{"K&L 2024.pdf", "kl"}, FileNameCase{"K&L receipt.pdf", "none"},
                    FileNameCase{"BP_0042.jpg", "bp"}, FileNameCase{"BP 0042 Station.jpg", "none"},
                    FileNameCase{"X 2024.pdf", "none"},
                    // More words beat fewer.
                    FileNameCase{"Coffee House Downtown.png", "coffeeHouse"},
                    FileNameCase{"Coffee Downtown.png", "coffee"},
                    // A declined name blocks only itself.
                    FileNameCase{"Bolt Oil.pdf", "bolt"}, FileNameCase{"Nordkiosk.pdf", "kiosk"},
                    FileNameCase{"kiosk nord 12.pdf", "kiosk"}, FileNameCase{"", "none"},
                    FileNameCase{".pdf", "none"}),
    qb::testsupport::paramNames([](const FileNameCase& c) { return c.fileName; }));

TEST(KnownMerchantsFileName, givesNothingWithoutAFileName)
{
    KnownMerchantsMatching library;
    library.add("acme", {"Acme"});
    EXPECT_EQ(library.inFileName(std::nullopt), "none");
    // A null QString inside the optional is a case of its own, apart from both nullopt and the
    // empty text in the table.
    EXPECT_EQ(library.inFileName(QString()), "none");
}

TEST(KnownMerchantsFileName, aDeclinedNameDoesNotMatchThroughTheMerchantsOtherName)
{
    // Given a merchant whose other name is declined and one that carries
    // that name as its own,
    KnownMerchantsMatching library;
    // The declined spelling differs in case from the other name and still blocks it. "Bolt Fuel"
    // is not in the file name, so no name is left to match.
    library.add("boltFuel", {"Bolt Fuel", "Bolt Oil"}, {"BOLT OIL"});
    EXPECT_EQ(library.inFileName(text("Bolt Oil.pdf")), "none");
    // Declining holds for one merchant only; the same name stays usable for another.
    library.add("boltOil", {"Bolt Oil"});
    // the other merchant is still recognised.
    EXPECT_EQ(library.inFileName(text("Bolt Oil.pdf")), "boltOil");
}

TEST(KnownMerchantsFileName, tiesGoToTheEarlierPlaceThenTheRankThenTheEarlierEntry)
{
    // Given two merchants of equal words and letters,
    KnownMerchantsMatching library;
    // "Alpha" and "Bravo" are one word of five letters each, so their scores are equal and only
    // the tie rules decide.
    library.add("alpha", {"Alpha"});
    library.add("bravo", {"Bravo"});
    library.add("alsoAlpha", {"Other", "ALPHA"});

    // the one nearer the start wins, whatever the ranks;
    library.setRank("alpha", 9);
    // Bravo stands at word 0 and Alpha at word 1, so Alpha's rank of 9 is not reached.
    EXPECT_EQ(library.inFileName(text("Bravo Alpha.pdf")), "bravo");
    EXPECT_EQ(library.inFileName(text("Alpha Bravo.pdf")), "alpha");
    // at the same place the higher rank wins;
    library.setRank("alpha", 1);
    // "alsoAlpha" matches through its second name at the same place as "alpha", which leaves the
    // decision to the ranks, 2 against 1.
    library.setRank("alsoAlpha", 2);
    EXPECT_EQ(library.inFileName(text("Alpha.pdf")), "alsoAlpha");
    // with equal ranks the earlier entry stays.
    library.setRank("alsoAlpha", 1);
    EXPECT_EQ(library.inFileName(text("Alpha.pdf")), "alpha");
}

TEST(KnownMerchantsText, readsLinesInOrderAndStopsAtTheFirstMerchant)
{
    KnownMerchantsMatching library;
    library.add("acme", {"Acme"});
    library.add("bolt", {"Bolt"});

    // The first line names no merchant, the second decides, and "Acme" on the third no longer
    // matters.
    EXPECT_EQ(library.inText(text("Receipt\nBolt Station\nAcme")), "bolt");
    EXPECT_EQ(library.inText(text("Acme Market\r\nBolt")), "acme");
    // Every kind of line break separates lines.
    EXPECT_EQ(library.inText(text("Bolt\u2028Acme")), "bolt");
    EXPECT_EQ(library.inText(text("Thanks\u2029Acme\u0085Bolt")), "acme");
    // The \r also ends the hex escape before it: written directly after \x0c, the "Ac" of "Acme"
    // would be read as further hex digits.
    EXPECT_EQ(library.inText(text("Thanks\x0b\x0c\rAcme")), "acme");
    // A payment word rules out its own line only; the search goes on with the next.
    EXPECT_EQ(library.inText(text("Acme gift card\nBolt")), "bolt");
    EXPECT_EQ(library.inText(std::nullopt), "none");
    EXPECT_EQ(library.inText(QString()), "none");
}

TEST(KnownMerchantsText, searchesOnlyTheFirstTenLines)
{
    KnownMerchantsMatching library;
    library.add("acme", {"Acme"});

    // Ten lines before the merchant, one of them without words: not found.
    QString lines;
    // Each line ends with a break, so whatever a check appends starts a new one. After "-----"
    // Acme is the eleventh line; after nothing but empty lines it is the tenth and still within
    // the limit.
    for (int i = 1; i <= 9; ++i)
        lines += QStringLiteral("Line %1\n").arg(i);
    EXPECT_EQ(library.inText(lines + QStringLiteral("-----\nAcme")), "none");
    // Empty lines do not count.
    EXPECT_EQ(library.inText(lines + QStringLiteral("\n\r\n\nAcme")), "acme");
}

TEST(KnownMerchantsText, tiesWithinALineGoToTheRankNotThePlace)
{
    KnownMerchantsMatching library;
    library.add("alpha", {"Alpha"});
    library.add("bravo", {"Bravo"});
    library.add("coffee", {"Coffee"});
    library.add("coffeeHouse", {"Coffee House"});
    library.setRank("alpha", 2);
    library.setRank("bravo", 1);
    library.setRank("coffee", 5);

    // In recognised text the rank decides, 2 against 1, although Bravo comes first; the file name
    // below has the same words and goes by place.
    EXPECT_EQ(library.inText(text("Bravo Alpha")), "alpha");
    EXPECT_EQ(library.inFileName(text("Bravo Alpha.pdf")), "bravo");
    // The score comes before the rank.
    EXPECT_EQ(library.inText(text("Coffee House Downtown")), "coffeeHouse");
}

// ---------------------------------------------------------------------------
// Entries and receipt counts from a library

class KnownMerchantsLibrary : public testsupport::StoreTest<&SchemaV4::schema> {};

TEST_F(KnownMerchantsLibrary, entriesListEveryMerchantWithItsNames)
{
    // Given two saved merchants,
    ModelContext context(*container_);
    auto bolt = Merchant::make(text("Bolt"));
    bolt->setOtherNames({text("Bolt Oil"), text("BOLT")});
    bolt->setDeclinedNames({text("bolt oil")});
    auto acme = Merchant::make(text("Acme"));
    context.insert(bolt);
    context.insert(acme);
    ASSERT_TRUE(testsupport::succeeded(context.save()));

    // a fresh context reads one entry each, name first.
    ModelContext reading(*container_);
    // The lists are compared in order: Bolt comes first, as inserted, although Acme sorts before
    // it. "BOLT" is kept beside "Bolt", so entries are not thinned out by equal words.
    const QList<Entry> expected{
        Entry{bolt->id(), {text("Bolt"), text("Bolt Oil"), text("BOLT")}, {text("bolt oil")}},
        Entry{acme->id(), {text("Acme")}, {}}};
    EXPECT_EQ(KnownMerchants::entries(reading), expected);
    // Entries are equal only with their names in the same order.
    const Entry reordered{bolt->id(), {text("Bolt"), text("BOLT"), text("Bolt Oil")}, {text("bolt oil")}};
    EXPECT_FALSE(expected[0] == reordered);
}

TEST_F(KnownMerchantsLibrary, receiptCountIsTheNumberOfLinkedReceipts)
{
    ModelContext context(*container_);
    auto acme = Merchant::make(text("Acme"));
    auto bolt = Merchant::make(text("Bolt"));
    context.insert(acme);
    context.insert(bolt);
    for (int i = 0; i < 3; ++i) {
        auto receipt = Receipt::make(testsupport::dec("1"), text("EUR"));
        context.insert(receipt);
        // Receipts 0 and 1 go to Acme and receipt 2 to Bolt. Receipt 1 also gets a deletion date
        // and is still expected in Acme's count of 2.
        receipt->setMerchant(i < 2 ? acme : bolt);
        if (i == 1)
            receipt->setDeletedAt(foundation::Date::now());
    }
    ASSERT_TRUE(testsupport::succeeded(context.save()));

    ModelContext reading(*container_);
    EXPECT_EQ(KnownMerchants::receiptCount(acme->id(), reading), 2);
    EXPECT_EQ(KnownMerchants::receiptCount(bolt->id(), reading), 1);
    EXPECT_EQ(KnownMerchants::receiptCount(QUuid::createUuid(), reading), 0);

    // The count ranks the merchants when a file name names both alike.
    auto other = Merchant::make(text("Other"));
    other->setOtherNames({text("Acme")});
    // Left unsaved on purpose of the check: the entries and counts below have to include what is
    // only pending in this context.
    reading.insert(other);
    const auto entries = KnownMerchants::entries(reading);
    // Counts anew at each call, so receipts added later change the ranking without the entries
    // being read again.
    const auto rank = [&reading](const QUuid& id) { return KnownMerchants::receiptCount(id, reading); };
    // Both merchants match the one word at the same place, so the counts decide: 2 for Acme, 0 for
    // the other.
    EXPECT_EQ(KnownMerchants::matchFileName(text("Acme.pdf"), entries, rank), acme->id());
    for (int i = 0; i < 3; ++i) {
        auto more = Receipt::make(testsupport::dec("1"), text("EUR"));
        reading.insert(more);
        more->setMerchant(other);
    }
    // Three unsaved receipts now stand against Acme's two, and the same entries give the other
    // merchant.
    EXPECT_EQ(KnownMerchants::matchFileName(text("Acme.pdf"), entries, rank), other->id());
}

TEST_F(KnownMerchantsLibrary, aFailedFetchGivesNoEntriesAndNoReceipts)
{
    ModelContext context(*container_);
    auto acme = Merchant::make(text("Acme"));
    context.insert(acme);
    ASSERT_TRUE(testsupport::succeeded(context.save()));
    auto connection = container_->connect();
    // The next line dereferences the connection, so the test has to stop here if there is none.
    ASSERT_TRUE(connection.ok()) << connection.error().description().toStdString();
    // Removes the merchants' table underneath the store, so that fetching merchants fails.
    ASSERT_TRUE(testsupport::succeeded((*connection)->execute(QStringLiteral("DROP TABLE ZMERCHANT;"))));

    ModelContext reading(*container_);
    // A failed fetch comes back as a plain empty list, which a caller cannot tell from a library
    // without merchants.
    EXPECT_TRUE(KnownMerchants::entries(reading).isEmpty());
    EXPECT_EQ(KnownMerchants::receiptCount(acme->id(), reading), 0);
}

} // namespace
} // namespace qb::core
