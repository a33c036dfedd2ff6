#pragma once

#include "QBCore/Model/SchemaV4.h"

#include "Platform/ObjectStore/ModelFields.h"

#include <QByteArray>
#include <QStringList>

#include <optional>
#include <variant>

namespace qb::objectstore::fields {

// A list field (declared as QStringList, default QStringList()) is a
// required binary attribute holding the list's JSON; see
// SchemaV4::encodeStringList. Undecodable data stays stored until written.
template <>
struct Storage<QStringList> {
    static constexpr AttributeType type = AttributeType::binary;
    static AttributeValue toStored(const QStringList& value)
    {
        return core::SchemaV4::encodeStringList(value);
    }
    // Absent, mistyped or undecodable data reads as the empty list.
    static QStringList fromStored(const AttributeValue& stored)
    {
        const QByteArray* bytes = std::get_if<QByteArray>(&stored);
        return core::SchemaV4::decodeStringList(bytes ? std::optional<QByteArray>(*bytes) : std::nullopt);
    }
    static bool isStored(const AttributeValue& stored) { return std::holds_alternative<QByteArray>(stored); }
};

} // namespace qb::objectstore::fields
