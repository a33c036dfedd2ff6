/*
 * Fetches the rows of one model type, unfiltered and sorted, through a shared template that the
 * three public functions call with their own sort order.
 */
#include "FilingLists.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/ReceiptCategory.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

namespace qb::ui::FilingLists {

using objectstore::FetchDescriptor;
using objectstore::SortDescriptor;

namespace {

template <typename Model>
QList<std::shared_ptr<Model>> fetched(objectstore::ModelContext& context, std::vector<SortDescriptor> order)
{
    auto rows = context.fetch<Model>(FetchDescriptor::of<Model>(std::nullopt, std::move(order)));
    // A failed fetch is not reported: to the caller it looks the same as a library without such
    // rows.
    return rows.ok() ? *rows : QList<std::shared_ptr<Model>>();
}

// Names only settle ties: Travel and Food at 1 and Office at 0 come out as Office, Food, Travel.
std::vector<SortDescriptor> orderThenName()
{
    return {SortDescriptor{QStringLiteral("sortOrder"), true},
            SortDescriptor{QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}};
}

} // namespace

QList<std::shared_ptr<core::ReceiptCategory>> categories(objectstore::ModelContext& context)
{
    return fetched<core::ReceiptCategory>(context, orderThenName());
}

QList<std::shared_ptr<core::Book>> books(objectstore::ModelContext& context)
{
    return fetched<core::Book>(context, orderThenName());
}

// Ties go by createdAt rather than by name, so renaming a type leaves its place in the list.
QList<std::shared_ptr<core::DocumentType>> documentTypes(objectstore::ModelContext& context)
{
    return fetched<core::DocumentType>(context, {SortDescriptor{QStringLiteral("sortOrder"), true},
                                                 SortDescriptor{QStringLiteral("createdAt"), true}});
}

} // namespace qb::ui::FilingLists
