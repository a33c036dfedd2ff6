#include "TaxIDValidator.h"

#include "Platform/Foundation/RegularExpression.h"
#include "Platform/Foundation/Text.h"

#include <QChar>

namespace qb::core::TaxIDValidator {

using foundation::RegularExpression;

namespace {

bool isASCIIDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Unicode space separators (Zs) and the tab. Line breaks stay: a text that
// ends in one is not a clean identifier, and the shape tests then fail on it.
// Every Zs character lies in the BMP, so code units suffice.
bool isTrimmedSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmedSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedSpace(text[begin]))
        ++begin;
    while (end > begin && isTrimmedSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Compiled once on first use; function-local statics initialise thread-safely
// and the expressions are usable from any thread.
const RegularExpression& usEINPattern()
{
    static const RegularExpression pattern(QStringLiteral("[0-9]{2}-?[0-9]{7}"));
    return pattern;
}

const RegularExpression& euVATPattern()
{
    static const RegularExpression pattern(QStringLiteral("[A-Z]{2}[0-9A-Z]{2,13}"));
    return pattern;
}

} // namespace

Result validate(QStringView text, RegionProfile region)
{
    const QString normalized = foundation::text::upperCased(trimmedSpacesAndTabs(text));

    if (region == RegionProfile::greece || normalized.startsWith(u"EL") || normalized.startsWith(u"GR")) {
        const QString digits = digitsOnly(normalized);
        if (digits.size() == 9)
            return isValidGreekAFM(digits) ? Result::valid(Kind::greekAFM) : Result::invalid(Kind::greekAFM);
        // Any other count of digits ("GR123") is no AFM; try the other shapes.
    }
    if (matchesUSEIN(normalized))
        return Result::valid(Kind::usEIN);
    if (matchesEUVAT(normalized))
        return Result::valid(Kind::euVAT);
    return Result::unrecognized();
}

bool isValidGreekAFM(QStringView text)
{
    if (text.size() != 9)
        return false;
    int digits[9];
    bool allZero = true;
    for (qsizetype i = 0; i < 9; ++i) {
        if (!isASCIIDigit(text[i]))
            return false;
        digits[i] = text[i].unicode() - u'0';
        allZero = allZero && digits[i] == 0;
    }
    if (allZero)
        return false;
    // Each of the first eight digits weighs two to the power of its distance
    // from the ninth.
    int sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += digits[i] << (8 - i);
    // A remainder of 10 gives check digit 0.
    return (sum % 11) % 10 == digits[8];
}

bool matchesUSEIN(QStringView text)
{
    return usEINPattern().matchesWhole(text);
}

bool matchesEUVAT(QStringView text)
{
    QString compact = text.toString();
    compact.remove(QChar(u' '));
    if (!euVATPattern().matchesWhole(compact))
        return false;
    // The pattern guarantees at least four characters, spaces aside; a space
    // among the first two splits the country prefix.
    if (text.size() < 2 || !text[0].isLetter() || !text[1].isLetter())
        return false;
    for (QChar c : text.sliced(2)) {
        if (isASCIIDigit(c))
            return true;
    }
    return false;
}

QString digitsOnly(QStringView text)
{
    QString digits;
    for (QChar c : text) {
        if (isASCIIDigit(c))
            digits.append(c);
    }
    return digits;
}

} // namespace qb::core::TaxIDValidator
