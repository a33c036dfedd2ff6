/*
 * Turns receipt rows into one prompt for a language model and its structured answer into an
 * ExtractedReceipt. read() shortens the rows with trimmedLines, sends them with the fixed
 * instructions and the schema of GeneratedReceipt, decodes the reply and passes it to convert. A
 * failure before convert ends the reading with no receipt, whereas convert merely drops the fields
 * whose form is wrong. The shared model is the only member, and no reading leaves anything behind
 * for the next.
 */
#include "SystemModelReader.h"

#include "ReceiptExtractor.h"

#include "QBCore/Model/Money.h"

#include "Platform/Foundation/RegularExpression.h"
#include "Platform/Foundation/Text.h"

namespace qb::extraction {

using core::ExtractedReceipt;
using Field = ExtractedReceipt::Field;
namespace text = foundation::text;

const QString SystemModelReader::readingInstructions = QStringLiteral(
    "You extract structured data from the OCR text of a single shopping receipt or invoice. Only use values "
    "that appear in the text. If a value is not present, leave it empty. Amounts are plain numbers without "
    "currency symbols.");

namespace {

constexpr double modelConfidence = 0.7;

// Long texts keep their head, where the merchant and date are, and their
// tail, where the totals and payment are.
constexpr qsizetype maxCharacters = 4000;
// Must not be less than headRows plus tailRows, or the two slices would overlap and repeat rows.
// At 66 rows, the first 25 and last 40 leave out exactly one.
constexpr qsizetype maxRows = 65;
constexpr qsizetype headRows = 25;
constexpr qsizetype tailRows = 40;

void set(ExtractedReceipt& receipt, Field field, const QString& value)
{
    receipt.setValue(ExtractedReceipt::Value{value, modelConfidence, ExtractedReceipt::Source::model}, field);
}

languagemodel::AnswerSchema answerSchema()
{
    return {QStringLiteral("GeneratedReceipt"), GeneratedReceipt::generationSchema()};
}

} // namespace

SystemModelReader::SystemModelReader(std::shared_ptr<languagemodel::LanguageModel> model)
    : model_(std::move(model))
{
    // The methods use model_ without a null test, so a caller must pass a real model.
    Q_ASSERT(model_);
}

bool SystemModelReader::isAvailable() const
{
    return model_->isAvailable();
}

std::optional<ExtractedReceipt> SystemModelReader::read(const QStringList& rows,
                                                        const std::atomic_bool& cancel)
{
    if (!model_->isAvailable())
        return std::nullopt;
    const QString prompt = QStringLiteral("Receipt text:\n") + trimmedLines(rows).join(u'\n');
    auto answer = model_->respond(readingInstructions, prompt, answerSchema(), cancel);
    if (!answer)
        return std::nullopt;
    const std::optional<GeneratedReceipt> generated = GeneratedReceipt::fromContent(answer.value());
    if (!generated)
        return std::nullopt;
    return convert(*generated);
}

void SystemModelReader::prewarm()
{
    if (model_->isAvailable())
        model_->prewarm();
}

QStringList SystemModelReader::trimmedLines(const QStringList& rows)
{
    if (rows.size() <= maxRows)
        return rows;
    // Joined only when there are too many rows; the cheaper size test comes before the grapheme
    // count.
    const QString joined = rows.join(u'\n');
    // Characters are user-perceived ones; a text of no more UTF-16 units
    // than the limit cannot have more of them.
    if (joined.size() <= maxCharacters || text::graphemeCount(joined) <= maxCharacters)
        return rows;
    QStringList trimmed = rows.mid(0, headRows);
    trimmed.append(QStringLiteral("\u2026"));
    trimmed.append(rows.mid(rows.size() - tailRows));
    return trimmed;
}

// Each field is judged by itself, so one malformed value costs only that field.
ExtractedReceipt SystemModelReader::convert(const GeneratedReceipt& generated)
{
    static const foundation::RegularExpression datePattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}"));

    ExtractedReceipt receipt;
    if (generated.merchant) {
        const QString merchant = text::trimmedWhiteSpace(*generated.merchant);
        if (!merchant.isEmpty())
            set(receipt, Field::merchant, merchant);
    }
    // A date the calendar would roll over ("2025-02-30") is no date read.
    if (generated.date && datePattern.matchesWhole(*generated.date) &&
        ReceiptExtractor::isCalendarDay(*generated.date))
        set(receipt, Field::date, text::trimmedWhiteSpace(*generated.date));

    // Holds pointers, so the optionals are looked at in place; `generated` outlives the table.
    const std::pair<const std::optional<QString>*, Field> amounts[] = {
        {&generated.subtotal, Field::subtotal},
        {&generated.tax, Field::tax},
        {&generated.tip, Field::tip},
        {&generated.total, Field::total},
    };
    for (const auto& [value, field] : amounts) {
        if (!*value)
            continue;
        // Text that does not parse as an amount leaves the field unset. What is stored is the
        // parsed decimal written out again, not the model's own spelling.
        if (const std::optional<foundation::Decimal> amount = core::Money::parseAmount(**value))
            set(receipt, field, amount->toString());
    }

    // Compared exactly, so "Cash" or "credit card" is dropped, not mapped to a known method.
    if (generated.paymentMethod &&
        (*generated.paymentMethod == u"cash" || *generated.paymentMethod == u"card" ||
         *generated.paymentMethod == u"other"))
        set(receipt, Field::paymentMethod, *generated.paymentMethod);

    if (generated.cardLastFour) {
        QList<char32_t> numbers;
        // Works on code points, so one numeric character is one entry even if it takes two UTF-16
        // units.
        for (const char32_t c : generated.cardLastFour->toUcs4()) {
            if (text::isNumeric(c))
                numbers.append(c);
        }
        // "4111 1111 1111 1234" and "XXXX-1234" both give "1234". With three or fewer, as in
        // "123", the field stays unset and is not padded.
        if (numbers.size() > 3) {
            const QList<char32_t> lastFour = numbers.mid(numbers.size() - 4);
            set(receipt, Field::cardLastFour, QString::fromUcs4(lastFour.constData(), lastFour.size()));
        }
    }
    return receipt;
}

} // namespace qb::extraction
