/*
 * Completes a typed merchant name from the remembered ones: the store narrows by containment and
 * sorts, then a prefix test in memory picks the first name that fits.
 */
#include "MerchantCompletion.h"

#include "ListCellEditor.h"

#include "QBCore/Model/Merchant.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

namespace qb::ui {

namespace {

// Remembered merchants looked at for one completion.
constexpr int fetchLimit = 50;

bool blankAfterSpacesAndTabs(const QString& text)
{
    // Also true for empty text, since all_of holds on an empty range.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

} // namespace

std::optional<QString> completeMerchantName(const QString& text, objectstore::ModelContext& context)
{
    using objectstore::Expression;
    using objectstore::SortDescriptor;
    if (blankAfterSpacesAndTabs(text))
        return std::nullopt;
    // Containment is wider than the prefix wanted here, so the results are only candidates for the
    // loop below.
    auto descriptor = objectstore::FetchDescriptor::of<core::Merchant>(
        Expression::standardContains(Expression::root().member(QStringLiteral("name")),
                                     Expression::constant(text)),
        {SortDescriptor{QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}});
    // Counts names that merely contain the text, before the prefix test.
    descriptor.fetchLimit = fetchLimit;
    const auto merchants = context.fetch<core::Merchant>(descriptor);
    if (!merchants.ok())
        return std::nullopt;
    for (const auto& merchant : *merchants) {
        const QString name = merchant->name();
        if (ListCellEditor::matchedPrefixLength(text, name))
            return name;
    }
    return std::nullopt;
}

} // namespace qb::ui
