/*
 * Converts a receipt record to and from JSON and builds the schema for it, all driven by one table
 * of property names, descriptions and member pointers. The schema, the writer and the reader walk
 * the same table, so they agree on names and order. A new field needs a member in the record and a
 * row in the table.
 */
#include "GeneratedReceipt.h"

#include <array>

namespace qb::extraction {

using foundation::JsonValue;

namespace {

// The member pointer lets one loop read or write the matching field of whichever record it is
// applied to.
struct Property {
    const char16_t* name;
    const char16_t* description;
    std::optional<QString> GeneratedReceipt::*member;
};

// The fields in schema order, with the descriptions the model is given.
constexpr std::array<Property, 8> properties{{
    {u"merchant", u"Store or business name as printed at the top of the receipt",
     &GeneratedReceipt::merchant},
    {u"date", u"Purchase date in yyyy-MM-dd format", &GeneratedReceipt::date},
    {u"subtotal", u"Subtotal before tax and tip, as printed, digits and a dot only, e.g. 41.37",
     &GeneratedReceipt::subtotal},
    {u"tax", u"Sales tax amount, digits and a dot only", &GeneratedReceipt::tax},
    {u"tip", u"Tip or gratuity amount if present, digits and a dot only", &GeneratedReceipt::tip},
    {u"total", u"Final amount paid (total / amount due), digits and a dot only", &GeneratedReceipt::total},
    {u"paymentMethod", u"How it was paid", &GeneratedReceipt::paymentMethod},
    {u"cardLastFour", u"Last four digits of the payment card if printed", &GeneratedReceipt::cardLastFour},
}};

// The choices paymentMethod is guided to.
constexpr std::array<const char16_t*, 3> paymentMethodChoices{u"cash", u"card", u"other"};

} // namespace

JsonValue GeneratedReceipt::generationSchema()
{
    JsonValue::Object schemaProperties;
    JsonValue::Array required;
    for (const Property& property : properties) {
        const QString name = QString::fromUtf16(property.name);
        JsonValue::Object field{
            {QStringLiteral("type"), JsonValue(JsonValue::Array{JsonValue(u"string"), JsonValue(u"null")})},
            {QStringLiteral("description"), JsonValue(property.description)},
        };
        if (name == u"paymentMethod") {
            JsonValue::Array choices;
            for (const char16_t* choice : paymentMethodChoices)
                choices.emplace_back(choice);
            choices.emplace_back(nullptr); // the field may still be left empty
            // In JSON Schema `enum` applies in addition to `type`, so null has to be allowed by
            // both.
            field.emplace_back(QStringLiteral("enum"), JsonValue(std::move(choices)));
        }
        // `name` is copied here, not moved, because the list of required properties needs it next.
        schemaProperties.emplace_back(name, JsonValue(std::move(field)));
        required.emplace_back(name);
    }
    return JsonValue(JsonValue::Object{
        {QStringLiteral("type"), JsonValue(u"object")},
        {QStringLiteral("properties"), JsonValue(std::move(schemaProperties))},
        {QStringLiteral("required"), JsonValue(std::move(required))},
        {QStringLiteral("additionalProperties"), JsonValue(false)},
    });
}

JsonValue GeneratedReceipt::generatedContent() const
{
    JsonValue::Object content;
    for (const Property& property : properties) {
        // Only an absent field is left out; an empty text is present and is written.
        if (const std::optional<QString>& value = this->*property.member)
            content.emplace_back(QString::fromUtf16(property.name), JsonValue(*value));
    }
    return JsonValue(std::move(content));
}

std::optional<GeneratedReceipt> GeneratedReceipt::fromContent(const JsonValue& content)
{
    if (content.type() != JsonValue::Type::object)
        return std::nullopt;
    GeneratedReceipt generated;
    for (const Property& property : properties) {
        const JsonValue* value = content.find(property.name);
        if (!value || value->isNull())
            continue;
        // One wrong type refuses the whole record: a total given as the number 41.37 instead of
        // the text "41.37" yields nothing, not a record without a total.
        if (value->type() != JsonValue::Type::string)
            return std::nullopt;
        // The text is taken as it stands; neither the date format nor the payment choices are
        // checked here, so callers must not assume them.
        generated.*property.member = value->toString();
    }
    return generated;
}

} // namespace qb::extraction
