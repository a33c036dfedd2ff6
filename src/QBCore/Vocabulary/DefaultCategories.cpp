/*
 * Gives a library its starting categories, once. A constant table holds them as plain values, and
 * the seeding function turns each row into a stored category in the caller's context. Two checks
 * come first, and either can end the call with 0: the seeding date on the settings row, then the
 * count of existing categories. The date is set in the same context just before the save, so a
 * single save call carries both the categories and the mark that they were made.
 */
#include "DefaultCategories.h"

#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Vocabulary/CoreStrings.h"

#include "Platform/Foundation/Date.h"

namespace qb::core::DefaultCategories {

QString Seed::localizedName(const foundation::Locale& locale) const
{
    return CoreStrings::localized(name, locale);
}

const QList<Seed>& seeds()
{
    // The lambda runs once, during the first call; later calls return a reference to the same
    // list, so references to its elements stay valid.
    static const QList<Seed> all = [] {
        auto seed = [](const char16_t* key, const char16_t* name, const char16_t* symbolName,
                       const char16_t* colorHex, std::optional<TaxLine> taxLine, int deductiblePercent) {
            return Seed{QString::fromUtf16(key),
                        QString::fromUtf16(name),
                        QString::fromUtf16(symbolName),
                        QString::fromUtf16(colorHex),
                        taxLine,
                        foundation::Decimal(deductiblePercent)};
        };
        // A row's position becomes its category's sort order and its key is stored with the
        // category, so moving a row or renaming a key makes newly seeded libraries differ from
        // those seeded before. For example, "meals" is the eleventh row: it gets sort order 10 and
        // a deductible share of 50. The last three rows have no tax line and a share of 0.
        return QList<Seed>{
            seed(u"advertising", u"Advertising", u"megaphone", u"#FF9F0A", TaxLine::scheduleCAdvertising,
                 100),
            seed(u"carAndTruck", u"Car & Fuel", u"fuelpump", u"#FF453A", TaxLine::scheduleCCarAndTruck, 100),
            seed(u"insurance", u"Insurance", u"shield.lefthalf.filled", u"#5E5CE6",
                 TaxLine::scheduleCInsurance, 100),
            seed(u"professionalServices", u"Professional Services", u"briefcase", u"#64D2FF",
                 TaxLine::scheduleCLegalAndProfessional, 100),
            seed(u"office", u"Office", u"paperclip", u"#0A84FF", TaxLine::scheduleCOffice, 100),
            seed(u"rent", u"Rent & Leases", u"building.2", u"#AC8E68", TaxLine::scheduleCRentOtherProperty,
                 100),
            seed(u"repairs", u"Repairs & Maintenance", u"wrench.and.screwdriver", u"#8E8E93",
                 TaxLine::scheduleCRepairsAndMaintenance, 100),
            seed(u"supplies", u"Supplies", u"shippingbox", u"#30D158", TaxLine::scheduleCSupplies, 100),
            seed(u"software", u"Software & Subscriptions", u"app.badge", u"#BF5AF2", TaxLine::scheduleCOther,
                 100),
            seed(u"travel", u"Travel", u"airplane", u"#0A84FF", TaxLine::scheduleCTravel, 100),
            seed(u"meals", u"Business Meals", u"fork.knife", u"#FF9F0A", TaxLine::scheduleCMeals, 50),
            seed(u"utilities", u"Phone & Utilities", u"bolt", u"#FFD60A", TaxLine::scheduleCUtilities, 100),
            seed(u"medical", u"Medical & HSA", u"cross.case", u"#FF375F", TaxLine::medical, 100),
            seed(u"groceries", u"Groceries", u"cart", u"#30D158", std::nullopt, 0),
            seed(u"household", u"Household", u"house", u"#AC8E68", std::nullopt, 0),
            seed(u"other", u"Other", u"tag", u"#8E8E93", std::nullopt, 0),
        };
    }();
    return all;
}

objectstore::StoreResult<int> seedIfNeeded(objectstore::ModelContext& context,
                                           const foundation::Locale& locale)
{
    auto settings = LibrarySettings::fetchOrCreate(context, RegionProfile::unitedStates);
    if (!settings)
        return settings.error();
    // The date alone decides here, before any counting: a library whose categories were all
    // deleted after seeding does not get them back.
    if ((*settings)->defaultCategoriesSeededAt())
        return 0;

    // Categories made before seeding was first considered (an import, sync)
    // mean the person has a vocabulary already: ask again later instead.
    auto existing = context.fetchCount(objectstore::FetchDescriptor::of<ReceiptCategory>());
    // A failed count must not pass for an empty library, or the defaults could be added beside
    // existing categories.
    if (!existing)
        return existing.error();
    if (*existing != 0)
        return 0;

    const QList<Seed>& all = seeds();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Seed& seed = all.at(i);
        // The name is looked up now and stored as text, so a later change of locale does not
        // rename the category through this code; the seed key stays the same in every language.
        auto category = ReceiptCategory::make(seed.localizedName(locale), seed.symbolName, seed.colorHex);
        category->setTaxLine(seed.taxLine);
        category->setDeductiblePercent(seed.deductiblePercent);
        category->setSortOrder(i);
        category->setSeedKey(seed.key);
        context.insert(category);
    }
    (*settings)->setDefaultCategoriesSeededAt(foundation::Date::now());

    const objectstore::StoreStatus saved = context.save();
    if (!saved.ok())
        return saved.error();
    return static_cast<int>(all.size());
}

} // namespace qb::core::DefaultCategories
