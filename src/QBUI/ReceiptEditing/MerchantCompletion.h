#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace qb::objectstore {
class ModelContext;
} // namespace qb::objectstore

namespace qb::core {
class Merchant;
} // namespace qb::core

namespace qb::ui {

// The inline completion of a typed merchant name, shared by the list's
// merchant cell and the receipt editor's merchant field: of the first 50
// remembered merchants whose name contains the text (ignoring case,
// diacritics and width), by name in the person's order, the first name
// that begins with the text compared the same way. None for a text empty
// after trimming spaces and tabs, when no name begins with it, or when the
// fetch fails. On the context's thread.
std::optional<QString> completeMerchantName(const QString& text, objectstore::ModelContext& context);

// The remembered merchants whose name contains `text` (ignoring case,
// diacritics and width), by name in the person's order, at most `limit`;
// empty when the fetch fails. On the context's thread.
QList<std::shared_ptr<core::Merchant>> merchantsContaining(const QString& text,
                                                           objectstore::ModelContext& context, int limit);

// True for a text of nothing but spaces and tabs (line breaks count as text).
bool isBlankAfterSpacesAndTabs(const QString& text);

} // namespace qb::ui
