#pragma once

#include <QString>
#include <QStringView>

namespace qb::extraction {

// The reading pipeline of one attachment.
class ReceiptExtractor {
public:
    // The currency to store for a read code: a read "USD" in a library whose
    // base currency is another dollar stays "USD" only when the text says
    // "USD" or "US$".
    static QString currencyCode(const QString& readCode, const QString& baseCurrency,
                                QStringView recognizedText);
};

} // namespace qb::extraction
