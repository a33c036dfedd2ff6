#include "ReceiptExtractor.h"

#include "Platform/Foundation/Text.h"

#include <QSet>

namespace qb::extraction {

namespace {

// Currencies written with a plain "$" in their own countries.
const QSet<QString>& dollarSignCodes()
{
    static const QSet<QString> codes{
        QStringLiteral("USD"), QStringLiteral("CAD"), QStringLiteral("AUD"), QStringLiteral("NZD"),
        QStringLiteral("SGD"), QStringLiteral("HKD"), QStringLiteral("TWD"), QStringLiteral("MXN"),
        QStringLiteral("BSD"), QStringLiteral("BBD"), QStringLiteral("BZD"), QStringLiteral("BMD"),
        QStringLiteral("BND"), QStringLiteral("KYD"), QStringLiteral("FJD"), QStringLiteral("GYD"),
        QStringLiteral("JMD"), QStringLiteral("LRD"), QStringLiteral("NAD"), QStringLiteral("SBD"),
        QStringLiteral("SRD"), QStringLiteral("TTD"), QStringLiteral("XCD"), QStringLiteral("ZWL"),
    };
    return codes;
}

} // namespace

QString ReceiptExtractor::currencyCode(const QString& readCode, const QString& baseCurrency,
                                       QStringView recognizedText)
{
    const QLatin1String usd("USD");
    if (readCode != usd || baseCurrency == usd || !dollarSignCodes().contains(baseCurrency)) {
        return readCode;
    }
    // A "$" read in a library kept in another dollar is that dollar, unless
    // the text names the US dollar outright.
    const QString upper = foundation::text::upperCased(recognizedText);
    if (upper.contains(usd) || upper.contains(QLatin1String("US$"))) {
        return readCode;
    }
    return baseCurrency;
}

} // namespace qb::extraction
