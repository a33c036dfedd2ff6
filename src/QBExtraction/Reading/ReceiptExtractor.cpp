#include "ReceiptExtractor.h"

#include "ReceiptRules.h"

#include "Platform/Foundation/Calendar.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/RegularExpression.h"
#include "Platform/Foundation/Text.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <unicode/uchar.h>
#include <unicode/uenum.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace qb::extraction {

using core::ExtractedReceipt;
using Field = ExtractedReceipt::Field;
using foundation::Decimal;

namespace {

constexpr double repeatedValueConfidence = 0.95;
constexpr double unbalancedAmountConfidence = 0.5;
constexpr double greekShareLimit = 0.3;
constexpr double latestModelDateSeconds = 172'800;       // 2 days after the reference date
constexpr double earliestModelDateSeconds = 474'336'000; // 5490 days before it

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

// The race between the model's thread and the waiting caller. Whoever comes
// first (an answer, or the caller at the limit) decides the outcome under
// the lock; everything later is dropped. Shared by both, so a late answer
// finds it alive after the caller has gone.
struct Race {
    std::mutex lock;
    std::condition_variable decided;
    std::optional<ReceiptExtractor::ModelOutcome> outcome;
    std::atomic_bool cancel{false};

    // Keeps `value` when nothing was decided yet; the waiter is woken
    // outside the lock.
    void deliver(ReceiptExtractor::ModelOutcome value)
    {
        {
            const std::lock_guard guard(lock);
            if (outcome)
                return;
            outcome = std::move(value);
        }
        decided.notify_all();
    }
};

// Swift-style integer text: an optional sign and ASCII digits, nothing else.
std::optional<qint64> integerValue(QStringView text)
{
    qsizetype index = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        index = 1;
    }
    if (index == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; index < text.size(); ++index) {
        const char16_t c = text[index].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (value > (std::numeric_limits<qint64>::max() - (c - u'0')) / 10)
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

QList<QStringView> dateParts(QStringView text)
{
    return text.split(u'-', Qt::SkipEmptyParts);
}

// `text` as a literal inside an ICU pattern.
QString escapedForPattern(QStringView text)
{
    QString escaped;
    for (const QChar c : text) {
        if (!c.isLetterOrNumber())
            escaped.append(u'\\');
        escaped.append(c);
    }
    return escaped;
}

// The first `count` user-perceived characters of `text`.
QString leadingCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

bool sameText(const QString& a, const QString& b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

std::optional<Decimal> amountOf(const QString& text)
{
    const std::optional<Decimal> value = Decimal::fromString(QStringView(text));
    if (!value || value->isNaN())
        return std::nullopt;
    return value;
}

// Whether the rows bear out the model's value for `field`.
bool textSupports(Field field, const QString& value, const QString& text)
{
    switch (field) {
    case Field::merchant: {
        const QString start = leadingCharacters(value, 6);
        if (start.isEmpty())
            return false;
        using foundation::text::FoldOption;
        return foundation::text::fold(text, FoldOption::caseInsensitive)
            .contains(foundation::text::fold(start, FoldOption::caseInsensitive));
    }
    case Field::subtotal:
    case Field::tax:
    case Field::tip:
    case Field::total: {
        const std::optional<Decimal> amount = amountOf(value);
        if (!amount)
            return false;
        QString printed = QString::asprintf("%.2f", amount->toDouble());
        if (text.contains(printed))
            return true;
        return text.contains(printed.replace(u'.', u','));
    }
    case Field::cardLastFour:
        return text.contains(value);
    case Field::currency:
        return ReceiptRules::isoCurrencyCodes().contains(value) &&
               foundation::text::upperCased(text).contains(value);
    case Field::date:
    case Field::paymentMethod:
    case Field::taxID:
    case Field::documentNumber:
        return true;
    }
    return false;
}

// The model's date stays only when the text shows its year, as four digits
// or as two after a date separator.
bool textShowsYear(const QString& date, const QString& text)
{
    if (text.contains(date.left(4)))
        return true;
    const foundation::RegularExpression shortYear(QStringLiteral("[/.\\-'\u2019]") +
                                                  escapedForPattern(QStringView(date).mid(2, 2)) +
                                                  QStringLiteral("(?![0-9])"));
    return shortYear.firstMatch(text).has_value();
}

// Lowers the amounts when subtotal, tax and tip miss the total by more than
// 0.02; no check without both a total and a subtotal.
void checkSum(ExtractedReceipt& result)
{
    const auto amount = [&](Field field) -> std::optional<Decimal> {
        const std::optional<ExtractedReceipt::Value> value = result.valueForField(field);
        return value ? amountOf(value->text) : std::nullopt;
    };
    const std::optional<Decimal> total = amount(Field::total);
    const std::optional<Decimal> subtotal = amount(Field::subtotal);
    if (!total || !subtotal)
        return;
    const Decimal difference =
        *subtotal + amount(Field::tax).value_or(Decimal()) + amount(Field::tip).value_or(Decimal()) - *total;
    // Compared as a double: the tolerance is a judgement, not an amount.
    if (!(std::abs(difference.toDouble()) > 0.02))
        return;
    for (const Field field : {Field::total, Field::subtotal, Field::tax, Field::tip}) {
        if (std::optional<ExtractedReceipt::Value> value = result.valueForField(field)) {
            value->confidence = std::min(value->confidence, unbalancedAmountConfidence);
            result.setValue(value, field);
        }
    }
    result.notes.append(QStringLiteral("parts do not add up to the total"));
}

} // namespace

ReceiptExtractor::ReceiptExtractor(core::RegionProfile region, std::shared_ptr<ModelReading> model)
    : region(region)
    , model(std::move(model))
{}

foundation::Result<ExtractedReceipt, TextReader::Failure>
ReceiptExtractor::read(const QByteArray& bytes, bool isPDF, const std::atomic_bool* cancel) const
{
    auto text = readText(bytes, isPDF, cancel);
    if (!text.ok())
        return text.error();
    return readFields(*text);
}

foundation::Result<TextReader::Result, TextReader::Failure>
ReceiptExtractor::readText(const QByteArray& bytes, bool isPDF, const std::atomic_bool* cancel) const
{
    return TextReader::read(bytes, isPDF, TextReader::defaultTimeout, cancel,
                            TextReader::languagesFor(region));
}

ExtractedReceipt ReceiptExtractor::readFields(const TextReader::Result& text) const
{
    ExtractedReceipt result = extract(text.rows, foundation::Date::now());
    result.qrPayloads = text.qrPayloads;
    result.recognizedText = text.rows.join(u'\n');
    result.textSource = text.source;
    return result;
}

ExtractedReceipt ReceiptExtractor::extract(const QStringList& rows, foundation::Date referenceDate) const
{
    ExtractedReceipt base = ReceiptRules::read(rows, region, referenceDate);
    if (!model)
        return base;
    if (!model->isAvailable()) {
        base.notes.append(QStringLiteral("model unavailable"));
        return base;
    }
    if (greekShare(rows) >= greekShareLimit) {
        base.notes.append(QStringLiteral("model skipped: Greek text"));
        return base;
    }
    // The limit counts from here: it covers the model's work only.
    ModelOutcome outcome = first(modelTimeout, model, rows);
    switch (outcome.kind) {
    case ModelOutcome::Kind::timedOut:
        base.notes.append(QStringLiteral("model timed out"));
        return base;
    case ModelOutcome::Kind::gaveNoAnswer:
        base.notes.append(QStringLiteral("model gave no answer"));
        return base;
    case ModelOutcome::Kind::answered:
        break;
    }
    return merge(base, std::move(outcome.answer), rows, referenceDate);
}

ReceiptExtractor::ModelOutcome ReceiptExtractor::first(std::chrono::milliseconds limit,
                                                       std::shared_ptr<ModelReading> model,
                                                       const QStringList& rows)
{
    auto race = std::make_shared<Race>();
    try {
        // Detached: a model that ignores its cancel flag must not hold the
        // reading up; the thread keeps the race and the model alive.
        std::thread([race, model = std::move(model), rows] {
            std::optional<ExtractedReceipt> answer;
            try {
                answer = model->read(rows, race->cancel);
            } catch (...) {
                // The interface does not throw; a model that does gave no answer.
            }
            race->deliver(answer ? ModelOutcome{ModelOutcome::Kind::answered, std::move(*answer)}
                                 : ModelOutcome{ModelOutcome::Kind::gaveNoAnswer, {}});
        }).detach();
    } catch (const std::system_error&) {
        return ModelOutcome{ModelOutcome::Kind::gaveNoAnswer, {}};
    }

    std::unique_lock guard(race->lock);
    if (!race->decided.wait_for(guard, limit, [&] { return race->outcome.has_value(); })) {
        race->outcome = ModelOutcome{ModelOutcome::Kind::timedOut, {}};
        guard.unlock();
        race->cancel = true;
        return ModelOutcome{ModelOutcome::Kind::timedOut, {}};
    }
    return *race->outcome;
}

ExtractedReceipt ReceiptExtractor::merge(const ExtractedReceipt& base, ExtractedReceipt answer,
                                         const QStringList& rows, foundation::Date referenceDate)
{
    const QString text = rows.join(u'\n');
    ExtractedReceipt result = base;

    // The model's date on its own: a real day, plausible, and its year in
    // the text.
    if (const auto date = answer.valueForField(Field::date)) {
        if (!isCalendarDay(date->text) || !isPlausibleModelDate(date->text, referenceDate) ||
            !textShowsYear(date->text, text))
            answer.setValue(std::nullopt, Field::date);
    }
    // Day and month exchanged: the rules read the region's order.
    if (const auto baseDate = base.valueForField(Field::date)) {
        if (const auto modelDate = answer.valueForField(Field::date);
            modelDate && isSwappedDate(baseDate->text, modelDate->text))
            answer.setValue(std::nullopt, Field::date);
    }

    for (const auto& [field, modelValue] : answer.fields) {
        const std::optional<ExtractedReceipt::Value> baseValue = base.valueForField(field);
        if (baseValue && sameText(baseValue->text, modelValue.text)) {
            ExtractedReceipt::Value confirmed = *baseValue;
            confirmed.confidence = std::max(confirmed.confidence, repeatedValueConfidence);
            result.setValue(confirmed, field);
        } else if (baseValue && baseValue->confidence >= ExtractedReceipt::lowConfidenceThreshold) {
            continue;
        } else if (textSupports(field, modelValue.text, text)) {
            result.setValue(modelValue, field);
        }
    }

    if (std::optional<ExtractedReceipt::Value> merchant = result.valueForField(Field::merchant)) {
        merchant->text = ReceiptRules::titleCasedName(merchant->text);
        result.setValue(merchant, Field::merchant);
    }
    checkSum(result);
    return result;
}

double ReceiptExtractor::greekShare(const QStringList& rows)
{
    const QString joined = rows.join(QString());
    qsizetype letters = 0;
    qsizetype greek = 0;
    for (const char32_t c : joined.toUcs4()) {
        // Letters as the platform counts them: general categories L and M.
        if ((U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_M_MASK)) == 0)
            continue;
        ++letters;
        if ((c >= 0x0370 && c <= 0x03FF) || (c >= 0x1F00 && c <= 0x1FFF))
            ++greek;
    }
    return letters == 0 ? 0 : double(greek) / double(letters);
}

bool ReceiptExtractor::isPlausibleModelDate(QStringView text, foundation::Date referenceDate)
{
    QList<qint64> numbers;
    for (const QStringView part : dateParts(text)) {
        if (const std::optional<qint64> number = integerValue(part))
            numbers.append(*number);
    }
    if (numbers.size() != 3)
        return false;
    const std::optional<foundation::Date> date =
        foundation::Calendar::current().date(numbers[0], numbers[1], numbers[2]);
    if (!date)
        return false;
    return *date <= referenceDate.addingSeconds(latestModelDateSeconds) &&
           *date >= referenceDate.addingSeconds(-earliestModelDateSeconds);
}

bool ReceiptExtractor::isCalendarDay(QStringView text)
{
    QList<qint64> numbers;
    for (const QStringView part : dateParts(text)) {
        if (const std::optional<qint64> number = integerValue(part))
            numbers.append(*number);
    }
    if (numbers.size() != 3 || numbers[1] < 1 || numbers[1] > 12 || numbers[2] < 1 || numbers[2] > 31)
        return false;
    // The calendar rolls 30 February over into March: reading back tells.
    const foundation::Calendar calendar = foundation::Calendar::current();
    const std::optional<foundation::Date> date = calendar.date(numbers[0], numbers[1], numbers[2]);
    if (!date)
        return false;
    const foundation::Calendar::Components read = calendar.components(*date);
    return read.year == numbers[0] && read.month == numbers[1] && read.day == numbers[2];
}

bool ReceiptExtractor::isSwappedDate(QStringView first, QStringView second)
{
    const QList<QStringView> a = dateParts(first);
    const QList<QStringView> b = dateParts(second);
    if (a.size() != 3 || b.size() != 3)
        return false;
    if (a[1] == a[2])
        return false;
    return a[0] == b[0] && a[1] == b[2] && a[2] == b[1];
}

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
