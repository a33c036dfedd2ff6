// What users feel of the value layer: summing a year of amounts, reading
// amount texts by the million, folding receipt texts for matching.

#include "Platform/Foundation/Decimal.h"
#include "QBCore/Model/Money.h"
#include "QBCore/Queries/TextMatching.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using qb::foundation::Decimal;

namespace {

// Amounts from -500.00 to 50,000.00, the same ones in each run. They are made from whole cents,
// 123456 becoming 1234.56, so no binary fraction comes into them.
std::vector<Decimal> randomAmounts(std::size_t count)
{
    std::mt19937 rng(1);
    std::uniform_int_distribution<long long> cents(-50'000, 5'000'000);
    std::vector<Decimal> amounts;
    amounts.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        amounts.push_back(Decimal(cents(rng)) / Decimal(100));
    return amounts;
}

// The amounts are made before the loop, so the adding alone is timed. DoNotOptimize keeps the
// total in use, as the compiler could otherwise drop the sum.
void BM_SumMillionAmounts(benchmark::State& state)
{
    const std::vector<Decimal> amounts = randomAmounts(1'000'000);
    for (auto _ : state) {
        Decimal total;
        for (const Decimal& amount : amounts)
            total += amount;
        benchmark::DoNotOptimize(total);
    }
    // The library divides this by the time and reports amounts per second.
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(amounts.size()));
}
BENCHMARK(BM_SumMillionAmounts)->Unit(benchmark::kMillisecond);

// Texts of amounts from 0.00 to 2,500,000.00 in five shapes taken in turn: two with a dollar mark
// before the number, one bare, one with a euro sign and one negative. Each shape gets a fifth of
// the texts.
std::vector<QString> amountTexts(std::size_t count)
{
    std::mt19937 rng(2);
    std::uniform_int_distribution<long long> cents(0, 250'000'000);
    const QStringList shapes = {QStringLiteral("$%1"), QStringLiteral("USD %1"), QStringLiteral("%1"),
                                QStringLiteral("\u20ac %1"), QStringLiteral("-%1")};
    std::vector<QString> texts;
    texts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        QString number = (Decimal(cents(rng)) / Decimal(100)).toFixedString(2);
        // The last six characters are three digits, the point and two decimals. 999.99 is just six
        // long and stays as it is; 1234.56 has seven, so the comma goes in at position 1 and gives
        // 1,234.56.
        if (number.size() > 6)
            number.insert(number.size() - 6, u',');
        texts.push_back(shapes[static_cast<qsizetype>(i % 5)].arg(number));
    }
    return texts;
}

// Counts the texts that gave an amount. A text that cannot be read lowers this count and does not
// stop the run.
void BM_ParseMillionAmountTexts(benchmark::State& state)
{
    const std::vector<QString> texts = amountTexts(1'000'000);
    for (auto _ : state) {
        std::size_t read = 0;
        for (const QString& text : texts)
            read += qb::core::Money::parseAmount(text).has_value() ? 1 : 0;
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(texts.size()));
}
BENCHMARK(BM_ParseMillionAmountTexts)->Unit(benchmark::kMillisecond);

// Reads what Decimal itself writes, with no currency or comma, so its time set beside the one
// above shows what the looser reading of amounts adds.
void BM_ParseMillionDecimalTexts(benchmark::State& state)
{
    std::vector<std::string> texts;
    for (const Decimal& amount : randomAmounts(1'000'000))
        texts.push_back(amount.toStdString());
    for (auto _ : state) {
        std::size_t read = 0;
        for (const std::string& text : texts)
            read += Decimal::fromString(std::string_view(text)).has_value() ? 1 : 0;
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(texts.size()));
}
BENCHMARK(BM_ParseMillionDecimalTexts)->Unit(benchmark::kMillisecond);

// Receipt-sized texts (about 2 KB): lines of items with amounts, some
// accented and full-width characters as real receipts have.
std::vector<QString> receiptTexts(std::size_t distinct)
{
    std::mt19937 rng(3);
    const QStringList words = {
        QStringLiteral("CAFÉ"),          QStringLiteral("Crème"),     QStringLiteral("TOTAL"),
        QStringLiteral("Subtotal"),      QStringLiteral("MwSt"),      QStringLiteral("Straße"),
        QStringLiteral("ＡＢＣ"),        QStringLiteral("coffee"),    QStringLiteral("VAT 24%"),
        QStringLiteral("Visa ****1234"), QStringLiteral("Thank you!")};
    std::vector<QString> texts;
    for (std::size_t i = 0; i < distinct; ++i) {
        QString text;
        // Adds whole lines until 2,048 characters are reached. The longest line has 22, so a text
        // ends up with at most 2,069.
        while (text.size() < 2048) {
            text += words[static_cast<qsizetype>(rng() % words.size())];
            text += u' ';
            text += QString::number(rng() % 10000) + QStringLiteral(".99\n");
        }
        texts.push_back(text);
    }
    return texts;
}

void BM_FoldHundredThousandReceiptTexts(benchmark::State& state)
{
    // 1,000 texts gone through 100 times stand for 100,000. At two bytes a character they take
    // about 4 MB, where as many different texts would need some 400 MB.
    const std::vector<QString> texts = receiptTexts(1000);
    for (auto _ : state) {
        qsizetype length = 0;
        for (int round = 0; round < 100; ++round) {
            for (const QString& text : texts)
                length += qb::core::foldForMatching(text).size();
        }
        benchmark::DoNotOptimize(length);
    }
    // Has to agree with the 1,000 texts times 100 rounds above.
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_FoldHundredThousandReceiptTexts)->Unit(benchmark::kMillisecond);

} // namespace
