/*
 * Builds repeatable till texts and receipts for the benchmarks. The first call to tillTexts fills
 * a pool of 500 texts that lives until the program ends, and tillReceipt picks from that pool by
 * number. Whichever call comes first pays for the filling, so a benchmark needs one before its
 * timed part.
 */
#include "ReceiptTexts.h"

#include "QBCore/Model/Receipt.h"

#include <random>

namespace qb::bench {

const QStringList& tillTexts()
{
    static const QStringList texts = [] {
        // The fixed seed gives the same texts on every run. Adding, dropping or reordering a draw
        // changes all the text after it.
        std::mt19937 rng(11);
        const QStringList items = {QStringLiteral("MILK 1L"),         QStringLiteral("SOURDOUGH BREAD"),
                                   QStringLiteral("EGGS 12"),         QStringLiteral("ORGANIC BANANAS"),
                                   QStringLiteral("CHEDDAR 200G"),    QStringLiteral("COFFEE BEANS"),
                                   QStringLiteral("OLIVE OIL 500ML"), QStringLiteral("TOMATOES KG"),
                                   QStringLiteral("PASTA 500G"),      QStringLiteral("DISH SOAP"),
                                   QStringLiteral("PAPER TOWELS"),    QStringLiteral("YOGURT 4PK"),
                                   QStringLiteral("CRÈME FRAÎCHE"),   QStringLiteral("APPLES GALA"),
                                   QStringLiteral("RICE 2KG")};
        QStringList out;
        for (int t = 0; t < 500; ++t) {
            QString text = QStringLiteral("CORNER MARKET #%1\n1200 MAIN STREET\nSPRINGFIELD, IL 62701\n"
                                          "TEL (217) 555-0147\n\nCASHIER: %2   REG: 04\n\n")
                               .arg(t)
                               .arg(rng() % 90 + 10);
            long long cents = 0;
            // The size is checked before each item line, so the body ends at or just past 1800
            // characters and the footer comes on top.
            while (text.size() < 1800) {
                const long long price = static_cast<long long>(rng() % 2500 + 49);
                cents += price;
                // The name is padded on the right to 18 characters and the cents to two digits: a
                // price of 1205 prints as 12.05. Only this last amount counts towards the total;
                // quantity and unit price are separate draws.
                text += QStringLiteral("%1  %2 x %3   %4.%5\n")
                            .arg(items[static_cast<qsizetype>(rng() % items.size())], -18)
                            .arg(rng() % 3 + 1)
                            .arg(rng() % 900 + 100)
                            .arg(price / 100)
                            .arg(price % 100, 2, 10, QLatin1Char('0'));
            }
            // Both places marked %1 and %2 are filled by the same argument. The percent sign after
            // 8.25 has no digit behind it, so it stays as text.
            text += QStringLiteral("\nSUBTOTAL   %1.%2\nTAX 8.25%\nTOTAL   %1.%2\nVISA ****4821\n"
                                   "AUTH 0%3\nTHANK YOU FOR SHOPPING WITH US\n")
                        .arg(cents / 100)
                        .arg(cents % 100, 2, 10, QLatin1Char('0'))
                        .arg(rng() % 90000 + 10000);
            out << text;
        }
        return out;
    }();
    return texts;
}

std::shared_ptr<core::Receipt> tillReceipt(long long cents, double seconds, int i, const QString& merchant)
{
    using foundation::Date;
    using foundation::Decimal;
    auto receipt = core::Receipt::make(Decimal(cents) / Decimal(100), QStringLiteral("USD"));
    receipt->setMerchantName(merchant);
    receipt->setPurchaseDate(Date(600'000'000.0 + seconds));
    const QStringList& texts = tillTexts();
    // Receipts 3 and 503 share text 3, and the number added at the end tells them apart. `i` must
    // not be negative, as it becomes the index.
    receipt->setRecognizedText(texts[i % texts.size()] + QString::number(i));
    return receipt;
}

} // namespace qb::bench
