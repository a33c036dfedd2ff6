#pragma once

#include "Platform/Foundation/Locale.h"
#include "Platform/SearchIndex/SearchIndex.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

namespace qb::core {
class Receipt;
}

namespace qb::ui {

class LibraryModel;

// Receipts in the system's search index. A library's items share its
// library key ("main", or a library file's id as upper-case UUID text) as
// their domain; an item's identifier is the key, "/" and the receipt's id.
namespace ReceiptSpotlight {

// Recognised text beyond this many characters stays out of an item.
inline constexpr qsizetype recognizedTextLimit = 20000;

QString itemIdentifier(const QString& libraryKey, const QUuid& receiptID);

// (library key, receipt id) of an item identifier: leading "/" are skipped,
// the key runs to the next "/" and the rest must be exactly a UUID text;
// nothing otherwise.
std::optional<std::pair<QString, QUuid>> receiptID(const QString& identifier);

// What a search result shows of `receipt`: its trimmed merchant name, or
// "Receipt"; and its date, total, category and, when not empty,
// `libraryName`, joined by middle dots. Any thread, the receipt's context's.
QString title(const core::Receipt& receipt);
QString description(const core::Receipt& receipt, const std::optional<QString>& libraryName,
                    const foundation::Locale& locale = foundation::Locale::current());

// The item of `receipt`, read in the receipt's own context (its related
// records included). `libraryName`, when not empty, ends the description.
// Any thread, the receipt's context's.
searchindex::SearchableItem makeItem(const core::Receipt& receipt, const QString& libraryKey,
                                     const std::optional<QString>& libraryName,
                                     const foundation::Locale& locale = foundation::Locale::current());

// Every item of the application, all libraries at once; the answer is not
// awaited.
void removeAllItems(searchindex::SearchIndex& index = searchindex::SearchIndex::standard());

// Opens a chosen search result: `resolve` brings the key's library forward
// and gives its model (nothing: stop). A receipt still in the library is
// revealed; one that is gone loses its item, without a message. GUI thread.
using Resolver = std::function<LibraryModel*(const QString& libraryKey)>;
void openItem(const QString& identifier, const Resolver& resolve,
              searchindex::SearchIndex& index = searchindex::SearchIndex::standard());

} // namespace ReceiptSpotlight

} // namespace qb::ui
