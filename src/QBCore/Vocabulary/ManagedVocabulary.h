#pragma once

#include "QBCore/Vocabulary/MerchantLinks.h"

#include "Platform/Foundation/Defaults/Defaults.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>

namespace qb::core {

class Merchant;
class ReceiptTag;

// The rules behind the settings window's vocabulary panes that are no
// widget's business: which rows a filter lets through, the numbering of
// ordered lists, the name of a new tag, the live receipts of tags, the names
// of merchants the person deleted, and the merchant merge with the smart
// folders that follow it.
//
// Nothing here saves or registers an undo step; the panes do both, once per
// action of the person. Operations that fetch fail with the store's error
// before they change anything. Use on the thread of the context.

// The folded names of every merchant deleted in the Merchants pane: one list
// for the whole application (no library suffix), sorted, without duplicates,
// never shortened. The pane creates no merchant for these names when it
// links receipts; a merchant made elsewhere may bring one back.
namespace DeletedMerchantNames {

inline constexpr QStringView key = u"deletedMerchantNames";

// The stored names; absent, or anything but a list of texts, reads as none.
// A list with entries that are no text keeps its texts.
QSet<QString> read(const foundation::Defaults& defaults);
// Adds the merchant's name and other names, folded by foldForMatching (an
// empty result too), and writes the whole list back in ascending order.
void remember(const Merchant& merchant, foundation::Defaults& defaults);

} // namespace DeletedMerchantNames

namespace VocabularyLists {

// Whether a row named `name` shows under a filter whose folded form (by
// foldForMatching) is `foldedFilter`: always for an empty filter, otherwise
// when the folded name contains it as plain text.
bool passesFilter(QStringView name, const QString& foldedFilter);

// The `sortOrder` an item added to an ordered list gets: the largest of
// `orders` plus 1, and 1 for an empty list.
qint64 nextSortOrder(const QList<qint64>& orders);

// The positions of a list of `count` items after the items at `sources` are
// moved to `destination` (a position in the list before the move, 0 to
// `count`), keeping their order: element i of the answer is the position the
// item now at i had before. Sources outside the list are ignored; no sources
// give the list unchanged.
QList<int> movedPositions(int count, const QList<int>& sources, int destination);

// The name New Tag gives: `base` when no tag has that name (existingTag),
// else `base` followed by a space and 2, 3, ... until one is free. A failed
// lookup stops the search at the name reached.
QString freeTagName(const QString& base, objectstore::ModelContext& context);

// The tag's receipts outside Recently Deleted.
qint64 liveReceiptCount(const ReceiptTag& tag);
// The receipts outside Recently Deleted that carry any of the tags, each
// counted once.
qint64 liveReceiptCount(const QList<std::shared_ptr<ReceiptTag>>& tags);

// Every merchant text of smart folders' and saved searches' stored filters
// (the merchant token, and rules on the merchant field, at any depth) that
// folds (foldForMatching) to one of `oldNames` becomes `newName`. Filters
// that do not decode, or that hold no such text, keep their bytes. Folders or
// searches that cannot be fetched count as none.
void repointMerchantFilters(const QStringList& oldNames, const QString& newName,
                            objectstore::ModelContext& context);

// The merchant form's commit of a new name: LibraryActions::mergeMerchants,
// and when that merged the merchant into another one, the smart folders that
// named the merged merchant (its name or one of its other names) name the
// merchant it went into. Fails with mergeMerchants' error, before anything
// changed.
objectstore::StoreResult<LibraryActions::MerchantMerge>
renameOrMergeMerchant(const std::shared_ptr<Merchant>& merchant, const QString& name,
                      objectstore::ModelContext& context);

// What the Merchants pane does when it is shown: links every confirmed,
// live receipt with a merchant name but no merchant
// (LibraryActions::linkReceiptsToMerchants), creating the missing merchants
// except those whose folded name the person deleted before. Answers the
// number of merchants created; fails, changing nothing, when a fetch fails.
objectstore::StoreResult<qint64> linkReceiptsForPane(objectstore::ModelContext& context,
                                                     const foundation::Defaults& defaults);

// Whether linkReceiptsForPane would change anything: some confirmed, live
// receipt with a merchant name but no merchant has a name a merchant has
// (its name or an other name), or one that the person did not delete. It
// reads values only, no objects, so that it can run in a context of its own
// on a worker thread; it sees what is saved. Fails with a fetch's error.
objectstore::StoreResult<bool> receiptsNeedLinking(objectstore::ModelContext& context,
                                                   const QSet<QString>& deletedNames);

} // namespace VocabularyLists

} // namespace qb::core
