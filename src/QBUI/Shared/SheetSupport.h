#pragma once

// Small pieces the sheets, dialogs and receipt menus share: looking an
// object up again by id, the sidebar's order, badges and delete buttons.

#include "QBCore/Queries/IdentifiedByUUID.h"
#include "QBCore/Queries/ReceiptFilter.h"

#include "Platform/ObjectStore/FetchDescriptor.h"
#include "Platform/ObjectStore/ModelContext.h"

#include <QIcon>
#include <QString>
#include <QUuid>

#include <memory>

class QDialog;
class QPushButton;
class QVBoxLayout;

namespace qb::ui::SheetSupport {

// The object of `Model` with the id, or nullptr (also when the fetch fails).
template <typename Model>
std::shared_ptr<Model> fetchByID(objectstore::ModelContext& context, const QUuid& id)
{
    auto found = context.fetch<Model>(objectstore::FetchDescriptor::of<Model>(core::identityPredicate(id)));
    return found.ok() && !found->isEmpty() ? found->first() : nullptr;
}

// How many receipts outside Recently Deleted the book, category or tag of
// `scope` holds, counted by the store without loading them (unsaved changes
// of `context` included); 0 when the count fails.
qint64 liveReceiptCount(objectstore::ModelContext& context, const core::ReceiptFilter::Scope& scope);

// The sort of the sidebar's vocabulary lists: sortOrder, then name in the
// person's locale.
inline std::vector<objectstore::SortDescriptor> sidebarOrder()
{
    using objectstore::SortDescriptor;
    return {SortDescriptor{QStringLiteral("sortOrder"), true},
            SortDescriptor{QStringLiteral("name"), true, SortDescriptor::Comparator::localizedStandard}};
}

// A category's (or document type's) badge drawn as an icon for a picker.
QIcon badgeIcon(const QString& symbolName, const QString& colorHex);

// The books or categories the sidebar lists: those not archived, in the
// sidebar's order.
template <typename Model>
objectstore::FetchDescriptor sidebarQuery()
{
    using objectstore::Expression;
    const Expression notArchived = Expression::compare(
        Expression::Comparison::equal, Expression::root().member(QStringLiteral("isArchived")),
        Expression::constant(false));
    return objectstore::FetchDescriptor::of<Model>(notArchived, sidebarOrder());
}

// Draws `button` as the one that deletes: its title in the signal red; with
// `destructive` false, as an ordinary button again (a button that restores).
void markDestructive(QPushButton* button, bool destructive = true);

// The bottom row of a deleting dialog: "Cancel" (rejects the dialog) and
// the destructive button titled `title`, at the trailing edge, appended to
// `column`. Neither answers Return.
struct DeleteButtons {
    QPushButton* cancel;
    QPushButton* destructive;
};
DeleteButtons addDeleteButtons(QDialog& dialog, QVBoxLayout& column, const QString& title);

} // namespace qb::ui::SheetSupport
