/*
 * Keeps column arrangements in a Defaults store, under keys built from a fixed start, a library
 * suffix and an area of the receipt list. customization() searches from the most specific key to
 * the most general and takes the first value that decodes. saveArea() and resetArea() change the
 * specific end of that search, while useEverywhere() clears it and sets the library-wide value.
 * Named setups are separate: one dictionary per suffix, read, changed and written back whole.
 */
#include "ColumnLayouts.h"

#include "Platform/Foundation/Text.h"
#include "Platform/Foundation/Uuid.h"

#include <QVariantMap>

#include <algorithm>

namespace qb::core {

namespace {

using foundation::Defaults;

QString s(QStringView text)
{
    return text.toString();
}

QString bookKey(const QUuid& book)
{
    // Takes no library suffix, unlike the area keys.
    return s(ColumnLayouts::bookKeyPrefix) + foundation::uuid::toString(book);
}

// The settings key of an area's arrangement (see columnsKey).
QString areaDefaultsKey(QStringView area, QStringView suffix)
{
    // The "all" area adds nothing to the key, so its arrangement is also the library-wide one.
    // Saving it changes what areas without an arrangement of their own fall back to.
    QString key = s(ColumnLayouts::columnsKey).append(suffix);
    if (area != ColumnLayouts::allArea)
        key.append(ColumnLayouts::areaInfix).append(area);
    return key;
}

// A value counts only when it is bytes that decode; anything else is absent.
std::optional<ColumnCustomization> readable(const Defaults& defaults, const QString& key)
{
    const auto bytes = defaults.bytes(key);
    if (!bytes)
        return std::nullopt;
    return ColumnCustomization::fromJson(*bytes);
}

} // namespace

QString ColumnLayouts::areaKey(const ReceiptFilter::Scope& scope)
{
    using Kind = ReceiptFilter::Scope::Kind;
    const auto withID = [&](QStringView kind) {
        // The kind stands before the identifier, so a book and a tag get different keys even with
        // equal identifiers.
        return kind.toString() + u'.' + foundation::uuid::toString(scope.id());
    };
    // Written out rather than taken from the filter's stored form: these keys
    // are a format of their own and must not move with that one.
    switch (scope.kind()) {
    case Kind::all:
        return s(allArea);
    case Kind::needsReview:
        return QStringLiteral("needsReview");
    case Kind::notReimbursed:
        return QStringLiteral("notReimbursed");
    case Kind::missingAttachment:
        return QStringLiteral("missingAttachment");
    case Kind::warranties:
        return QStringLiteral("warranties");
    case Kind::returns:
        return QStringLiteral("returns");
    case Kind::recentlyDeleted:
        return QStringLiteral("recentlyDeleted");
    case Kind::uncategorized:
        return QStringLiteral("uncategorized");
    case Kind::book:
        return withID(u"book");
    case Kind::category:
        return withID(u"category");
    case Kind::tag:
        return withID(u"tag");
    case Kind::folder:
        return withID(u"folder");
    }
    // A new Kind needs a case above: running past the switch is undefined behaviour, and the
    // return after it is no working fallback.
    Q_UNREACHABLE();
    return s(allArea);
}

ColumnCustomization ColumnLayouts::customization(QStringView area, QStringView suffix,
                                                 const std::optional<QUuid>& book, Defaults& defaults)
{
    // Bytes that do not decode count as absent, so a damaged arrangement lets the search go on to
    // the next key instead of ending it.
    if (auto own = readable(defaults, areaDefaultsKey(area, suffix)))
        return *own;
    if (book) {
        if (auto old = readable(defaults, bookKey(*book)))
            return *old;
    }
    if (auto libraryWide = readable(defaults, s(columnsKey).append(suffix)))
        return *libraryWide;

    // Last resort is the key without a suffix. With an empty suffix that is the key just tried, so
    // the arrangement starts out empty here.
    ColumnCustomization taken = readable(defaults, s(columnsKey)).value_or(ColumnCustomization());
    // Shows the paid-with column once. The mark has no suffix, so the first library to get this
    // far uses it up for the others. Only the mark is stored; the changed arrangement is returned,
    // and keeping it is up to the caller.
    if (!defaults.boolean(s(paidWithShownKey)).value_or(false)) {
        defaults.setValue(s(paidWithShownKey), true);
        taken.setVisibility(s(paidWithColumn), true);
    }
    return taken;
}

void ColumnLayouts::saveArea(const ColumnCustomization& arrangement, QStringView area, QStringView suffix,
                             Defaults& defaults)
{
    // An arrangement that cannot be encoded leaves the stored one as it was, and the caller is not
    // told.
    if (const auto bytes = arrangement.jsonEncoded())
        defaults.setValue(areaDefaultsKey(area, suffix), *bytes);
}

void ColumnLayouts::resetArea(QStringView area, QStringView suffix, const std::optional<QUuid>& book,
                              Defaults& defaults)
{
    defaults.remove(areaDefaultsKey(area, suffix));
    // customization() tries the per-book key next, so leaving it would bring the old arrangement
    // back instead of the library-wide one.
    if (book)
        defaults.remove(bookKey(*book));
}

void ColumnLayouts::useEverywhere(const ColumnCustomization& arrangement, QStringView suffix,
                                  Defaults& defaults)
{
    // The prefix ends with the infix, so it matches area keys but not the library-wide key, which
    // is written below. Area keys have to go because customization() prefers them.
    const QString prefix = s(columnsKey).append(suffix).append(areaInfix);
    // Old per-book arrangements belong to the main library alone.
    const bool dropsBookKeys = suffix.isEmpty();
    for (const QString& key : defaults.keys()) {
        if (key.startsWith(prefix) || (dropsBookKeys && key.startsWith(bookKeyPrefix)))
            defaults.remove(key);
    }
    if (const auto bytes = arrangement.jsonEncoded())
        defaults.setValue(s(columnsKey).append(suffix), *bytes);
}

QMap<QString, QByteArray> ColumnLayouts::setups(QStringView suffix, const Defaults& defaults)
{
    const auto stored = defaults.dictionary(s(setupsKey).append(suffix));
    if (!stored)
        return {};
    QMap<QString, QByteArray> result;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        // A single value that is not bytes makes the whole dictionary read as empty, not just that
        // setup.
        if (it.value().typeId() != QMetaType::QByteArray)
            return {};
        result.insert(it.key(), it.value().toByteArray());
    }
    return result;
}

