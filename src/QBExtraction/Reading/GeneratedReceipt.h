#pragma once

#include "Platform/Foundation/JsonValue.h"

#include <QString>

#include <optional>

namespace qb::extraction {

// The record a language model fills in when it reads a receipt: eight
// optional texts, in the order of its generation schema. The model's
// answer arrives as generated content, a JSON object with one property per
// field it filled in. A value, copyable on purpose.
struct GeneratedReceipt {
    std::optional<QString> merchant;
    std::optional<QString> date;
    std::optional<QString> subtotal;
    std::optional<QString> tax;
    std::optional<QString> tip;
    std::optional<QString> total;
    std::optional<QString> paymentMethod; // guided to "cash", "card" or "other"
    std::optional<QString> cardLastFour;

    // The JSON schema the model generates to: an object with the eight
    // properties, each a string or null with its description, and
    // paymentMethod limited to its three choices. Every property is listed
    // as required (a field left empty is null), and no other property is
    // allowed, as strict generation asks.
    static foundation::JsonValue generationSchema();

    // One property per present field, under the field's name, in schema
    // order.
    foundation::JsonValue generatedContent() const;

    // The record from generated content: each of the eight properties read
    // by name; a missing or null property is an absent field, and other
    // properties are ignored. A property that is not a string, or content
    // that is not an object, is an error: nothing.
    static std::optional<GeneratedReceipt> fromContent(const foundation::JsonValue& content);

    friend bool operator==(const GeneratedReceipt&, const GeneratedReceipt&) = default;
};

} // namespace qb::extraction
