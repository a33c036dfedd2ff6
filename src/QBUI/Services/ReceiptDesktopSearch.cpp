/*
 * Answers the desktop's search from the receipts of the libraries that have joined. Search and
 * describe first turn the weakly held libraries into strong ones on the caller's thread, then read
 * them on a worker, with one model context per library, and hand the list to the callback. With
 * nothing to read, or with the setting off, the callback gets an empty list before the call
 * returns. A chosen result goes to the open handler or, without one, through the resolver.
 */
#include "ReceiptDesktopSearch.h"

#include "SpotlightSetting.h"

#include "QBUI/Shared/BackgroundWork.h"
#include "QBUI/WindowModel/LibraryModel.h"

#include "QBCore/Model/Receipt.h"
#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Queries/ReceiptPredicates.h"
#include "QBCore/Queries/TextMatching.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QHash>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcDesktopSearchReceipts, "com.marrowfen.Quillbin.DesktopSearch")

namespace qb::ui {

namespace {

using searchindex::DesktopSearchResult;
using ResultList = std::vector<DesktopSearchResult>;

// A library as a search reads it: taken on the GUI thread, read off it.
struct OpenLibrary {
    QString key;
    // Strong, so the container cannot go away while a worker reads it, even if its library is
    // removed meanwhile.
    std::shared_ptr<objectstore::ModelContainer> container;
    std::optional<QString> name;
};

// Found by a word of the merchant's name ranks above found elsewhere.
constexpr double merchantRelevance = 0.9;
constexpr double otherRelevance = 0.6;

// The one selection behind both calls: search passes words and no tokens, describe an empty text
// and a token with the wanted ids. The scope is the same for both.
objectstore::Predicate liveReceipts(const QString& text, const QList<core::ReceiptFilter::Token>& tokens)
{
    return core::ReceiptPredicates::predicate(
        core::ReceiptFilter(core::ReceiptFilter::Scope::all(), text, tokens),
        foundation::Calendar::current().gregorianEquivalent());
}

DesktopSearchResult resultOf(const core::Receipt& receipt, const OpenLibrary& library,
                             const foundation::Locale& locale, double relevance)
{
    return DesktopSearchResult{ReceiptSpotlight::itemIdentifier(library.key, receipt.id()),
                               ReceiptSpotlight::title(receipt),
                               ReceiptSpotlight::description(receipt, library.name, locale),
                               ReceiptDesktopSearch::iconName(), relevance};
}

// The live receipts of `library` that `predicate` selects, newest first, at
// most `limit`. A failed read finds nothing there. In a context of its own,
// on the calling thread.
QList<std::shared_ptr<core::Receipt>> fetchReceipts(const OpenLibrary& library,
                                                    objectstore::ModelContext& context,
                                                    const objectstore::Predicate& predicate,
                                                    std::optional<int> limit)
{
    auto descriptor = objectstore::FetchDescriptor::of<core::Receipt>(
        predicate, {objectstore::SortDescriptor{QStringLiteral("purchaseDate"), false},
                    objectstore::SortDescriptor{QStringLiteral("createdAt"), false}});
    // No value means no limit, as describe asks, since its predicate already names the receipts it
    // wants.
    descriptor.fetchLimit = limit;
    auto fetched = context.fetch<core::Receipt>(descriptor);
    if (!fetched) {
        qCWarning(lcDesktopSearchReceipts).noquote()
            << "Searching the library" << library.key << "failed:" << fetched.error().description();
        return {};
    }
    return *fetched;
}

} // namespace

ReceiptDesktopSearch::ReceiptDesktopSearch(Resolver resolve, foundation::Defaults& defaults, QObject* parent)
    : QObject(parent)
    , resolve_(std::move(resolve))
    , defaults_(defaults)
{}

// Erases before it appends, so a key occurs at most once and a library that joins again moves to
// the end. The order matters: search fills its list library by library, so the last ones may not
// be read at all.
void ReceiptDesktopSearch::addLibrary(const QString& key,
                                      const std::shared_ptr<objectstore::ModelContainer>& container,
                                      LibraryName name)
{
    std::erase_if(libraries_, [&](const Library& library) { return library.key == key; });
    libraries_.push_back(Library{key, container, std::move(name)});
}

void ReceiptDesktopSearch::removeLibrary(const QString& key, const objectstore::ModelContainer* container)
{
    // The container is compared as well as the key, so a late removal for an old container leaves
    // alone the library that has since joined under the same key.
    std::erase_if(libraries_, [&](const Library& library) {
        return library.key == key && library.container.lock().get() == container;
    });
}

QStringList ReceiptDesktopSearch::libraryKeys() const
{
    QStringList keys;
    for (const Library& library : libraries_)
        keys.append(library.key);
    return keys;
}

namespace {

// The libraries whose containers are still there, with their names now.
std::vector<OpenLibrary> openLibraries(const auto& libraries)
{
    // The list is taken as auto because its element type is private to ReceiptDesktopSearch and
    // cannot be named out here.
    std::vector<OpenLibrary> open;
    for (const auto& library : libraries) {
        if (auto container = library.container.lock())
            open.push_back(
                OpenLibrary{library.key, std::move(container), library.name ? library.name() : std::nullopt});
    }
    return open;
}

} // namespace

void ReceiptDesktopSearch::search(const QStringList& terms, Results done)
{
    std::vector<OpenLibrary> libraries = openLibraries(libraries_);
    if (terms.isEmpty() || libraries.empty() || !SpotlightSetting::isEnabled(defaults_)) {
        done({});
        return;
    }
    QStringList folded;
    for (const QString& term : terms)
        folded.append(core::foldForMatching(term));
    // The worker gets its own copies, the predicate and the locale included, and touches no member
    // of this object, so libraries may join or leave while it reads.
    BackgroundWork::runInBackground(
        this, 0,
        [libraries = std::move(libraries), predicate = liveReceipts(terms.join(u' '), {}),
         locale = foundation::Locale::current(), folded]() {
            const int limit = static_cast<int>(searchindex::DesktopSearchService::maxResults);
            ResultList results;
            for (const OpenLibrary& library : libraries) {
                // The limit is for all libraries together, and each is asked only for what is left
                // of it: were the limit 10 and the first library gave 7, the second would be asked
                // for 3.
                if (std::ssize(results) >= limit)
                    break;
                objectstore::ModelContext context(*library.container);
                for (const auto& receipt :
                     fetchReceipts(library, context, predicate, limit - static_cast<int>(results.size()))) {
                    const QString merchant =
                        core::foldForMatching(receipt->merchantName().value_or(QString()));
                    // Every word must occur in the merchant's name, in any order and also inside
                    // longer words. For the terms "blue" and "cafe", the merchant "blue door cafe"
                    // gives 0.9, while "blue door" with "cafe" found elsewhere in the receipt
                    // gives 0.6.
                    const bool byMerchant =
                        std::all_of(folded.cbegin(), folded.cend(),
                                    [&](const QString& word) { return merchant.contains(word); });
                    results.push_back(
                        resultOf(*receipt, library, locale, byMerchant ? merchantRelevance : otherRelevance));
                }
            }
            return results;
        },
        std::move(done));
}

void ReceiptDesktopSearch::describe(const QStringList& identifiers, Results done)
{
    std::vector<OpenLibrary> libraries = openLibraries(libraries_);
    if (libraries.empty() || !SpotlightSetting::isEnabled(defaults_)) {
        done({});
        return;
    }
    // The receipts asked for, by library key.
    QHash<QString, QList<QUuid>> asked;
    for (const QString& identifier : identifiers) {
        if (const auto read = ReceiptSpotlight::receiptID(identifier))
            asked[read->first].append(read->second);
    }
    // Drops libraries nobody asked about, so no context is opened for them.
    std::erase_if(libraries, [&](const OpenLibrary& library) { return !asked.contains(library.key); });
    if (libraries.empty()) {
        done({});
        return;
    }
    std::vector<std::pair<OpenLibrary, objectstore::Predicate>> reads;
    for (OpenLibrary& library : libraries) {
        // Built before the library is moved into the list, since it still needs the key.
        const auto predicate =
            liveReceipts(QString(), {core::ReceiptFilter::Token::receipts(asked[library.key])});
        reads.emplace_back(std::move(library), predicate);
    }
    BackgroundWork::runInBackground(
        this, 0,
        [reads = std::move(reads), identifiers, locale = foundation::Locale::current()]() {
            // Each result under the identifier it was asked by, in that order.
            QHash<QString, DesktopSearchResult> found;
            for (const auto& [library, predicate] : reads) {
                objectstore::ModelContext context(*library.container);
                for (const auto& receipt : fetchReceipts(library, context, predicate, std::nullopt)) {
                    DesktopSearchResult result = resultOf(*receipt, library, locale, otherRelevance);
                    found.insert(result.identifier, std::move(result));
                }
            }
            ResultList results;
            // Walks the identifiers as asked: one asked twice gets two results, and one that
            // cannot be read or whose receipt was not found gets none.
            for (const QString& identifier : identifiers) {
                const auto read = ReceiptSpotlight::receiptID(identifier);
                if (!read)
                    continue;
                // Written afresh from its parts, as the asked spelling may differ from the key
                // used above. The result then gets the asked spelling back, so the caller can
                // match it.
                const auto match =
                    found.constFind(ReceiptSpotlight::itemIdentifier(read->first, read->second));
                if (match == found.constEnd())
                    continue;
                DesktopSearchResult result = *match;
                result.identifier = identifier;
                results.push_back(std::move(result));
            }
            return results;
        },
        std::move(done));
}

void ReceiptDesktopSearch::activate(const QString& identifier)
{
    if (!SpotlightSetting::isEnabled(defaults_))
        return;
    if (openItem_)
        openItem_(identifier);
    else
        ReceiptSpotlight::openItem(identifier, resolve_);
}

void ReceiptDesktopSearch::showSearch(const QStringList& terms)
{
    if (!SpotlightSetting::isEnabled(defaults_) || !resolve_)
        return;
    // The words go to the library under "main", whichever library had matches, joined by spaces as
    // search joins them. Without a model nothing happens.
    if (LibraryModel* model = resolve_(QStringLiteral("main")))
        model->setSearchText(terms.join(u' '));
}

} // namespace qb::ui
