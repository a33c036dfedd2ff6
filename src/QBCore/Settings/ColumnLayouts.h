#pragma once

#include "QBCore/Queries/ReceiptFilter.h"
#include "QBCore/Settings/ColumnCustomization.h"

#include "Platform/Foundation/Defaults/Defaults.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <optional>

// The receipt table's column arrangements in the settings: one per list area
// of a library, a library-wide one that areas without their own fall back
// to, and named setups per library. Operations without state; each reads the
// store at the call. `suffix` is the library's settings suffix (empty for
// the main library). No operation reports an error: a stored value that
// does not read counts as absent, and an arrangement that does not encode
// stores nothing. Called on the main thread.
namespace qb::core::ColumnLayouts {

// The arrangement of the area "all" of a library, and the library-wide one:
// columnsKey + suffix. Other areas: columnsKey + suffix + areaInfix + area.
inline constexpr QStringView columnsKey = u"receiptColumns";
inline constexpr QStringView areaInfix = u".area.";
// Per-book arrangements of earlier versions, + book identifier (no suffix):
// read and removed, never written.
inline constexpr QStringView bookKeyPrefix = u"receiptColumns.book.";
// Named setups of a library, + suffix: a dictionary of name to bytes.
inline constexpr QStringView setupsKey = u"receiptColumnSetups";
// Application-wide one-time switch: the Paid With column was made visible.
inline constexpr QStringView paidWithShownKey = u"PaidWithColumnShown33";
inline constexpr QStringView paidWithColumn = u"payment";
inline constexpr QStringView allArea = u"all";

// The area key of a list scope: the scope's case name ("all",
// "needsReview", ...), or for a book, category, tag or folder the case name,
// "." and the identifier as upper-case hyphenated text.
QString areaKey(const ReceiptFilter::Scope& scope);

// The arrangement for a list area: the area's own, else the old per-book one
// when `book` is given, else the library-wide one, else the application-wide
// columnsKey, else the empty arrangement. Only when it falls through to the
// application-wide key or the empty arrangement, and only the first time in
// the application (paidWithShownKey), is the Paid With column made visible
// in the result; the result is not stored.
ColumnCustomization customization(QStringView area, QStringView suffix, const std::optional<QUuid>& book,
                                  foundation::Defaults& defaults = foundation::Defaults::standard());
// Stores the arrangement as the area's own.
void saveArea(const ColumnCustomization& arrangement, QStringView area, QStringView suffix,
              foundation::Defaults& defaults = foundation::Defaults::standard());
// Removes the area's own arrangement and, when `book` is given, the old
// per-book one.
void resetArea(QStringView area, QStringView suffix, const std::optional<QUuid>& book,
               foundation::Defaults& defaults = foundation::Defaults::standard());
// Removes every area's own arrangement of the library (and, for the main
// library, every old per-book one), then stores the arrangement as the
// library-wide one. Named setups stay.
void useEverywhere(const ColumnCustomization& arrangement, QStringView suffix,
                   foundation::Defaults& defaults = foundation::Defaults::standard());

// The named setups of the library; empty when the stored value is missing,
// not a dictionary, or holds any value that is not bytes.
QMap<QString, QByteArray> setups(QStringView suffix,
                                 const foundation::Defaults& defaults = foundation::Defaults::standard());
// The setup names in display order: the localized standard comparison of
// the current locale (case ignored, digits by numeric value).
QStringList setupNames(QStringView suffix,
                       const foundation::Defaults& defaults = foundation::Defaults::standard());
// The arrangement saved under exactly `name`; nothing when there is none or
// it does not read.
std::optional<ColumnCustomization>
setupNamed(QStringView name, QStringView suffix,
           const foundation::Defaults& defaults = foundation::Defaults::standard());
// Saves the arrangement under `name` trimmed of white space, replacing a
// setup of that name; nothing happens when the trimmed name is empty.
void saveSetup(const ColumnCustomization& arrangement, QStringView name, QStringView suffix,
               foundation::Defaults& defaults = foundation::Defaults::standard());
// Removes the setup named exactly `name` (no trimming) and stores the setups
// again, also when none was removed.
void deleteSetup(QStringView name, QStringView suffix,
                 foundation::Defaults& defaults = foundation::Defaults::standard());

} // namespace qb::core::ColumnLayouts
