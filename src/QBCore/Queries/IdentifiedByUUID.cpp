// The identity predicates of the classes that adopt IdentifiedByUUID, kept
// together so that they stay one rule: the object's `id` equals the UUID.

#include "IdentifiedByUUID.h"

#include "QBCore/Model/Book.h"
#include "QBCore/Model/Folder.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptAttachment.h"
#include "QBCore/Model/ReceiptCategory.h"
#include "QBCore/Model/ReceiptTag.h"

namespace qb::core {

using objectstore::Expression;
using objectstore::Predicate;

Predicate identityPredicate(const QUuid& id)
{
    // The property is named by text, so the compiler does not notice when a model's `id` is
    // renamed; this name must change with it.
    return Expression::compare(Expression::Comparison::equal, Expression::root().member(QStringLiteral("id")),
                               Expression::constant(id));
}

// Forwards to the shared test, as the other six classes below do, so a change to
// identityPredicate() reaches all seven at once.
Predicate Book::idPredicate(const QUuid& id)
{
    return identityPredicate(id);
}

Predicate Receipt::idPredicate(const QUuid& id)
{
    return identityPredicate(id);
}

Predicate ReceiptCategory::idPredicate(const QUuid& id)
{
    return identityPredicate(id);
}

Predicate ReceiptTag::idPredicate(const QUuid& id)
{
    return identityPredicate(id);
}

Predicate Merchant::idPredicate(const QUuid& id)
{
    return identityPredicate(id);
}

Predicate ReceiptAttachment::idPredicate(const QUuid& id)
{
    return identityPredicate(id);
}

Predicate Folder::idPredicate(const QUuid& id)
{
    return identityPredicate(id);
}

// Stops the build when one of the seven loses its idPredicate() or returns a type other than
// Predicate. A class that newly adopts the concept needs its definition above and its name here.
static_assert(IdentifiedByUUID<Book> && IdentifiedByUUID<Receipt> && IdentifiedByUUID<ReceiptCategory> &&
              IdentifiedByUUID<ReceiptTag> && IdentifiedByUUID<Merchant> &&
              IdentifiedByUUID<ReceiptAttachment> && IdentifiedByUUID<Folder>);

} // namespace qb::core
