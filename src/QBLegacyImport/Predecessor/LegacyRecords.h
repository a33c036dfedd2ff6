/*
 * Holds one value struct per kind of object in the old store, filled by LegacyLibrary::read. Apart
 * from legacyID, a field is empty when the version's model lacks the attribute or the column holds
 * no value of the expected type. Links between records carry the target's legacyID as text, so
 * they are resolved by comparing strings.
 */
#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Decimal.h"

#include <QString>

#include <optional>

// The predecessor's objects as the store reader returns them: plain values
// with no link to the store. Every identifier is the object's URI text.
namespace qb::legacyimport {

struct LegacyBook {
    QString legacyID;
    std::optional<QString> name;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<qint64> year;
    std::optional<double> targetRaw;
    std::optional<QString> notes;
    std::optional<bool> validatesTaxID;
    std::optional<qint64> autofillMode;
    std::optional<QString> defaultCategoryID;

    friend bool operator==(const LegacyBook&, const LegacyBook&) = default;
};

struct LegacyCategory {
    QString legacyID;
    std::optional<QString> name;

    friend bool operator==(const LegacyCategory&, const LegacyCategory&) = default;
};

struct LegacyTemplate {
    QString legacyID;
    std::optional<QString> merchantName;
    std::optional<QString> taxID;
    std::optional<QString> notes;
    std::optional<foundation::Decimal> amount;
    std::optional<foundation::Decimal> vatPercent;
    std::optional<QString> categoryID;

    friend bool operator==(const LegacyTemplate&, const LegacyTemplate&) = default;
};

struct LegacyReceipt {
    QString legacyID;
    std::optional<QString> merchantName;
    std::optional<QString> merchantTaxID;
    std::optional<QString> documentNumber;
    std::optional<QString> notes;
    std::optional<foundation::Date> purchaseDateRaw;
    std::optional<foundation::Date> createdAtRaw;
    std::optional<foundation::Decimal> amount;
    std::optional<foundation::Decimal> vatPercent;
    // May be present but empty; LegacySource::summary counts a picture only when the text is not
    // empty.
    std::optional<QString> imageName;
    // Can name a book that was not read, since the reader does not look the target up;
    // LegacyVerify counts such a receipt as unassigned.
    std::optional<QString> bookID;
    std::optional<QString> categoryID;

    friend bool operator==(const LegacyReceipt&, const LegacyReceipt&) = default;
};

} // namespace qb::legacyimport