QStringList ColumnLayouts::setupNames(QStringView suffix, const Defaults& defaults)
{
    QStringList names = setups(suffix, defaults).keys();
    // Stable, so names the collation ranks equal keep the map's fixed order.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return foundation::text::localizedStandardCompare(a, b) < 0;
    });
    return names;
}

std::optional<ColumnCustomization> ColumnLayouts::setupNamed(QStringView name, QStringView suffix,
                                                             const Defaults& defaults)
{
    const auto all = setups(suffix, defaults);
    // The name is matched exactly, without trimming. A setup saved as " Taxes " is stored as
    // "Taxes" and is found only under that.
    const auto found = all.constFind(s(name));
    if (found == all.cend())
        return std::nullopt;
    // Bytes that do not decode give nothing too, so a name listed by setupNames() may still yield
    // no arrangement.
    return ColumnCustomization::fromJson(found.value());
}

namespace {

// Replaces the whole dictionary, so callers must pass every setup that is to remain.
void storeSetups(const QMap<QString, QByteArray>& setups, QStringView suffix, Defaults& defaults)
{
    QVariantMap stored;
    for (auto it = setups.cbegin(); it != setups.cend(); ++it)
        stored.insert(it.key(), it.value());
    defaults.setValue(s(ColumnLayouts::setupsKey).append(suffix), stored);
}

} // namespace

void ColumnLayouts::saveSetup(const ColumnCustomization& arrangement, QStringView name, QStringView suffix,
                              Defaults& defaults)
{
    const QString trimmed = foundation::text::trimmedWhiteSpace(name);
    if (trimmed.isEmpty())
        return;
    const auto bytes = arrangement.jsonEncoded();
    if (!bytes)
        return;
    auto all = setups(suffix, defaults);
    // A setup already stored under the trimmed name is replaced.
    all.insert(trimmed, *bytes);
    storeSetups(all, suffix, defaults);
}

void ColumnLayouts::deleteSetup(QStringView name, QStringView suffix, Defaults& defaults)
{
    auto all = setups(suffix, defaults);
    // An unknown name removes nothing, and the same setups are written back.
    all.remove(s(name));
    storeSetups(all, suffix, defaults);
}

} // namespace qb::core
