/*
 * Creates categories and translates their optional tax line between stored text and enumeration.
 */
#include "ReceiptCategory.h"

#include "Platform/Foundation/RawEnum.h"
#include "QBCore/Model/Book.h"
#include "QBCore/Model/DocumentType.h"
#include "QBCore/Model/Merchant.h"
#include "QBCore/Model/Receipt.h"

namespace qb::core {

QB_MODEL_FIELD_DEFINITIONS(ReceiptCategory, QB_RECEIPT_CATEGORY_FIELDS)

std::shared_ptr<ReceiptCategory> ReceiptCategory::make(const QString& name, const QString& symbolName,
                                                       const QString& colorHex)
{
    std::shared_ptr<ReceiptCategory> object(new ReceiptCategory());
    object->setName(name);
    object->setSymbolName(symbolName);
    object->setColorHex(colorHex);
    return object;
}

std::optional<TaxLine> ReceiptCategory::taxLine() const
{
    const std::optional<QString> raw = taxLineRaw();
    if (!raw)
        return std::nullopt;
    // There is no fallback case: an unrecognised text gives nothing, which
    // Receipt::syncBusinessFlagWithCategory() relies on to keep its flag.
    return foundation::fromRaw<TaxLine>(*raw);
}

void ReceiptCategory::setTaxLine(std::optional<TaxLine> line)
{
    // The explicit optional gives both branches a common type; without it the conditional would
    // not compile.
    setTaxLineRaw(line ? std::optional<QString>(foundation::rawValue(*line)) : std::nullopt);
}

} // namespace qb::core
