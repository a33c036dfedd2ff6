#include "Platform/Foundation/Currency.h"

#include <unicode/ucurr.h>

namespace qb::foundation::currency {

namespace {

constexpr int unknownCurrencyDigits = 2;

} // namespace

int fractionDigits(QStringView currencyCode)
{
    // ICU reads only the first three characters ("JPYX" would answer for
    // JPY), so anything but three ASCII letters is unknown up front. Letters
    // are upper-cased as ICU's currency formatting does with the codes it is
    // given.
    if (currencyCode.size() != 3) {
        return unknownCurrencyDigits;
    }
    char16_t code[4] = {};
    for (int i = 0; i < 3; ++i) {
        const char16_t c = currencyCode[i].unicode();
        if (c >= u'a' && c <= u'z') {
            code[i] = char16_t(c - u'a' + u'A');
        } else if (c >= u'A' && c <= u'Z') {
            code[i] = c;
        } else {
            return unknownCurrencyDigits;
        }
    }
    // A code missing from ICU's data gets CLDR's default entry, 2 digits.
    UErrorCode status = U_ZERO_ERROR;
    const int32_t digits = ucurr_getDefaultFractionDigits(code, &status);
    if (U_FAILURE(status) || digits < 0) {
        return unknownCurrencyDigits;
    }
    return digits;
}

} // namespace qb::foundation::currency
