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

const QString unassignedKey = QStringLiteral("quillbin2:unassigned");

QString trimmedName(const std::optional<QString>& name)
{
    return name ? name->trimmed() : QString();
}

// Code-point order, not UTF-16 order, for keys and names.
bool codePointLess(const QString& a, const QString& b)
{
    return a.toStdU32String() < b.toStdU32String();
}

// Trimmed of spaces and tabs only, as the predecessor trimmed owner names
// and tax IDs.
QString trimSpacesAndTabs(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start);
}

struct MerchantGroup {
    std::optional<LegacyTemplate> preset;
    QHash<QString, qint64> nameCounts;
    std::optional<QString> firstTaxID;

    void add(const std::optional<QString>& name, const std::optional<QString>& taxID)
    {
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

template <typename Model>
QHash<QString, objectstore::PersistentIdentifier>
persistentIDs(const QHash<QString, std::shared_ptr<Model>>& models)
{
    QHash<QString, objectstore::PersistentIdentifier> ids;
    for (auto it = models.begin(); it != models.end(); ++it)
        ids.insert(it.key(), it.value()->persistentModelID());
    return ids;
}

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

std::optional<QString> nonBlank(const std::optional<QString>& text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

core::RegionProfile LegacyImporter::chooseRegion(const QLocale& locale, const QStringList& taxIDs)
{
    const QString region = locale.territory() == QLocale::AnyTerritory
                               ? QString()
                               : QLocale::territoryToCode(locale.territory());
    if (region == QLatin1String("GR"))
        return core::RegionProfile::greece;
    qint64 nine = 0;
    qint64 valid = 0;
    for (const QString& taxID : taxIDs) {
        const QString digits = core::TaxIDValidator::digitsOnly(taxID);
        if (digits.size() != 9)
            continue;
        ++nine;
        if (core::TaxIDValidator::isValidGreekAFM(digits))
            ++valid;
    }
    if (valid >= 2 && static_cast<double>(valid) >= 0.6 * static_cast<double>(nine))
        return core::RegionProfile::greece;
    if (region == QLatin1String("ES"))
        return core::RegionProfile::spain;
    if (region == QLatin1String("US"))
        return core::RegionProfile::unitedStates;
    return core::RegionProfile::generic;
}

std::optional<QString> LegacyImporter::merchantKey(const std::optional<QString>& name,
                                                   const std::optional<QString>& taxID)
{
    const QString digits = taxID ? core::TaxIDValidator::digitsOnly(*taxID) : QString();
    if (!digits.isEmpty())
        return QStringLiteral("tax:") + digits;
    const QString folded = core::foldForMatching(name.value_or(QString()));
    if (folded.isEmpty())
        return std::nullopt;
    return QStringLiteral("name:") + folded;
}

std::optional<qint64> LegacyImporter::mostFrequentAutofillMode(const QList<qint64>& modes)
{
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

StoreResult<LegacyImporter::IDs> LegacyImporter::organize(const LegacyLibrary& library,
                                                          objectstore::ModelContainer& container,
                                                          ImportReport& report) const
{
    ModelContext context(container);
    context.setAutosaveEnabled(false);

    // Region and base currency.
    std::shared_ptr<core::LibrarySettings> settings;
    if (mode == Mode::merge) {
        auto current = core::LibrarySettings::current(context, core::RegionProfile::unitedStates);
        if (!current)
            return current.error();
        settings = *current;
    } else {
        QStringList taxIDs;
        for (const LegacyReceipt& receipt : library.receipts) {
            if (receipt.merchantTaxID)
                taxIDs.append(*receipt.merchantTaxID);
        }
        for (const LegacyTemplate& preset : library.templates) {
            if (preset.taxID)
                taxIDs.append(*preset.taxID);
        }
        const core::RegionProfile region = chooseRegion(defaultsLocale, taxIDs);
        auto current = core::LibrarySettings::current(context, region);
        if (!current)
            return current.error();
        settings = *current;
        settings->setRegion(region);
        const QString localeCurrency = defaultsLocale.currencySymbol(QLocale::CurrencyIsoCode);
        settings->setBaseCurrencyCode(
            region == core::RegionProfile::greece
                ? QStringLiteral("EUR")
                : (localeCurrency.isEmpty() ? QStringLiteral("USD") : localeCurrency));
    }
    report.region = settings->region();
    report.currencyCode = settings->baseCurrencyCode();

    // Categories, matched by folded name.
    auto existingCategories =
        context.fetch<core::ReceiptCategory>(FetchDescriptor::of<core::ReceiptCategory>());
    if (!existingCategories)
        return existingCategories.error();
    QHash<QString, std::shared_ptr<core::ReceiptCategory>> categoriesByName;
    for (const auto& category : *existingCategories)
        categoriesByName.insert(LegacyCategoryStyle::matchKey(category->name()), category);
    QHash<QString, std::shared_ptr<core::ReceiptCategory>> categories;
    for (const LegacyCategory& legacy : library.categories) {
        QString name = trimmedName(legacy.name);
        if (name.isEmpty())
            name = QStringLiteral("Category");
        const QString key = LegacyCategoryStyle::matchKey(name);
        if (auto found = categoriesByName.value(key)) {
            categories.insert(legacy.legacyID, found);
            ++report.categoriesMerged;
            continue;
        }
        const LegacyCategoryStyle::Style style = LegacyCategoryStyle::style(name);
        auto category = core::ReceiptCategory::make(name, style.symbol, style.color);
        category->setLegacyID(legacy.legacyID);
        category->setSortOrder(categoriesByName.size());
        context.insert(category);
        categoriesByName.insert(key, category);
        categories.insert(legacy.legacyID, category);
        ++report.categoriesCreated;
    }
    auto categoryFor = [&](const std::optional<QString>& id) -> std::shared_ptr<core::ReceiptCategory> {
        return id ? categories.value(*id) : nullptr;
    };

    // Books, found again by their legacy identifier.
    auto existingBooks = context.fetch<core::Book>(FetchDescriptor::of<core::Book>());
    if (!existingBooks)
        return existingBooks.error();
    QHash<QString, std::shared_ptr<core::Book>> booksByLegacyID;
    for (const auto& book : *existingBooks) {
        if (book->legacyID())
            booksByLegacyID.insert(*book->legacyID(), book);
    }
    QSet<QString> namesTaken;
    for (const auto& book : std::as_const(booksByLegacyID))
        namesTaken.insert(core::foldForMatching(book->name()));
    const qint64 existingLegacyBooks = booksByLegacyID.size();
    QHash<QString, std::shared_ptr<core::Book>> books;
    IDs ids;
    QSet<QString> legacyBookIDs;
    for (const LegacyBook& legacy : library.books) {
        legacyBookIDs.insert(legacy.legacyID);
        if (auto found = booksByLegacyID.value(legacy.legacyID)) {
            books.insert(legacy.legacyID, found);
            ids.bookNames.insert(legacy.legacyID, found->name());
            continue;
        }
        QString base = trimmedName(legacy.name);
        if (base.isEmpty())
            base = QStringLiteral("Book");
        QString name = base;
        for (qint64 counter = 2; namesTaken.contains(core::foldForMatching(name)); ++counter)
            name = base + QStringLiteral(" (") + QString::number(counter) + u')';
        if (name != base)
            report.renamedBooks.append(name);
        namesTaken.insert(core::foldForMatching(name));
        std::optional<qint64> year = legacy.year;
        if (year == 0)
            year.reset();
        auto book = core::Book::make(name, year);
        book->setOwnerName(nonBlank(ownerName(legacy.firstName, legacy.lastName)));
        if (legacy.targetRaw && *legacy.targetRaw != 0)
            book->setTargetAmount(core::Money::decimalFromDouble(*legacy.targetRaw, 2));
        book->setNotes(legacy.notes);
        book->setValidatesTaxID(legacy.validatesTaxID.value_or(false));
        book->setSortOrder(existingLegacyBooks + report.booksCreated);
        book->setLegacyID(legacy.legacyID);
        context.insert(book);
        book->setDefaultCategory(categoryFor(legacy.defaultCategoryID));
        books.insert(legacy.legacyID, book);
        ids.bookNames.insert(legacy.legacyID, name);
        ++report.booksCreated;
    }

    QList<qint64> autofillModes;
    for (const LegacyBook& legacy : library.books) {
        if (legacy.autofillMode)
            autofillModes.append(*legacy.autofillMode);
    }
    report.autofillMode = mostFrequentAutofillMode(autofillModes);

    // Receipts without an account go into one book of their own.
    report.unassignedReceipts = 0;
    for (const LegacyReceipt& receipt : library.receipts) {
        if (!receipt.bookID || !legacyBookIDs.contains(*receipt.bookID))
            ++report.unassignedReceipts;
    }
    std::shared_ptr<core::Book> unassigned;
    if (report.unassignedReceipts > 0) {
        auto found =
            context.fetch<core::Book>(FetchDescriptor::of<core::Book>(objectstore::Expression::compare(
                objectstore::Expression::Comparison::equal,
                objectstore::Expression::root().member(QStringLiteral("legacyID")),
                objectstore::Expression::constant(unassignedKey))));
        if (!found)
            return found.error();
        if (!found->isEmpty()) {
            unassigned = found->front();
        } else {
            unassigned = core::Book::make(unassignedBookName, std::nullopt);
            unassigned->setLegacyID(unassignedKey);
            unassigned->setSortOrder(4'611'686'018'427'387'903);
            context.insert(unassigned);
            ++report.booksCreated;
        }
    }

    // Merchants: templates first, then what the receipts name.
    std::map<QString, MerchantGroup, decltype(&codePointLess)> groups(&codePointLess);
    for (const LegacyTemplate& preset : library.templates) {
        if (auto key = merchantKey(preset.merchantName, preset.taxID))
            groups[*key].preset = preset;
    }
    for (const LegacyReceipt& receipt : library.receipts) {
        if (auto key = merchantKey(receipt.merchantName, receipt.merchantTaxID))
            groups[*key].add(receipt.merchantName, receipt.merchantTaxID);
    }
    auto existingMerchants = context.fetch<core::Merchant>(FetchDescriptor::of<core::Merchant>());
    if (!existingMerchants)
        return existingMerchants.error();
    QHash<QString, std::shared_ptr<core::Merchant>> merchantsByKey;
    for (const auto& merchant : *existingMerchants) {
        if (auto key = merchantKey(merchant->name(), merchant->taxID()))
            merchantsByKey.insert(*key, merchant);
    }
    QHash<QString, std::shared_ptr<core::Merchant>> merchants;
    for (const auto& [key, group] : groups) {
        if (auto found = merchantsByKey.value(key)) {
            merchants.insert(key, found);
            continue;
        }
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
            if (group.preset->vatPercent && !group.preset->vatPercent->isZero())
                merchant->setDefaultTaxRate(group.preset->vatPercent);
            if (group.preset->amount && *group.preset->amount > foundation::Decimal(0))
                merchant->setDefaultAmount(group.preset->amount);
            ++report.templatesConverted;
        } else {
            merchant->setLegacyID(QStringLiteral("quillbin2:merchant:") + key);
        }
        context.insert(merchant);
        if (group.preset)
            merchant->setDefaultCategory(categoryFor(group.preset->categoryID));
        merchants.insert(key, merchant);
        ++report.merchantsCreated;
    }

    if (auto saved = context.save(); !saved.ok())
        return saved.error();
    ids.categories = persistentIDs(categories);
    ids.books = persistentIDs(books);
    ids.merchants = persistentIDs(merchants);
    if (unassigned)
        ids.unassigned = unassigned->persistentModelID();
    return ids;
}

} // namespace qb::legacyimport
