// The core's string table and the seeding of a library's default categories.

#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/SchemaV4.h"
#include "QBCore/Vocabulary/CoreStrings.h"
#include "QBCore/Vocabulary/DefaultCategories.h"

#include "Platform/Foundation/Locale.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <gtest/gtest.h>

#include "ParamNames.h"
#include "QtPrinting.h"
#include "StoreAssertions.h"
#include "StoreTest.h"

#include <QSet>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace qb::core {
namespace {

using foundation::Date;
using foundation::Decimal;
using foundation::Locale;
using objectstore::FetchDescriptor;
using objectstore::ModelContainer;
using objectstore::ModelContext;
using objectstore::SortDescriptor;
using testsupport::succeeded;

// Decodes the literal as UTF-8, so that Greek and Spanish text in the tables below compares
// correctly. A Latin-1 conversion would turn each Greek letter of "Άλλα" into two characters.
QString q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// ---------------------------------------------------------------------------
// CoreStrings

struct LookupCase {
    const char* key;
    const char* locale;
    const char* expected;
};

// Has no members because a lookup needs no store. GoogleTest runs the body below once for each
// LookupCase.
class CoreStringsLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(CoreStringsLookup, findsTheFullLocaleThenTheLanguageThenTheKey)
{
    const LookupCase& c = GetParam();
    // The key is also the English name and the last fallback, so a lookup that finds nothing
    // returns its own argument instead of an empty string or an error.
    EXPECT_EQ(CoreStrings::localized(q(c.key), Locale(q(c.locale))), q(c.expected))
        << c.key << " in " << c.locale;
}

// Repeating a key under several locales tells the lookup steps apart. "Car & Fuel" is "Coche y
// combustible" for es_AR but "Auto y gasolina" for es_MX, so skipping the regional table would
// fail one row and skipping the language's table another.
INSTANTIATE_TEST_SUITE_P(
    CoreStrings, CoreStringsLookup,
    testing::Values(
        // The language's own table.
        LookupCase{"Advertising", "es", "Publicidad"}, LookupCase{"Other", "el", "Άλλα"},
        LookupCase{"Medical & HSA", "el_GR", "Ιατρικά έξοδα και HSA"},
        // A region without a table of its own falls back to its language.
        LookupCase{"Advertising", "es_ES", "Publicidad"},
        LookupCase{"Car & Fuel", "es_AR", "Coche y combustible"},
        // A regional table wins for what it has ...
        LookupCase{"Car & Fuel", "es_MX", "Auto y gasolina"}, LookupCase{"Groceries", "es_MX", "Despensa"},
        // ... and its language's table answers the rest.
        LookupCase{"Advertising", "es_MX", "Publicidad"},
        // Other spellings of a locale name.
        LookupCase{"Car & Fuel", "es-MX", "Auto y gasolina"}, LookupCase{"Other", "es_ES.UTF-8", "Otros"},
        LookupCase{"Other", "es_ES@currency=EUR", "Otros"}, LookupCase{"Other", "ES", "Otros"},
        // English, languages without a table, and no locale at all: the key.
        LookupCase{"Other", "en_US", "Other"}, LookupCase{"Other", "de_DE", "Other"},
        LookupCase{"Other", "C", "Other"}, LookupCase{"Other", "", "Other"},
        // A key no table has stays itself.
        LookupCase{"Nothing like this", "es", "Nothing like this"}),
    qb::testsupport::paramNames([](const LookupCase& c) {
        // GoogleTest wants a distinct name for each instance. The key alone would not do, since
        // "Other" is looked up under many locales, so the locale goes into the name too.
        return qb::testsupport::nameOf(c.key, c.locale);
    }));

TEST(CoreStrings, everyShippedLanguageNamesEverySeed)
{
    // A key missing or misspelled in a table would show the English name.
    for (const char* language : {"es", "el"}) {
        // Equal translations collapse into one entry, so two seeds sharing a name would leave 15
        // entries instead of 16.
        QSet<QString> names;
        for (const DefaultCategories::Seed& seed : DefaultCategories::seeds()) {
            const QString name = CoreStrings::localized(seed.name, Locale(QString::fromLatin1(language)));
            // A missed lookup returns seed.name itself, so a different string shows that the table
            // has an entry. A translation spelled exactly like the English name would therefore
            // fail here too.
            EXPECT_NE(name, seed.name) << seed.key.toStdString() << " in " << language;
            EXPECT_FALSE(name.trimmed().isEmpty());
            names.insert(name);
        }
        EXPECT_EQ(names.size(), 16) << "two categories share a name in " << language;
    }
}

// ---------------------------------------------------------------------------
// DefaultCategories

struct ExpectedSeed {
    const char* key;
    const char* name;
    const char* symbolName;
    const char* colorHex;
    const char* taxLineRaw; // nullptr: none
    // A whole percentage, turned into a Decimal for the comparisons: 50 means half is deductible,
    // and the rows without a tax line use 0.
    int deductiblePercent;
};

// The rows are written out by hand rather than derived from seeds(), so a change to a seed must be
// repeated here on purpose. Their order matters: a row's index is the expected position in seeds()
// and the expected sortOrder of the stored category. The static vector is built on the first call,
// so the returned reference stays valid.
const std::vector<ExpectedSeed>& expectedSeeds()
{
    static const std::vector<ExpectedSeed> rows = {
        {"advertising", "Advertising", "megaphone", "#FF9F0A", "scheduleC.advertising", 100},
        {"carAndTruck", "Car & Fuel", "fuelpump", "#FF453A", "scheduleC.carAndTruck", 100},
        {"insurance", "Insurance", "shield.lefthalf.filled", "#5E5CE6", "scheduleC.insurance", 100},
        {"professionalServices", "Professional Services", "briefcase", "#64D2FF",
         "scheduleC.legalAndProfessional", 100},
        {"office", "Office", "paperclip", "#0A84FF", "scheduleC.office", 100},
        {"rent", "Rent & Leases", "building.2", "#AC8E68", "scheduleC.rentOtherProperty", 100},
        {"repairs", "Repairs & Maintenance", "wrench.and.screwdriver", "#8E8E93",
         "scheduleC.repairsAndMaintenance", 100},
        {"supplies", "Supplies", "shippingbox", "#30D158", "scheduleC.supplies", 100},
        {"software", "Software & Subscriptions", "app.badge", "#BF5AF2", "scheduleC.other", 100},
        {"travel", "Travel", "airplane", "#0A84FF", "scheduleC.travel", 100},
        {"meals", "Business Meals", "fork.knife", "#FF9F0A", "scheduleC.meals", 50},
        {"utilities", "Phone & Utilities", "bolt", "#FFD60A", "scheduleC.utilities", 100},
        {"medical", "Medical & HSA", "cross.case", "#FF375F", "personal.medical", 100},
        {"groceries", "Groceries", "cart", "#30D158", nullptr, 0},
        {"household", "Household", "house", "#AC8E68", nullptr, 0},
        {"other", "Other", "tag", "#8E8E93", nullptr, 0},
    };
    return rows;
}

TEST(DefaultCategoriesSeeds, areTheSixteenBuiltInCategoriesInOrder)
{
    const QList<DefaultCategories::Seed>& seeds = DefaultCategories::seeds();
    // Must stop the test on a mismatch, because the loop uses the same index in both lists. With a
    // 17th seed, at(16) on the expected rows would throw.
    ASSERT_EQ(seeds.size(), 16);
    EXPECT_EQ(&seeds, &DefaultCategories::seeds()) << "built once";
    for (qsizetype i = 0; i < seeds.size(); ++i) {
        const ExpectedSeed& expected = expectedSeeds().at(static_cast<size_t>(i));
        const DefaultCategories::Seed& seed = seeds.at(i);
        SCOPED_TRACE(expected.key);
        EXPECT_EQ(seed.key, q(expected.key));
        EXPECT_EQ(seed.name, q(expected.name));
        EXPECT_EQ(seed.symbolName, q(expected.symbolName));
        EXPECT_EQ(seed.colorHex, q(expected.colorHex));
        // Both sides become an optional string, so a missing tax line can be compared without
        // dereferencing it. "groceries" gives nullopt on both sides, while a seed that wrongly had
        // a line would compare as unequal.
        EXPECT_EQ(seed.taxLine ? std::optional<QString>(foundation::rawValue(*seed.taxLine)) : std::nullopt,
                  expected.taxLineRaw ? std::optional<QString>(q(expected.taxLineRaw)) : std::nullopt);
        EXPECT_EQ(seed.deductiblePercent, Decimal(expected.deductiblePercent));
    }
}

// Tests open short-lived contexts on the inherited container_. Reading through a second context
// shows what was really saved, not what the seeding context still holds in memory.
class DefaultCategoriesSeeding : public testsupport::StoreTest<&SchemaV4::schema> {
protected:
    // Sorts by sortOrder so that callers can match rows by index. A failed fetch is recorded as a
    // test failure and then gives an empty list, so callers check the size before they use an
    // element.
    static QList<std::shared_ptr<ReceiptCategory>> categories(ModelContext& context)
    {
        auto rows = context.fetch<ReceiptCategory>(FetchDescriptor::of<ReceiptCategory>(
            std::nullopt, {SortDescriptor{QStringLiteral("sortOrder"), true}}));
        EXPECT_TRUE(rows.ok()) << (rows.ok() ? "" : rows.error().description().toStdString());
        return rows.ok() ? *rows : QList<std::shared_ptr<ReceiptCategory>>{};
    }

