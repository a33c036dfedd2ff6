/*
 * Runs each fuzzer input through the amount parser, the Greek tax ID check and the stored receipt
 * reader. Only the amount's result is compared; the other two calls merely have to return,
 * whatever the bytes.
 */
#include "QBCore/Model/ExtractedReceipt.h"
#include "QBCore/Model/Money.h"
#include "QBCore/Model/TaxIDValidator.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto amount = qb::core::Money::parseAmount(text)) {
        // An amount read once reads again from its own text.
        if (amount->isNaN() || qb::core::Money::parseAmount(amount->toString()) != amount)
            std::abort();
    }
    (void)qb::core::TaxIDValidator::validate(text, qb::core::RegionProfile::greece);
    (void)qb::core::ExtractedReceipt::fromStoredData(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    return 0;
}
