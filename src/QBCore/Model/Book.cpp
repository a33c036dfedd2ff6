/*
 * Defines the accessors from the field list and converts the target rule between its enum and
 * stored text.
 */
#include "Book.h"

#include "Platform/Foundation/RawEnum.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"
#include "QBCore/Model/ReceiptCategory.h"

namespace qb::core {

QB_MODEL_FIELD_DEFINITIONS(Book, QB_BOOK_FIELDS)

std::shared_ptr<Book> Book::make(const QString& name, std::optional<qint64> year)
{
    std::shared_ptr<Book> object(new Book());
    object->setName(name);
    object->setYear(year);
    return object;
}

TargetRule Book::targetRule() const
{
    // The match is exact: "electronicpaymentsonly" in lower case names no case, so the fallback
    // gives `all`.
    return foundation::fromRaw<TargetRule>(targetRuleRaw()).value_or(TargetRule::all);
}

void Book::setTargetRule(TargetRule rule)
{
    setTargetRuleRaw(foundation::rawValue(rule));
}

} // namespace qb::core