    static QList<std::shared_ptr<LibrarySettings>> settingsRows(ModelContext& context)
    {
        auto rows = context.fetch<LibrarySettings>(FetchDescriptor::of<LibrarySettings>());
        EXPECT_TRUE(rows.ok());
        return rows.ok() ? *rows : QList<std::shared_ptr<LibrarySettings>>{};
    }

    // Returns the number of categories inserted, or -1 on an error. Since 0 is a valid answer
    // meaning nothing was needed, -1 keeps a failure from passing as that.
    static int seed(ModelContext& context, const char* locale = "en_US")
    {
        auto seeded = DefaultCategories::seedIfNeeded(context, Locale(QString::fromLatin1(locale)));
        EXPECT_TRUE(seeded.ok()) << (seeded.ok() ? "" : seeded.error().description().toStdString());
        return seeded.ok() ? *seeded : -1;
    }

    // A saved settings row, with or without a seeding date.
    void saveSettings(std::optional<Date> seededAt)
    {
        ModelContext context(*container_);
        // Greece differs from the region a library gets when it is seeded without settings, so a
        // later check can tell whether this row was kept or replaced.
        auto row = LibrarySettings::make(RegionProfile::greece);
        row->setDefaultCategoriesSeededAt(seededAt);
        context.insert(row);
        // A failed ASSERT only leaves this helper, so the caller wraps the call in
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        ASSERT_TRUE(succeeded(context.save()));
    }
};

TEST_F(DefaultCategoriesSeeding, seedsAnEmptyLibraryWithoutSettingsAndSavesIt)
{
    // Taken before seeding and compared with a second now() afterwards, this brackets the recorded
    // date without needing a fixed clock.
    const Date before = Date::now();
    {
        ModelContext context(*container_);
        EXPECT_EQ(seed(context), 16);
        EXPECT_FALSE(context.hasChanges()) << "seeding saves its own context";
    }

    ModelContext reader(*container_);
    const auto rows = settingsRows(reader);
    ASSERT_EQ(rows.size(), 1);
    // The library had no settings row, so seeding had to create this one along with the
    // categories.
    EXPECT_EQ(rows.first()->region(), RegionProfile::unitedStates);
    ASSERT_TRUE(rows.first()->defaultCategoriesSeededAt());
    EXPECT_GE(*rows.first()->defaultCategoriesSeededAt(), before);
    EXPECT_LE(*rows.first()->defaultCategoriesSeededAt(), Date::now());

    const auto stored = categories(reader);
    ASSERT_EQ(stored.size(), 16);
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const ExpectedSeed& expected = expectedSeeds().at(static_cast<size_t>(i));
        const ReceiptCategory& category = *stored.at(i);
        SCOPED_TRACE(expected.key);
        // sortOrder is the seed's position in the list, running from 0 for "advertising" to 15 for
        // "other".
        EXPECT_EQ(category.sortOrder(), i);
        EXPECT_EQ(category.seedKey(), std::optional<QString>(q(expected.key)));
        EXPECT_EQ(category.name(), q(expected.name));
        EXPECT_EQ(category.symbolName(), q(expected.symbolName));
        EXPECT_EQ(category.colorHex(), q(expected.colorHex));
        EXPECT_EQ(category.taxLineRaw(),
                  expected.taxLineRaw ? std::optional<QString>(q(expected.taxLineRaw)) : std::nullopt);
        EXPECT_EQ(category.deductiblePercent(), Decimal(expected.deductiblePercent));
        EXPECT_FALSE(category.isArchived());
    }
}

