/*
 * Prepares a library for an import of receipts: it settles region and currency, then finds or
 * makes the categories, books and merchants that the receipts will point to. organize() runs an
 * Organizing object over one context without autosave, and run() saves once, after the last step.
 * Categories come first because books and merchants refer to them, and books come before the
 * search for receipts that have none. The result is a set of persistent identifiers keyed by
 * legacy identifier or merchant key, while the counts go into the report.
 */
#include "ImportReport.h"
#include "LegacyCategoryStyle.h"
#include "LegacyImporter.h"
#include "LegacyLibrary.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/LibrarySettings.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Money.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/TaxIDValidator.h"
#include "QBCore/Queries/TextMatching.h"

#include "Platform/ObjectStore/ModelContext.h"

#include <QMap>

#include <algorithm>
#include <map>

namespace qb::legacyimport {

namespace {

using objectstore::FetchDescriptor;
using objectstore::ModelContext;
using objectstore::StoreResult;

// Stored as the legacy identifier of the book for receipts without an account. A later run finds
// that book by this text, so changing it would lead to a second one.
const QString unassignedKey = QStringLiteral("quillbin2:unassigned");

// A missing name and a blank one both become empty, so callers need a single test.
QString trimmedName(const std::optional<QString>& name)
{
    return name ? name->trimmed() : QString();
}

// Code-point order, not UTF-16 order, for keys and names.
bool codePointLess(const QString& a, const QString& b)
{
    // The two orders differ above U+FFFF: U+1F600 starts with the unit D83D and would sort before
    // U+FF21 in UTF-16, but comes after it here.
    return a.toStdU32String() < b.toStdU32String();
}

// Trimmed of spaces and tabs only, as the predecessor trimmed owner names
// and tax IDs.
QString trimSpacesAndTabs(const QString& text)
{
    // Text of nothing but spaces and tabs leaves start equal to end, which gives an empty result.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

// What the templates and receipts sharing one merchant key say about that merchant. makeMerchants
// fills it and makeMerchant picks the name and tax ID from it.
struct MerchantGroup {
    // Set when a template has this key; if several do, the last one read stays.
    std::optional<LegacyTemplate> preset;
    QHash<QString, qint64> nameCounts;
    // The first tax ID that is not blank, kept as written, with its surrounding spaces.
    std::optional<QString> firstTaxID;

    void add(const std::optional<QString>& name, const std::optional<QString>& taxID)
    {
        // Names are counted in trimmed form but with their case, so "Shop" and "SHOP" are separate
        // entries even under one key.
        const QString trimmed = trimmedName(name);
        if (!trimmed.isEmpty())
            ++nameCounts[trimmed];
        if (!firstTaxID && taxID && !trimSpacesAndTabs(*taxID).isEmpty())
            firstTaxID = *taxID;
    }
    std::optional<QString> mostCommonName() const
    {
        std::optional<QString> best;
        qint64 bestCount = 0;
        // A hash is walked in no fixed order, so ties need a rule of their own. With "Beta" and
        // "Alpha" both seen twice, "Alpha" wins whichever comes up first.
        for (auto it = nameCounts.begin(); it != nameCounts.end(); ++it) {
            if (!best || it.value() > bestCount ||
                (it.value() == bestCount && codePointLess(it.key(), *best))) {
                best = it.key();
                bestCount = it.value();
            }
        }
        return best;
    }
};

// Turns models bound to this run's context into identifiers, with which importReceipt looks the
// objects up in its own context.
template <typename Model>
QHash<QString, objectstore::PersistentIdentifier>
persistentIDs(const QHash<QString, std::shared_ptr<Model>>& models)
{
    QHash<QString, objectstore::PersistentIdentifier> ids;
    for (auto it = models.begin(); it != models.end(); ++it)
        ids.insert(it.key(), it.value()->persistentModelID());
    return ids;
}

// Joins the parts that are not blank with one space: " Anna" and none give "Anna". With both blank
// the result is empty, which makeBook turns into no owner.
QString ownerName(const std::optional<QString>& first, const std::optional<QString>& last)
{
    QStringList parts;
    for (const auto& part : {first, last}) {
        if (!part)
            continue;
        const QString text = trimSpacesAndTabs(*part);
        if (!text.isEmpty())
            parts.append(text);
    }
    return parts.join(u' ');
}

} // namespace

// Trimming serves the test alone; text that passes is returned with its spaces.
std::optional<QString> nonBlank(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

// A Greek locale decides at once. Otherwise the tax IDs are weighed, and only if they do not point
// to Greece does the locale choose between Spain, the United States and generic. A United States
// locale with mostly valid Greek numbers therefore gives Greece.
core::RegionProfile LegacyImporter::chooseRegion(const QLocale& locale, const QStringList& taxIDs)
{
    // A locale without a territory leaves the code empty, so it matches no country below.
    const QString region = locale.territory() == QLocale::AnyTerritory
                               ? QString()
                               : QLocale::territoryToCode(locale.territory());
    if (region == QLatin1String("GR"))
        return core::RegionProfile::greece;
    qint64 nine = 0;
    qint64 valid = 0;
    for (const QString& taxID : taxIDs) {
        const QString digits = core::TaxIDValidator::digitsOnly(taxID);
        // Numbers of another length count neither for nor against Greece.
        if (digits.size() != 9)
            continue;
        ++nine;
        if (core::TaxIDValidator::isValidGreekAFM(digits))
            ++valid;
    }
    // At least two valid numbers and at least 60 percent of the nine-digit ones: 3 of 4 pass,
    // since 3 is above 2.4, while 2 of 4 do not. A single valid number is too few, even at 100
    // percent.
    if (valid >= 2 && static_cast<double>(valid) >= 0.6 * static_cast<double>(nine))
        return core::RegionProfile::greece;
    if (region == QLatin1String("ES"))
        return core::RegionProfile::spain;
    if (region == QLatin1String("US"))
        return core::RegionProfile::unitedStates;
    return core::RegionProfile::generic;
}

// Digits take precedence, so receipts with the same tax number belong together whatever name they
// carry. Grouping, the match with existing merchants and importReceipt all use this key, so a
// change here must suit all three.
std::optional<QString> LegacyImporter::merchantKey(const std::optional<QString>& name,
                                                   const std::optional<QString>& taxID)
{
    const QString digits = taxID ? core::TaxIDValidator::digitsOnly(*taxID) : QString();
    // The prefixes keep the two sorts of key apart: a merchant whose name is a number cannot meet
    // one with that tax number.
    if (!digits.isEmpty())
        return QStringLiteral("tax:") + digits;
    const QString folded = core::foldForMatching(name.value_or(QString()));
    // With neither digits nor a name there is no key, and such a receipt gets no merchant.
    if (folded.isEmpty())
        return std::nullopt;
    return QStringLiteral("name:") + folded;
}

std::optional<qint64> LegacyImporter::mostFrequentAutofillMode(const QList<qint64>& modes)
{
    // The map is walked from the lowest mode up, and a later one must be strictly more frequent to
    // win. The modes 2, 0, 2, 0, 1 give 0, which ties with 2 at two uses. An empty list gives
    // none.
    std::map<qint64, qint64> counts;
    for (qint64 mode : modes)
        ++counts[mode];
    std::optional<qint64> best;
    qint64 bestCount = 0;
    for (const auto& [mode, count] : counts) {
        if (count > bestCount) {
            best = mode;
            bestCount = count;
        }
    }
    return best;
}

namespace {

using Failure = std::optional<objectstore::StoreError>;

// One organize run: the library's settings, categories, books and merchants,
// found again or made in one context, each step counting in the report.
class Organizing {
public:
    Organizing(const LegacyImporter& importer, const LegacyLibrary& library, ModelContext& context,
               ImportReport& report)
        : importer_(importer)
        , library_(library)
        , context_(context)
        , report_(report)
    {}

    // The steps depend on this order. A failure in any of them returns before the save, so nothing
    // inserted so far reaches the store through this context.
    StoreResult<LegacyImporter::IDs> run()
    {
        if (Failure failed = settleRegion())
            return *failed;
        if (Failure failed = makeCategories())
            return *failed;
        if (Failure failed = makeBooks())
            return *failed;
        noteAutofillMode();
        if (Failure failed = findUnassignedBook())
            return *failed;
        if (Failure failed = makeMerchants())
            return *failed;
        if (auto saved = context_.save(); !saved.ok())
            return saved.error();
        // Identifiers are collected after the save has succeeded, so the caller never gets any
        // from a run that failed to save.
        ids_.categories = persistentIDs(categories_);
        ids_.books = persistentIDs(books_);
        ids_.merchants = persistentIDs(merchants_);
        // Left unset when each receipt has a known book.
        if (unassigned_)
            ids_.unassigned = unassigned_->persistentModelID();
        return ids_;
    }

private:
    // Region and base currency: a merge keeps the library's; a first run
    // takes them from the tax numbers and the locale.
    Failure settleRegion()
    {
        std::shared_ptr<core::LibrarySettings> settings;
        // This branch reads the settings and sets neither region nor currency.
        if (importer_.mode == LegacyImporter::Mode::merge) {
            auto current = core::LibrarySettings::current(context_, core::RegionProfile::unitedStates);
            if (!current)
                return current.error();
            settings = *current;
        } else {
            // One entry per receipt or template, not per distinct number, so a merchant with many
            // receipts weighs more in the choice of region.
            QStringList taxIDs;
            for (const LegacyReceipt& receipt : library_.receipts) {
                if (receipt.merchantTaxID)
                    taxIDs.append(*receipt.merchantTaxID);
            }
            for (const LegacyTemplate& preset : library_.templates) {
                if (preset.taxID)
                    taxIDs.append(*preset.taxID);
            }
            const QLocale& locale = importer_.defaultsLocale;
            const core::RegionProfile region = LegacyImporter::chooseRegion(locale, taxIDs);
            auto current = core::LibrarySettings::current(context_, region);
            if (!current)
                return current.error();
            settings = *current;
            settings->setRegion(region);
            // Greece gets the euro even when it was chosen by tax numbers under another locale.
            // Elsewhere the locale's ISO code is used, or USD if it has none.
            const QString localeCurrency = locale.currencySymbol(QLocale::CurrencyIsoCode);
            settings->setBaseCurrencyCode(
                region == core::RegionProfile::greece
                    ? QStringLiteral("EUR")
                    : (localeCurrency.isEmpty() ? QStringLiteral("USD") : localeCurrency));
        }
        // Read back from the settings in both modes; importReceipt creates each receipt in this
        // currency.
        report_.region = settings->region();
        report_.currencyCode = settings->baseCurrencyCode();
        return std::nullopt;
    }

    // Categories, matched by folded name.
    Failure makeCategories()
    {
        auto existingCategories =
            context_.fetch<core::ReceiptCategory>(FetchDescriptor::of<core::ReceiptCategory>());
        if (!existingCategories)
            return existingCategories.error();
        // If two existing categories share a folded name, the later one fetched replaces the
        // earlier as the match.
        QHash<QString, std::shared_ptr<core::ReceiptCategory>> categoriesByName;
        for (const auto& category : *existingCategories)
            categoriesByName.insert(LegacyCategoryStyle::matchKey(category->name()), category);
        for (const LegacyCategory& legacy : library_.categories) {
            QString name = trimmedName(legacy.name);
            // Nameless categories share this fallback, so a second one merges into the first
            // instead of making another.
            if (name.isEmpty())
                name = QStringLiteral("Category");
            const QString key = LegacyCategoryStyle::matchKey(name);
            // A found category keeps its own style and order; the legacy identifier is merely
            // mapped to it.
            if (auto found = categoriesByName.value(key)) {
                categories_.insert(legacy.legacyID, found);
                ++report_.categoriesMerged;
                continue;
            }
            const LegacyCategoryStyle::Style style = LegacyCategoryStyle::style(name);
            auto category = core::ReceiptCategory::make(name, style.symbol, style.color);
            category->setLegacyID(legacy.legacyID);
            // The number of distinct names known so far, taken before this one is added: with 5
            // already there, the first new category gets 5 and the next 6.
            category->setSortOrder(categoriesByName.size());
            context_.insert(category);
            // Registered at once, so that a later legacy category with the same folded name merges
            // with this one.
            categoriesByName.insert(key, category);
            categories_.insert(legacy.legacyID, category);
            ++report_.categoriesCreated;
        }
        return std::nullopt;
    }
    // Gives null for a missing identifier and for one that no category in the library has.
    std::shared_ptr<core::ReceiptCategory> categoryFor(const std::optional<QString>& id) const
    {
        return id ? categories_.value(*id) : nullptr;
    }

    // Assumes: categories made. Books, found again by their legacy
    // identifier; a new book's name is made unique among them.
    Failure makeBooks()
    {
        auto existingBooks = context_.fetch<core::Book>(FetchDescriptor::of<core::Book>());
        if (!existingBooks)
            return existingBooks.error();
        // Books without a legacy identifier are left out: they are not matched, and their names do
        // not count as taken.
        QHash<QString, std::shared_ptr<core::Book>> booksByLegacyID;
        for (const auto& book : *existingBooks) {
            if (book->legacyID())
                booksByLegacyID.insert(*book->legacyID(), book);
        }
        QSet<QString> namesTaken;
        for (const auto& book : std::as_const(booksByLegacyID))
            namesTaken.insert(core::foldForMatching(book->name()));
        // Fixed before the loop, so that the sort order below grows with the created books alone:
        // with 3 found and none created yet, new books get 3, then 4.
        const qint64 existingLegacyBooks = booksByLegacyID.size();
        for (const LegacyBook& legacy : library_.books) {
            // Recorded for found and new books alike, since findUnassignedBook must count
            // neither's receipts as unassigned.
            legacyBookIDs_.insert(legacy.legacyID);
            if (auto found = booksByLegacyID.value(legacy.legacyID)) {
                books_.insert(legacy.legacyID, found);
                ids_.bookNames.insert(legacy.legacyID, found->name());
                continue;
            }
            QString base = trimmedName(legacy.name);
            if (base.isEmpty())
                base = QStringLiteral("Book");
            QString name = base;
            // Names are compared folded, and the number is always added to the base: with "Home"
            // and "Home (2)" taken, the next is "Home (3)", not "Home (2) (2)".
            for (qint64 counter = 2; namesTaken.contains(core::foldForMatching(name)); ++counter)
                name = base + QStringLiteral(" (") + QString::number(counter) + u')';
            if (name != base)
                report_.renamedBooks.append(name);
            namesTaken.insert(core::foldForMatching(name));
            auto book = makeBook(legacy, name, existingLegacyBooks + report_.booksCreated);
            books_.insert(legacy.legacyID, book);
            ids_.bookNames.insert(legacy.legacyID, name);
            ++report_.booksCreated;
        }
        return std::nullopt;
    }
    std::shared_ptr<core::Book> makeBook(const LegacyBook& legacy, const QString& name, qint64 sortOrder)
    {
        // Zero stands for no year here, and below for no target amount.
        std::optional<qint64> year = legacy.year;
        if (year == 0)
            year.reset();
        auto book = core::Book::make(name, year);
        book->setOwnerName(nonBlank(ownerName(legacy.firstName, legacy.lastName)));
        if (legacy.targetRaw && *legacy.targetRaw != 0)
            book->setTargetAmount(core::Money::decimalFromDouble(*legacy.targetRaw, 2));
        book->setNotes(legacy.notes);
        book->setValidatesTaxID(legacy.validatesTaxID.value_or(false));
        book->setSortOrder(sortOrder);
        book->setLegacyID(legacy.legacyID);
        context_.insert(book);
        // The category is already in this context, found or inserted by makeCategories; an unknown
        // identifier sets none.
        book->setDefaultCategory(categoryFor(legacy.defaultCategoryID));
        return book;
    }

    // Counts the books found again as well as the new ones. The winner is reported, not applied to
    // any book.
    void noteAutofillMode()
    {
        QList<qint64> autofillModes;
        for (const LegacyBook& legacy : library_.books) {
            if (legacy.autofillMode)
                autofillModes.append(*legacy.autofillMode);
        }
        report_.autofillMode = LegacyImporter::mostFrequentAutofillMode(autofillModes);
    }

    // Assumes: books made. Receipts without an account go into one book of
    // their own, found again or made.
    Failure findUnassignedBook()
    {
        // Counted anew from zero. A receipt that names an account missing from the library counts
        // too, in line with importReceipt, which sends it to the same book.
        report_.unassignedReceipts = 0;
        for (const LegacyReceipt& receipt : library_.receipts) {
            if (!receipt.bookID || !legacyBookIDs_.contains(*receipt.bookID))
                ++report_.unassignedReceipts;
        }
        // No such receipts, no extra book: nothing is looked up or made.
        if (report_.unassignedReceipts == 0)
            return std::nullopt;
        auto found =
            context_.fetch<core::Book>(FetchDescriptor::of<core::Book>(objectstore::Expression::compare(
                objectstore::Expression::Comparison::equal,
                objectstore::Expression::root().member(QStringLiteral("legacyID")),
                objectstore::Expression::constant(unassignedKey))));
        if (!found)
            return found.error();
        if (!found->isEmpty()) {
            unassigned_ = found->front();
        } else {
            unassigned_ = core::Book::make(importer_.unassignedBookName, std::nullopt);
            unassigned_->setLegacyID(unassignedKey);
            // Far above the running numbers that makeBook hands out, so this book's order stays
            // higher than theirs.
            unassigned_->setSortOrder(4'611'686'018'427'387'903);
            context_.insert(unassigned_);
            ++report_.booksCreated;
        }
        return std::nullopt;
    }

    // Merchants: templates first, then what the receipts name.
    Failure makeMerchants()
    {
        // Ordered by key, so new merchants are made in the same sequence on each run. The
        // comparator must be passed in, because a default-made function pointer would be null.
        std::map<QString, MerchantGroup, decltype(&codePointLess)> groups(&codePointLess);
        // A template does not add to the name counts; its name and tax ID take precedence later,
        // in makeMerchant.
        for (const LegacyTemplate& preset : library_.templates) {
            if (auto key = LegacyImporter::merchantKey(preset.merchantName, preset.taxID))
                groups[*key].preset = preset;
        }
        for (const LegacyReceipt& receipt : library_.receipts) {
            if (auto key = LegacyImporter::merchantKey(receipt.merchantName, receipt.merchantTaxID))
                groups[*key].add(receipt.merchantName, receipt.merchantTaxID);
        }
        auto existingMerchants = context_.fetch<core::Merchant>(FetchDescriptor::of<core::Merchant>());
        if (!existingMerchants)
            return existingMerchants.error();
        // Keyed by the same function as the groups, so a merchant made by an earlier run is met
        // again as long as its key is unchanged.
        QHash<QString, std::shared_ptr<core::Merchant>> merchantsByKey;
        for (const auto& merchant : *existingMerchants) {
            if (auto key = LegacyImporter::merchantKey(merchant->name(), merchant->taxID()))
                merchantsByKey.insert(*key, merchant);
        }
        for (const auto& [key, group] : groups) {
            // A merchant that already exists stays as it is: no template values are copied to it
            // and no counter moves.
            if (auto found = merchantsByKey.value(key))
                merchants_.insert(key, found);
            else
                merchants_.insert(key, makeMerchant(key, group));
        }
        return std::nullopt;
    }
    std::shared_ptr<core::Merchant> makeMerchant(const QString& key, const MerchantGroup& group)
    {
        // The template's name wins, then the receipts' most common one. If receipts gave a tax
        // number and no name, the merchant's name is empty.
        QString name;
        if (group.preset && group.preset->merchantName)
            name = *group.preset->merchantName;
        else
            name = group.mostCommonName().value_or(QString());
        auto merchant = core::Merchant::make(name);
        merchant->setTaxID(group.preset && group.preset->taxID ? group.preset->taxID : group.firstTaxID);
        if (group.preset) {
            merchant->setLegacyID(group.preset->legacyID);
            merchant->setIsPinned(true);
            merchant->setDefaultNotes(group.preset->notes);
            // A zero rate is treated as no default, and so is an amount of zero or less.
            if (group.preset->vatPercent && !group.preset->vatPercent->isZero())
                merchant->setDefaultTaxRate(group.preset->vatPercent);
            if (group.preset->amount && *group.preset->amount > foundation::Decimal(0))
                merchant->setDefaultAmount(group.preset->amount);
            ++report_.templatesConverted;
        } else {
            // No legacy object stands behind a merchant known from receipts alone, so its
            // identifier is built from the key.
            merchant->setLegacyID(QStringLiteral("quillbin2:merchant:") + key);
        }
        context_.insert(merchant);
        if (group.preset)
            merchant->setDefaultCategory(categoryFor(group.preset->categoryID));
        ++report_.merchantsCreated;
        return merchant;
    }

    // The four references are borrowed, so what they refer to must outlive run(); organize() uses
    // the object within a single expression.
    const LegacyImporter& importer_;
    const LegacyLibrary& library_;
    ModelContext& context_;
    ImportReport& report_;
    LegacyImporter::IDs ids_;
    // Keyed by legacy identifier, as are the books; several identifiers may lead to one category
    // after a merge.
    QHash<QString, std::shared_ptr<core::ReceiptCategory>> categories_;
    QHash<QString, std::shared_ptr<core::Book>> books_;
    QSet<QString> legacyBookIDs_;
    std::shared_ptr<core::Book> unassigned_;
    // Keyed by merchantKey, not by legacy identifier, because receipts name their merchant by
    // text.
    QHash<QString, std::shared_ptr<core::Merchant>> merchants_;
};

} // namespace

StoreResult<LegacyImporter::IDs> LegacyImporter::organize(const LegacyLibrary& library,
                                                          objectstore::ModelContainer& container,
                                                          ImportReport& report) const
{
    ModelContext context(container);
    // With autosave off, the save in run() is the only one, and a failed run drops its changes
    // along with the context.
    context.setAutosaveEnabled(false);
    return Organizing(*this, library, context, report).run();
}

} // namespace qb::legacyimport
