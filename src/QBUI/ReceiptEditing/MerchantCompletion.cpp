/*
 * Finds the merchant name to offer while one is being typed. The store first narrows the merchants
 * to those whose name contains the text, in sorted order; ListCellEditor::matchedPrefixLength()
 * then picks the first that begins with it.
 */
#include "MerchantCompletion.h"

#include "ListCellEditor.h"

#include "QBCore/Model/Merchant.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <algorithm>

namespace qb::ui {

namespace {

// Remembered merchants looked at for one completion.
constexpr int fetchLimit = 50;

} // namespace

bool isBlankAfterSpacesAndTabs(const QString& text)
{
    // all_of holds for an empty range, so an empty text is blank too.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

QList<std::shared_ptr<core::Merchant>> merchantsContaining(const QString& text,
                                                           objectstore::ModelContext& context, int limit)
{
    using objectstore::Expression;
    using objectstore::SortDescriptor;
    auto descriptor = objectstore::FetchDescriptor::of<core::Merchant>(
        Expression::standardContains(Expression::root().member(QStringLiteral("name")),
                                     Expression::constant(text)),
        {SortDescriptor{QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}});
    descriptor.fetchLimit = limit;
    auto merchants = context.fetch<core::Merchant>(descriptor);
    // A failed fetch looks the same to the caller as no match.
    return merchants.ok() ? *merchants : QList<std::shared_ptr<core::Merchant>>();
}

std::optional<QString> completeMerchantName(const QString& text, objectstore::ModelContext& context)
{
    // Only this test disregards blanks; the text is searched untrimmed, so a leading space takes
    // part in the match.
    if (isBlankAfterSpacesAndTabs(text))
        return std::nullopt;
    // The limit counts names that merely contain the text: with 50 such names sorted first, a 51st
    // that begins with it is not offered.
    for (const auto& merchant : merchantsContaining(text, context, fetchLimit)) {
        const QString name = merchant->name();
        if (ListCellEditor::matchedPrefixLength(text, name))
            return name;
    }
    return std::nullopt;
}

} // namespace qb::ui