TEST_F(DefaultCategoriesSeeding, seedsOnceEvenWhenAskedAgainOrEveryCategoryWasDeleted)
{
    {
        ModelContext context(*container_);
        ASSERT_EQ(seed(context), 16);
        EXPECT_EQ(seed(context), 0);
    }
    {
        ModelContext context(*container_);
        EXPECT_EQ(seed(context), 0);
        // The fetched list is a separate copy that holds shared pointers, so deleting objects does
        // not disturb the loop.
        for (const auto& category : categories(context))
            context.deleteObject(category);
        ASSERT_TRUE(succeeded(context.save()));
    }
    ModelContext context(*container_);
    // The library is empty again, but the date in its settings row remains. That date decides, so
    // categories a person deleted do not come back.
    EXPECT_EQ(seed(context), 0);
    EXPECT_TRUE(categories(context).isEmpty());
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(DefaultCategoriesSeeding, aLibraryWithCategoriesIsAskedAgainUntilItHasNone)
{
    ASSERT_NO_FATAL_FAILURE(saveSettings(std::nullopt));
    std::shared_ptr<ReceiptCategory> archived;
    {
        ModelContext context(*container_);
        archived =
            ReceiptCategory::make(QStringLiteral("Old"), QStringLiteral("tag"), QStringLiteral("#8E8E93"));
        // An archived category still counts as a category and holds back the seeding.
        archived->setIsArchived(true);
        context.insert(archived);
        ASSERT_TRUE(succeeded(context.save()));
    }
    {
        ModelContext context(*container_);
        EXPECT_EQ(seed(context), 0);
        EXPECT_FALSE(context.hasChanges()) << "nothing inserted, no date written";
        const auto rows = settingsRows(context);
        ASSERT_EQ(rows.size(), 1);
        // Leaving the date unset keeps the question open. Had this call recorded one, the call
        // after the deletion would return 0 instead of 16.
        EXPECT_FALSE(rows.first()->defaultCategoriesSeededAt());
        ASSERT_EQ(categories(context).size(), 1);

        // Deletes the object fetched by this context, not `archived`, which was inserted through
        // an earlier context.
        context.deleteObject(categories(context).first());
        ASSERT_TRUE(succeeded(context.save()));
    }
    ModelContext context(*container_);
    EXPECT_EQ(seed(context), 16);
    const auto rows = settingsRows(context);
    ASSERT_EQ(rows.size(), 1) << "the existing settings row is used";
    EXPECT_EQ(rows.first()->region(), RegionProfile::greece);
    EXPECT_TRUE(rows.first()->defaultCategoriesSeededAt());
}

TEST_F(DefaultCategoriesSeeding, aCategoryNotYetSavedCountsToo)
{
    ModelContext context(*container_);
    context.insert(
        ReceiptCategory::make(QStringLiteral("Mine"), QStringLiteral("tag"), QStringLiteral("#8E8E93")));
    // The insert above is still pending. A check of stored rows alone would find none and add 16
    // seeds beside "Mine", making 17.
    EXPECT_EQ(seed(context), 0);
    EXPECT_EQ(categories(context).size(), 1);
}

TEST_F(DefaultCategoriesSeeding, librariesInOtherLanguagesGetTranslatedNamesWithTheSameKeys)
{
    // Declared before the container, so it is destroyed after it, and the directory is removed
    // only once the store in it has been let go.
    QTemporaryDir otherDir;
    ASSERT_TRUE(otherDir.isValid());
    auto opened =
        ModelContainer::open(otherDir.filePath(QStringLiteral("Library.store")), SchemaV4::schema());
    ASSERT_TRUE(opened.ok());
    std::unique_ptr<ModelContainer> spanishLibrary = std::move(opened).value();

    {
        ModelContext english(*container_);
        ASSERT_EQ(seed(english, "en_GB"), 16);
        ModelContext spanish(*spanishLibrary);
        ASSERT_EQ(seed(spanish, "es_MX"), 16);
    }

    ModelContext english(*container_);
    ModelContext spanish(*spanishLibrary);
    const auto englishRows = categories(english);
    const auto spanishRows = categories(spanish);
    ASSERT_EQ(englishRows.size(), 16);
    ASSERT_EQ(spanishRows.size(), 16);
    for (qsizetype i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        // Only the name depends on the locale. The seed key and tax line are the same in both
        // libraries, so a seed can be recognised whatever its name.
        EXPECT_EQ(spanishRows.at(i)->seedKey(), englishRows.at(i)->seedKey());
        EXPECT_EQ(spanishRows.at(i)->taxLineRaw(), englishRows.at(i)->taxLineRaw());
        EXPECT_EQ(englishRows.at(i)->name(), q(expectedSeeds().at(static_cast<size_t>(i)).name));
        EXPECT_NE(spanishRows.at(i)->name(), englishRows.at(i)->name());
    }
    EXPECT_EQ(spanishRows.at(0)->name(), q("Publicidad"));
    // This name comes from the Mexican table, while "Publicidad" above comes from the general
    // Spanish one, so seeding follows the same fallback as a direct lookup.
    EXPECT_EQ(spanishRows.at(1)->name(), q("Auto y gasolina"));
    EXPECT_EQ(spanishRows.at(15)->name(), q("Otros"));
}

} // namespace
} // namespace qb::core
